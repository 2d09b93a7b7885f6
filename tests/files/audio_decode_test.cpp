// Compressed sound files through libsndfile: a header's claims never size the memory taken.
#include "audio_decode.h"
#include "signal_files.h"

#include <gtest/gtest.h>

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
