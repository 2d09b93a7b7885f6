// A range split into stretches of columns, each read by its own reader on its own thread:
// the same columns as one pass, wherever the stretches meet.
#include "spectrogram_stretches.h"
#include "sound_builder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace {
using namespace spectrogram_test;

SpectrogramSettings Settings(int N, int bands)
{
    SpectrogramSettings s;
    s.fftSize = N;
    s.bands = bands;
    return s;
}

std::vector<std::vector<float>> OnePass(const std::vector<std::int16_t>& samples, int channels,
                                        const SpectrogramSettings& s, const SpectrogramRange& range)
{
    Int16Source source(samples.data(), (long long)samples.size() / channels, channels, Rate);
    SpectrogramBuilder b(s, Rate, range);
    EXPECT_TRUE(ComputeSpectrogram(source, b));
    std::vector<std::vector<float>> columns;
    for (int c = range.fromColumn; c < b.columnsDone(); ++c)
        columns.emplace_back(b.column(c), b.column(c) + b.bands().count());
    return columns;
}

TEST(SpectrogramStretches, GiveTheColumnsOfOnePassWhereverTheyMeet)
{
    // A chirp and a short tone, so that a column's maximum depends on every transform in it.
    // With a hop of 256 (N 512) the stretches of 37 columns over 3 s meet inside transforms'
    // windows; 3 columns with 8 threads leave 5 threads without a stretch; 40 columns of 0.05 s
    // are narrower than the hop (one transform each); a range from the middle of the sound and
    // a stereo sound mixed down split the same way.
    const auto mono = Sound(3).chirp(200, 9000, -20).tone(1209, -40, 1, 1.05).int16();
    std::vector<std::int16_t> stereo;
    for (std::size_t n = 0; n < mono.size(); ++n) {
        stereo.push_back(mono[n]);
        stereo.push_back(std::int16_t(mono[mono.size() - 1 - n] / 2));
    }
    const long long frames = (long long)mono.size();
    struct Case {
        const char* what;
        int channels, fft, bands, parts;
        SpectrogramRange range;
        int stretches;
    } cases[] = {
        {"37 columns, 2 threads", 1, 512, 100, 2, {0, frames, 37}, 2},
        {"37 columns, 5 threads", 1, 512, 100, 5, {0, frames, 37}, 5},
        {"fewer columns than threads", 1, 1024, 64, 8, {0, frames, 3}, 3},
        {"one column", 1, 1024, 64, 4, {0, frames, 1}, 1},
        {"columns narrower than the hop", 1, 1024, 64, 3, {22050, 2205, 40}, 3},
        {"a range inside the sound", 1, 256, 50, 3, {12345, 70001, 29}, 3},
        {"a stretch of a range", 1, 512, 100, 2, {0, frames, 37, 10, 31}, 2},
        {"stereo mixed down", 2, 512, 100, 3, {0, frames, 37}, 3},
    };
    for (const Case& c : cases) {
        const auto& samples = c.channels == 1 ? mono : stereo;
        const SpectrogramSettings s = Settings(c.fft, c.bands);
        const auto expected = OnePass(samples, c.channels, s, c.range);
        SpectrogramStretches split(s, Rate, c.range, c.parts);
        ASSERT_EQ(split.parts(), c.stretches) << c.what;
        std::atomic<int> opened{0};
        ASSERT_TRUE(split.compute([&] {
            ++opened;
            return std::make_unique<Int16Source>(samples.data(), frames, c.channels, Rate);
        })) << c.what;
        EXPECT_EQ(opened.load(), c.stretches) << c.what;
        const int from = c.range.fromColumn, to = c.range.toColumn >= 0 ? c.range.toColumn : c.range.columns;
        ASSERT_EQ(int(expected.size()), to - from) << c.what;
        EXPECT_EQ(split.columnsDone(), to - from) << c.what;
        for (int col = from; col < to; ++col) {
            const float* got = split.column(col);
            ASSERT_NE(got, nullptr) << c.what << ", column " << col;
            EXPECT_EQ(std::vector<float>(got, got + c.bands), expected[std::size_t(col - from)])
                << c.what << ", column " << col;
        }
        EXPECT_EQ(split.column(to), nullptr) << c.what;
    }
}

TEST(SpectrogramStretches, AFailedReaderFailsTheWholeAndCancelStopsEveryStretch)
{
    const auto samples = Sound(20).tone(1000, -20).int16();
    const long long frames = (long long)samples.size();
    const SpectrogramRange range{0, frames, 200};

    SpectrogramStretches failing(Settings(1024, 64), Rate, range, 3);
    std::atomic<int> calls{0};
    EXPECT_THROW(failing.compute([&]() -> std::unique_ptr<SampleSource> {
        if (calls++ == 1)
            return nullptr; // one stretch's file cannot be opened again
        return std::make_unique<Int16Source>(samples.data(), frames, 1, Rate);
    }),
                 std::runtime_error);

    SpectrogramStretches cancelled(Settings(1024, 64), Rate, range, 2);
    SpectrogramRun run;
    run.blockFrames = 4096;
    int reports = 0;
    run.progress = [&](int) { return ++reports < 3; };
    EXPECT_FALSE(cancelled.compute([&] { return std::make_unique<Int16Source>(samples.data(), frames, 1, Rate); },
                                   run));
    EXPECT_LT(cancelled.columnsDone(), 200);

    SpectrogramRun riding;
    riding.alsoFeed = [](long long, const float*, std::size_t) {};
    EXPECT_THROW(cancelled.compute([&] { return std::make_unique<Int16Source>(samples.data(), frames, 1, Rate); },
                                   riding),
                 std::invalid_argument);
}

TEST(SpectrogramStretches, ABuildersColumnsMustLieInItsRange)
{
    for (SpectrogramRange r : {SpectrogramRange{0, 1000, 10, -1, 5}, SpectrogramRange{0, 1000, 10, 6, 5},
                               SpectrogramRange{0, 1000, 10, 0, 11}, SpectrogramRange{0, 1000, 10, 11, -1},
                               SpectrogramRange{0, 1000, 0, 1, -1}})
        EXPECT_THROW(SpectrogramBuilder(Settings(64, 33), Rate, r), std::invalid_argument)
            << r.columns << " columns, " << r.fromColumn << ".." << r.toColumn;
    // An open end is never split.
    EXPECT_EQ(SpectrogramStretches(Settings(64, 33), Rate, {0, 1000, 0}, 4).parts(), 1);
}
} // namespace
