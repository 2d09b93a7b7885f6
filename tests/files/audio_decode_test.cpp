// Compressed sound files through libsndfile: a header's claims never size the memory taken.
#include "audio_decode.h"
#include "signal_files.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>

using namespace files_test;

namespace {

std::vector<std::uint8_t> FromHex(const std::string& hex)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(std::uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

} // namespace

TEST(DecodeAudioFile, AHeaderPromisingMillionsOfFramesDoesNotReserveThem)
{
    // A 78-byte FLAC file whose stream header claims about 850 million stereo frames: reserving
    // by that claim took 6.7 GB (found by fuzzing). What the file can hold bounds it now.
    const std::vector<std::uint8_t> flac =
        FromHex("664c6143000000221000100000023a00023a01f400f0323231303232252f7a8c31c93bc3730690770c0000023a00"
                "023a01f400f00000032091b22989c77b4d2a8bc0c37b825ed45423984782bffb");
    TempDir dir;
    DecodedAudioInfo info;
    std::vector<double> out;
    std::string error;
    const bool ok = DecodeAudioFile(dir.write("claims.flac", flac), info, out, error);
    EXPECT_LE(out.capacity(), flac.size() * MaxSamplesPerFileByte) << (ok ? "decoded" : error);
    if (!ok)
        EXPECT_FALSE(error.empty());
}

// Asked for the start only (analyze), decoding stops there: the samples are those of a whole
// decode, and no more are held.
TEST(DecodeAudioFile, StopsAfterTheSamplesAskedFor)
{
    TempDir dir;
    const std::string path = dir.file("tone.flac");
    const std::vector<std::int16_t> stereo = Interleave(Tones({770, 1336}, 3 * 44100), 2);
    SF_INFO sf{};
    sf.samplerate = 44100;
    sf.channels = 2;
    sf.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &sf);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    ASSERT_EQ(sf_write_short(f, stereo.data(), sf_count_t(stereo.size())), sf_count_t(stereo.size()));
    sf_close(f);

    DecodedAudioInfo info;
    std::vector<double> whole, start;
    std::string error;
    ASSERT_TRUE(DecodeAudioFile(path, info, whole, error)) << error;
    ASSERT_EQ(whole.size(), stereo.size());
    for (std::size_t limit : {std::size_t(2048), std::size_t(2049), stereo.size() + 10}) {
        SCOPED_TRACE(limit);
        ASSERT_TRUE(DecodeAudioFile(path, info, start, error, {}, limit)) << error;
        const std::size_t expected = std::min(limit, whole.size());
        ASSERT_EQ(start.size(), expected);
        EXPECT_TRUE(std::equal(start.begin(), start.end(), whole.begin()));
        EXPECT_LE(start.capacity(), expected + 65536) << "room for the whole file was taken";
    }
}
