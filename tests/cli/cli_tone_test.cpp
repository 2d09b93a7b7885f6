// tone -o: the sine generator's samples in a WAV file, and its answers to bad options.
#include "cli_test_files.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace clitest;

TEST(CliTone, RendersTheToneAtTheAskedFrequencyLengthAndWidth)
{
    const struct {
        const char* bits;
        int format;
        const char* freq;
        const char* seconds;
        // Frames are the seconds times 44100: 0.5 s gives 22050 and 1.25 s gives 55125.
        sf_count_t frames;
    } cases[] = {
        {"16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "1000", "0.5", 22050},
        {"8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "697", "1.25", 55125},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bits) + " bits");
        const std::string path = tempDir() + "/tone-" + c.bits + ".wav";
        CliRun r = runCli({"tone", "-o", QString::fromStdString(path), "--freq", c.freq, "--seconds",
                           c.seconds, "--bits", c.bits});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        SF_INFO info{};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        std::vector<double> x(std::size_t(info.frames));
        // Reading doubles, libsndfile scales integer samples to about ±1 by default, which the
        // peak check of 0.98 below relies on.
        sf_readf_double(f, x.data(), info.frames);
        sf_close(f);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.samplerate, 44100);
        EXPECT_EQ(info.frames, c.frames);
        // One segment from phase 0: a clean sine, full scale, with two crossings per period.
        int crossings = 0;
        double peak = 0;
        for (std::size_t i = 1; i < x.size(); ++i) {
            // A crossing is a change of sign between neighbouring samples, and a sample of exactly
            // 0 counts as positive.
            crossings += (x[i - 1] < 0) != (x[i] < 0);
            peak = std::max(peak, std::abs(x[i]));
        }
        // A sine crosses zero twice per period: 1000 Hz for 0.5 s expects 1000 crossings, and 697
        // Hz for 1.25 s expects 1742.5. The tolerance of 3 allows for the ends and for samples
        // near zero.
        const double expected = 2 * std::atof(c.freq) * std::atof(c.seconds);
        EXPECT_NEAR(crossings, expected, 3);
        EXPECT_GT(peak, 0.98);
    }
}

TEST(CliTone, BadOptionsAndUnwritableFiles)
{
    const std::string ok = tempDir() + "/tone.wav";
    const struct {
        QStringList args;
        int status;
    } cases[] = {
        {{"--bits", "12"}, 2},    {{"--seconds", "0"}, 2},
        {{"--seconds", "x"}, 2},  {{"--freq", "0"}, 2},
        {{"--freq", "30000"}, 2}, {{"--output", "nullsink"}, 2}, // with -o below: one or the other
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // Each run starts with -o and a writable path, so the status comes only from the options
        // appended after it.
        EXPECT_EQ(runCli(QStringList{"tone", "-o", QString::fromStdString(ok)} + c.args).exitCode, c.status);
    }
    // A missing directory makes the file unwritable. That is a failure of the run (status 1), not
    // a usage error (status 2).
    CliRun r = runCli({"tone", "-o", QString::fromStdString(tempDir() + "/no-such-dir/t.wav")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("cannot write")) << r.err.toStdString();
}
