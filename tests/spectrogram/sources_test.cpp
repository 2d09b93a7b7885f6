// The sources a spectrogram reads: a 16-bit WAV file read in pieces gives what the samples in memory
// give, in any piece size and after a seek; other files are left to a general reader.
#include "wav_file_source.h"
#include "sample_source.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Writes interleaved 16-bit samples through libsndfile in the given format and returns the path.
// The process id in the name keeps concurrent runs apart. A failed open counts as a test failure,
// but the path is still returned.
std::string WriteWav(const std::string& name, const std::vector<std::int16_t>& samples, int channels, int format)
{
    const std::string path = "/tmp/spectrogram_sources_" + std::to_string(::getpid()) + "_" + name;
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (f) {
        // sf_write_short counts individual samples, not frames, so the whole interleaved vector is
        // written.
        sf_write_short(f, samples.data(), sf_count_t(samples.size()));
        sf_close(f);
    }
    return path;
}

// Reads to the end in pieces of `piece` frames and appends channels() values for each frame read.
// A read that returns 0 ends the loop.
std::vector<float> ReadAll(SampleSource& s, std::size_t piece)
{
    std::vector<float> all, buffer(piece * std::size_t(s.channels()));
    while (std::size_t got = s.read(buffer.data(), piece))
        all.insert(all.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(got * std::size_t(s.channels())));
    return all;
}

TEST(WavFileSource, GivesTheSamplesOfTheFileInAnyPiecesAndAfterASeek)
{
    // Stereo, longer than one piece of the reader, in pieces that do not divide it.
    std::vector<std::int16_t> samples(2 * 3000000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t((i * 7919) % 65536 - 32768);
    for (int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16}) {
        const std::string path = WriteWav("s16.wav", samples, 2, format);
        auto file = WavFileSource::Open(path);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->channels(), 2);
        EXPECT_EQ(file->rate(), 44100);
        EXPECT_EQ(file->frames(), 3000000);
        // The in-memory source is the reference: its floats define exactly what the file must
        // yield.
        Int16Source memory(samples.data(), 3000000, 2, 44100);
        const std::vector<float> expected = ReadAll(memory, 65536);
        EXPECT_EQ(ReadAll(*file, 65536), expected);
        // Single frames, and a piece size that does not divide 3000000, must both reproduce the
        // reference after a seek back to the start.
        for (std::size_t piece : {std::size_t(1), std::size_t(1000003)}) {
            ASSERT_TRUE(file->seek(0));
            EXPECT_EQ(ReadAll(*file, piece), expected) << piece;
        }
        // Back to what was read already.
        ASSERT_TRUE(file->seek(1000));
        float frame[2];
        ASSERT_EQ(file->read(frame, 1), 1u);
        // Frame 1000 of a stereo stream starts at interleaved index 2000.
        EXPECT_EQ(frame[0], expected[2000]);
        EXPECT_EQ(frame[1], expected[2001]);
        std::remove(path.c_str());
    }
}

TEST(WavFileSource, AFileCutShortWhileReadEndsWhereItsSamplesEnd)
{
    std::vector<std::int16_t> samples(200000, 1000);
    const std::string path = WriteWav("cut.wav", samples, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    auto file = WavFileSource::Open(path);
    ASSERT_NE(file, nullptr);
    // The size assumes a 44-byte header. It keeps 150000 two-byte samples plus one stray byte, and
    // that partial sample must be dropped, with frames() shrinking to match.
    ASSERT_EQ(::truncate(path.c_str(), 44 + 2 * 150000 + 1), 0); // half a sample left at the end
    const std::vector<float> got = ReadAll(*file, 4096);
    EXPECT_EQ(got.size(), 150000u);
    EXPECT_EQ(file->frames(), 150000);
    // 1000 / 32768 is exact in float because the divisor is a power of two, so exact equality
    // holds.
    EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](float v) { return v == 1000.0f / 32768; }));
    std::remove(path.c_str());
}

TEST(WavFileSource, LeavesOtherFilesToAGeneralReader)
{
    const std::vector<std::int16_t> samples(1000, 5);
    const std::string floats = WriteWav("float.wav", samples, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const std::string flac = WriteWav("s16.flac", samples, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const std::string u8 = WriteWav("u8.wav", samples, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    // Float WAV, FLAC, unsigned 8-bit WAV, a missing path and a directory must all yield nullptr
    // rather than throw.
    for (const std::string& path : {floats, flac, u8, std::string("/nonexistent.wav"), std::string("/tmp")})
        EXPECT_EQ(WavFileSource::Open(path), nullptr) << path;
    for (const std::string& path : {floats, flac, u8})
        std::remove(path.c_str());
}

} // namespace
