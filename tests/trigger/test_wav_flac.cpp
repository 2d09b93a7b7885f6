// The recording file format and the FLAC 8000 Hz upload encoding.
#include "flac_encoder.h"
#include "wav_recording.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes through stream iterators; a file that cannot be opened gives
// an empty vector.
std::vector<std::uint8_t> readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// u8 sine at 44100 Hz, amplitude 100 around 128.
std::vector<std::uint8_t> sineU8(double hz, int samples)
{
    // Sample i is round(128 + 100·sin(2π·hz·i/44100)), so values stay in 28..228 and never wrap
    // the byte; at 1000 Hz one cycle spans 44.1 samples.
    std::vector<std::uint8_t> s(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
        s[size_t(i)] = std::uint8_t(std::lround(128 + 100 * std::sin(2 * M_PI * hz * i / 44100.0)));
    return s;
}

// Power of `hz` in the signal (Goertzel), relative to the signal's total power.
double relativePower(const std::vector<short>& x, double hz, double rate)
{
    // Goertzel recurrence for a single frequency bin: w is the bin's angle per sample and each
    // step computes s0 = x + 2cos(w)·s1 − s2, while the total power is summed alongside.
    double w = 2 * M_PI * hz / rate, c = 2 * std::cos(w), s1 = 0, s2 = 0, total = 0;
    for (short v : x) {
        double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
        total += double(v) * v;
    }
    // Squared magnitude of the DFT at hz, taken from the last two recurrence states.
    double p = s1 * s1 + s2 * s2 - c * s1 * s2;
    // Normalised so that a pure sine of amplitude A over N samples gives about 1: |X|² ≈ (A·N/2)²
    // and total ≈ A²·N/2, so the ratio is (A²N²/4) / (A²N²/4); a missing tone gives close to 0.
    return p / (total * double(x.size()) / 2);
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The directory name includes the process id and the test name, so concurrent runs and
        // separate tests never share files; removing it first clears anything left by an
        // interrupted run.
        dir = fs::temp_directory_path() / ("trigger_wav_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST(WavHeader, ExactBytes)
{
    const std::uint8_t expected[44] = {
        'R',  'I',  'F',  'F',  0x24, 0x20, 0x03, 0x00, // 204836
        'W',  'A',  'V',  'E',  'f',  'm',  't',  ' ',  //
        16,   0,    0,    0,    1,    0,    1,    0,    // fmt size 16, PCM, mono
        0x44, 0xAC, 0,    0,    0x44, 0xAC, 0,    0,    // 44100 Hz, 44100 bytes/s
        1,    0,    8,    0,    'd',  'a',  't',  'a',  // align 1, 8 bits
        0x00, 0x20, 0x03, 0x00,                         // 204800
    };
    WavHeader h = MakeWavHeader(204800);
    EXPECT_TRUE(std::equal(h.begin(), h.end(), expected));
}

using WavRecording = TempDir;

TEST_F(WavRecording, SizesFollowWhileOpenAndFinishExactly)
{
    const fs::path path = dir / "r.wav";
    WavRecordingFile f;
    std::string error;
    ASSERT_TRUE(f.create(path.string(), error)) << error;
    // A freshly created recording holds only the header for zero data bytes.
    const WavHeader empty = MakeWavHeader(0);
    EXPECT_EQ(readAll(path), std::vector<std::uint8_t>(empty.begin(), empty.end()));

    const std::vector<std::uint8_t> block = sineU8(1000, 2048);
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(f.append(block.data(), block.size(), error)) << error;
    // Still open: a valid WAV whose header lags by less than a second.
    std::vector<std::uint8_t> open = readAll(path);
    ASSERT_EQ(open.size(), 44u + 30 * 2048);
    // The sizes are decoded little-endian; the top byte is widened to unsigned before the 24-bit
    // shift so that values of 128 and above do not shift into the sign of an int.
    std::uint32_t dataSize = open[40] | open[41] << 8 | open[42] << 16 | std::uint32_t(open[43]) << 24;
    std::uint32_t riffSize = open[4] | open[5] << 8 | open[6] << 16 | std::uint32_t(open[7]) << 24;
    // 30 blocks make 61440 bytes, and one second of 8-bit mono at 44100 Hz is 44100 bytes, so the
    // header may report as few as 17340.
    EXPECT_GE(dataSize, 30u * 2048 - 44100);
    EXPECT_LE(dataSize, 30u * 2048);
    // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes plus
    // the data.
    EXPECT_EQ(riffSize, dataSize + 36);

    ASSERT_TRUE(f.finish(error)) << error;
    std::vector<std::uint8_t> done = readAll(path);
    ASSERT_EQ(done.size(), 44u + 30 * 2048);
    WavHeader h = MakeWavHeader(30 * 2048);
    EXPECT_TRUE(std::equal(h.begin(), h.end(), done.begin()));
    // The last appended block must sit at offset 44 + 29·2048.
    EXPECT_TRUE(std::equal(block.begin(), block.end(), done.begin() + 44 + 29 * 2048));
}

TEST_F(WavRecording, CreateFailsOnADirectory)
{
    WavRecordingFile f;
    std::string error;
    // A directory cannot be created as a file: the object stays closed, the error is filled in,
    // and append then refuses to write.
    EXPECT_FALSE(f.create(dir.string(), error));
    EXPECT_FALSE(f.isOpen());
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(f.append(reinterpret_cast<const std::uint8_t*>("x"), 1, error));
}

// Created exclusively: an existing file is neither truncated nor written into.
TEST_F(WavRecording, CreateNeverOpensAnExistingFile)
{
    const fs::path path = dir / "r.wav";
    std::ofstream(path, std::ios::binary) << "someone else's";
    WavRecordingFile f;
    std::string error;
    // An existing name makes create fail and sets nameTaken, which lets a caller try the next
    // suffix.
    EXPECT_FALSE(f.create(path.string(), error));
    EXPECT_TRUE(f.nameTaken());
    EXPECT_FALSE(f.isOpen());
    const std::vector<std::uint8_t> kept = readAll(path);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "someone else's");

    // Retrying with a free name succeeds and clears the nameTaken flag.
    ASSERT_TRUE(f.create((dir / "r_2.wav").string(), error)) << error;
    EXPECT_FALSE(f.nameTaken());
}

using FlacEncoding = TempDir;

TEST_F(FlacEncoding, EightKilohertzMonoSixteenBitKeepsTheTone)
{
    const fs::path wav = dir / "tone.wav";
    {
        WavRecordingFile f;
        std::string error;
        ASSERT_TRUE(f.create(wav.string(), error));
        // One second of a 1000 Hz tone at 44100 Hz, so exactly 8000 frames are expected after
        // resampling.
        std::vector<std::uint8_t> s = sineU8(1000, 44100);
        ASSERT_TRUE(f.append(s.data(), s.size(), error));
        ASSERT_TRUE(f.finish(error));
    }
    std::vector<std::uint8_t> flac;
    std::string error;
    ASSERT_TRUE(EncodeFlac8k(wav.string(), flac, error)) << error;
    ASSERT_GT(flac.size(), 4u);
    EXPECT_EQ(std::string(flac.begin(), flac.begin() + 4), "fLaC");

    const fs::path out = dir / "tone.flac";
    // The encoded bytes are written to disk so that libsndfile can decode them.
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(flac.data()), std::streamsize(flac.size()));
    SF_INFO info{};
    SNDFILE* f = sf_open(out.string().c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.samplerate, 8000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    EXPECT_EQ(info.frames, 8000); // nothing lost at the end of the resampler
    std::vector<short> pcm(size_t(info.frames));
    sf_readf_short(f, pcm.data(), info.frames);
    sf_close(f);
    // At least 90% of the power must stay at 1000 Hz, and less than 1% may appear at 1500 Hz.
    EXPECT_GT(relativePower(pcm, 1000, 8000), 0.9);
    EXPECT_LT(relativePower(pcm, 1500, 8000), 0.01);
}

TEST_F(FlacEncoding, UnreadableFileIsAnError)
{
    std::vector<std::uint8_t> flac;
    std::string error;
    EXPECT_FALSE(EncodeFlac8k((dir / "missing.wav").string(), flac, error));
    EXPECT_NE(error.find("missing.wav"), std::string::npos) << error;
    std::atomic<bool> stop{true};
    // With the stop flag already set, the call still returns false.
    EXPECT_FALSE(EncodeFlac8k((dir / "missing.wav").string(), flac, error, &stop));
}

} // namespace
