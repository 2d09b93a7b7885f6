// Spectrogram columns: levels where a direct transform puts them, from every sample, the same
// however the stream is cut, over ranges, channels, live blocks and cancellation.
#include "compute_spectrogram.h"
#include "spectrogram.h"
#include "sound_builder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
using namespace spectrogram_test;

struct Result {
    std::vector<std::vector<float>> columns;
    std::vector<double> centres;
    int strongest(int c) const
    {
        const auto& col = columns[std::size_t(c)];
        return int(std::max_element(col.begin(), col.end()) - col.begin());
    }
};

Result Collect(const SpectrogramBuilder& b)
{
    Result r;
    for (int c = 0; c < b.columnsDone(); ++c)
        r.columns.emplace_back(b.column(c), b.column(c) + b.bands().count());
    r.centres = b.bands().centres();
    return r;
}

// The whole of a sound (or `range`) through an in-memory 16-bit source.
Result Compute(const std::vector<std::int16_t>& samples, int channels, const SpectrogramSettings& s, int columns,
               int channel = AllChannels, SpectrogramRange range = {})
{
    Int16Source source(samples.data(), (long long)samples.size() / channels, channels, Rate);
    if (range.length == 0)
        range = {0, source.frames(), columns};
    SpectrogramBuilder b(s, Rate, range);
    SpectrogramRun run;
    run.channel = channel;
    EXPECT_TRUE(ComputeSpectrogram(source, b, run));
    EXPECT_EQ(b.columnsDone(), range.columns);
    return Collect(b);
}

SpectrogramSettings Settings(int N, int bands, SpectrogramWindow w = SpectrogramWindow::Hann,
                             FrequencyScale scale = FrequencyScale::Linear)
{
    SpectrogramSettings s;
    s.fftSize = N;
    s.bands = bands;
    s.window = w;
    s.scale = scale;
    return s;
}

TEST(SpectrogramColumns, ASineLandsInItsBandAtItsLevel)
{
    // Bin-centred tones read their level exactly; between bins the window's scalloping loss
    // lowers them, by at most 1.42 dB (Hann), 1.75 dB (Hamming), 0.83 dB (four-term
    // Blackman-Harris), 3.92 dB (rectangular). The floor of 16-bit sound lies near -125 dB
    // per bin, so a tone at -50 dBFS stands far above it: it would vanish at 8 bits.
    struct Case {
        double hz, db;
        SpectrogramWindow window;
        double lossAtMost;
    } cases[] = {
        {1000 * 44100.0 / 1024 / 1000 * 23, -50, SpectrogramWindow::Hann, 0.02}, // bin 23
        {1234.5, -50, SpectrogramWindow::Hann, 1.45},
        {5000, -20, SpectrogramWindow::Hamming, 1.8},
        {697, -50, SpectrogramWindow::BlackmanHarris, 0.85},
        {11025, -6, SpectrogramWindow::Rectangular, 0.02}, // bin 256
        {3333.3, -70, SpectrogramWindow::Rectangular, 3.95},
    };
    for (const Case& c : cases) {
        const auto samples = Sound(1.0).tone(c.hz, c.db).int16();
        const Result r = Compute(samples, 1, Settings(1024, 513, c.window), 4);
        for (int col = 0; col < 4; ++col) {
            const int band = r.strongest(col);
            const double binHz = Rate / 1024;
            EXPECT_LE(std::fabs(r.centres[std::size_t(band)] - c.hz), binHz / 2 + 1e-9) << c.hz;
            const float level = r.columns[std::size_t(col)][std::size_t(band)];
            EXPECT_LE(level, c.db + 0.02) << c.hz;
            EXPECT_GE(level, c.db - c.lossAtMost) << c.hz;
            // Far from the tone only the window's leakage and the quantisation remain.
            const int far = band > 256 ? band - 100 : band + 100;
            EXPECT_LT(r.columns[std::size_t(col)][std::size_t(far)], c.db - 30) << c.hz;
        }
    }
}

TEST(SpectrogramColumns, SilenceReadsTheFloor)
{
    const std::vector<std::int16_t> silence(44100, 0);
    const Result r = Compute(silence, 1, Settings(256, 129), 3);
    for (const auto& col : r.columns)
        for (float v : col)
            EXPECT_EQ(v, SpectrogramBuilder::FloorDb);
}

TEST(SpectrogramColumns, AChirpsRidgeFollowsItsFrequency)
{
    const double f0 = 300, f1 = 15000, seconds = 4;
    const auto samples = Sound(seconds).chirp(f0, f1, -12).int16();
    for (FrequencyScale scale : {FrequencyScale::Linear, FrequencyScale::Logarithmic}) {
        const int columns = 40;
        const Result r = Compute(samples, 1, Settings(2048, 300, SpectrogramWindow::Hann, scale), columns);
        for (int c = 1; c < columns - 1; ++c) {
            // The column spans 0.1 s: the ridge is within the frequencies swept in it, plus
            // a band either side.
            const double t0 = c * seconds / columns, t1 = (c + 1) * seconds / columns;
            const double lo = f0 + (f1 - f0) * t0 / seconds, hi = f0 + (f1 - f0) * t1 / seconds;
            const int band = r.strongest(c);
            const double below = r.centres[std::size_t(std::max(band - 1, 0))];
            const double above = r.centres[std::size_t(std::min(band + 1, 299))];
            EXPECT_GE(above, lo) << "column " << c << (scale == FrequencyScale::Linear ? " linear" : " log");
            EXPECT_LE(below, hi) << "column " << c << (scale == FrequencyScale::Linear ? " linear" : " log");
            // It moves 170 Hz (8 bins) within one transform of 46 ms, which spreads it: its
            // peak reads about 3 dB low.
            EXPECT_GT(r.columns[std::size_t(c)][std::size_t(band)], -12 - 4.5);
        }
    }
}

TEST(SpectrogramColumns, AShortKeyInAWideColumnKeepsItsLevel)
{
    // 8 columns of 1.25 s; bursts of 40 ms inside a column and across a column boundary.
    const double boundary = 2.5;
    const auto samples =
        Sound(10).tone(770, -30, 0.6, 0.64).tone(1336, -30, boundary - 0.02, boundary + 0.02).int16();
    const Result r = Compute(samples, 1, Settings(1024, 513), 8);
    const auto bandOf = [&](double hz) { return std::size_t(std::lround(hz / (Rate / 1024))); };
    EXPECT_GT(r.columns[0][bandOf(770)], -30 - 1.5);
    const float across = std::max(r.columns[1][bandOf(1336)], r.columns[2][bandOf(1336)]);
    EXPECT_GT(across, -30 - 1.5);
    // Elsewhere in time nothing of them.
    EXPECT_LT(r.columns[4][bandOf(770)], -100);
    EXPECT_LT(r.columns[4][bandOf(1336)], -100);
}

TEST(SpectrogramColumns, ChannelsMixDownOrOneIsChosenWithoutMirroring)
{
    // Left 1000 Hz, right 3000 Hz, each at -10 dBFS. Read interleaved as one channel at twice
    // the rate, they would show at other frequencies and mirrored; mixed down each reads
    // 6 dB lower (the mean of the channels). The columns keep clear of the tones' abrupt
    // starts and ends, which splatter over every band.
    const auto left = Sound(1).tone(1000, -10).int16();
    const auto right = Sound(1).tone(3000, -10).int16();
    std::vector<std::int16_t> stereo;
    for (std::size_t n = 0; n < left.size(); ++n) {
        stereo.push_back(left[n]);
        stereo.push_back(right[n]);
    }
    struct Case {
        int channel;
        double at1000, at3000; // expected dB, or below -90
    } cases[] = {{AllChannels, -16.02, -16.02}, {0, -10, -200}, {1, -200, -10}};
    const double binHz = Rate / 4096;
    for (const Case& c : cases) {
        const Result r = Compute(stereo, 2, Settings(4096, 2049), 2, c.channel, {11025, 22050, 2});
        EXPECT_DOUBLE_EQ(r.centres.back(), Rate / 2);
        for (const auto& col : r.columns) {
            const auto level = [&](double hz) { return double(col[std::size_t(std::lround(hz / binHz))]); };
            for (auto [hz, want] : {std::pair{1000.0, c.at1000}, std::pair{3000.0, c.at3000}}) {
                if (want > -100)
                    EXPECT_NEAR(level(hz), want, 1.45) << "channel " << c.channel << " " << hz;
                else
                    EXPECT_LT(level(hz), -90) << "channel " << c.channel << " " << hz;
            }
            // Nothing mirrored or at half or double frequency.
            for (double hz : {500.0, 1500.0, 2000.0, 6000.0, 22050.0 - 1000, 22050.0 - 3000})
                EXPECT_LT(level(hz), -60) << "channel " << c.channel << " " << hz;
        }
    }
}

TEST(SpectrogramColumns, CuttingTheStreamChangesNothing)
{
    // Splitting the columns among threads is the stretches' test.
    const auto samples = Sound(3).chirp(200, 9000, -20).tone(1209, -40, 1, 1.05).int16();
    std::vector<float> mono(samples.size());
    for (std::size_t n = 0; n < samples.size(); ++n)
        mono[n] = float(samples[n]) / 32768;
    const SpectrogramRange range{0, (long long)samples.size(), 37};

    auto run = [&](std::size_t block) {
        SpectrogramBuilder b(Settings(512, 100, SpectrogramWindow::Hann, FrequencyScale::Logarithmic), Rate, range);
        for (std::size_t at = 0; at < mono.size(); at += block)
            b.feed(mono.data() + at, std::min(block, mono.size() - at));
        b.finish();
        return Collect(b).columns;
    };
    const auto whole = run(mono.size());
    ASSERT_EQ(whole.size(), 37u);
    for (std::size_t block : {std::size_t(1), std::size_t(7), std::size_t(1000), std::size_t(65536)})
        EXPECT_EQ(run(block), whole) << "blocks of " << block;
}

TEST(SpectrogramColumns, ARangeGivesTheColumnsOfTheWholeThatItCovers)
{
    // 10 columns of 0.5 s over 5 s against 3 columns over 1.5 .. 3 s: the transforms lie on
    // one grid, so the shared columns agree exactly; the source is positioned, not read whole.
    const auto samples = Sound(5).chirp(100, 20000, -6).int16();
    const SpectrogramSettings s = Settings(1024, 257);
    const Result whole = Compute(samples, 1, s, 10);
    const long long half = 22050;
    const Result part = Compute(samples, 1, s, 3, AllChannels, {3 * half, 3 * half, 3});
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(part.columns[std::size_t(c)], whole.columns[std::size_t(c + 3)]) << c;
}

TEST(SpectrogramColumns, ColumnsNarrowerThanTheHopEachGetATransform)
{
    // 0.1 s in 400 columns (11 samples each, hop 512): every column sees the tone.
    const auto samples = Sound(1).tone(2000, -20).int16();
    const Result r = Compute(samples, 1, Settings(1024, 513), 400, AllChannels, {22050, 4410, 400});
    const std::size_t band = std::size_t(std::lround(2000 / (Rate / 1024)));
    for (const auto& col : r.columns)
        EXPECT_NEAR(col[band], -20, 1.45);
}

TEST(SpectrogramColumns, PartialResultsComeAsTheSourceIsReadAndCancelStopsIt)
{
    const auto samples = Sound(20).tone(1000, -20).int16();
    Int16Source source(samples.data(), (long long)samples.size(), 1, Rate);
    SpectrogramBuilder b(Settings(1024, 64), Rate, {0, source.frames(), 100});
    std::vector<int> seen;
    SpectrogramRun run;
    run.blockFrames = 44100;
    run.progress = [&](int done) {
        seen.push_back(done);
        return done < 30;
    };
    EXPECT_FALSE(ComputeSpectrogram(source, b, run));
    ASSERT_GE(seen.size(), 6u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GE(b.columnsDone(), 30);
    EXPECT_LT(b.columnsDone(), 40); // stopped within a block of the request
    EXPECT_FALSE(b.finished());
    for (int c = 0; c < b.columnsDone(); ++c)
        EXPECT_NE(b.column(c), nullptr);
}

TEST(SpectrogramColumns, ALiveStreamGivesAColumnPerBlockAndForgetsOldOnes)
{
    // Columns of 2048 samples with no end. A column is complete once its last transform has
    // its samples: centred a hop (512) before the column's end, it reaches half a transform
    // (512) beyond that, so each block completes its own column.
    SpectrogramBuilder b(Settings(1024, 64), Rate, {0, 2048, 0});
    const auto samples = Sound(1).tone(1000, -20).int16();
    std::vector<float> block(2048);
    for (int k = 0; k < 20; ++k) {
        for (int n = 0; n < 2048; ++n)
            block[std::size_t(n)] = float(samples[std::size_t(k * 2048 + n)]) / 32768;
        b.feed(block.data(), block.size());
        EXPECT_EQ(b.columnsDone(), k + 1) << "after block " << k;
        if (k >= 5)
            b.forget(k - 5);
    }
    EXPECT_EQ(b.column(10), nullptr);
    ASSERT_NE(b.column(18), nullptr);
    b.finish();
    EXPECT_EQ(b.columnsDone(), 20);
    EXPECT_NEAR(b.column(19)[std::size_t(std::lround(1000 / (Rate / 2 / 63)))], -20, 1.5);
}

TEST(SpectrogramColumns, BandsMatchBinsOrGatherThem)
{
    // N/2 + 1 bands from 0 Hz to half the rate: one bin each. Fewer bands: every bin in exactly
    // one band, in order.
    FrequencyBands same(513, 0, Rate / 2, FrequencyScale::Linear);
    const auto r = same.binRanges(1024, Rate);
    for (int b = 0; b < 513; ++b) {
        EXPECT_EQ(r.first[std::size_t(b)], b);
        EXPECT_EQ(r.last[std::size_t(b)], b);
    }
    FrequencyBands fewer(100, 0, Rate / 2, FrequencyScale::Linear);
    const auto f = fewer.binRanges(1024, Rate);
    EXPECT_EQ(f.first.front(), 0);
    EXPECT_EQ(f.last.back(), 512);
    for (int b = 1; b < 100; ++b)
        EXPECT_EQ(f.first[std::size_t(b)], f.last[std::size_t(b - 1)] + 1);
    FrequencyBands log(50, 100, 10000, FrequencyScale::Logarithmic);
    EXPECT_NEAR(log.centreHz(0), 100, 1e-9);
    EXPECT_NEAR(log.centreHz(49), 10000, 1e-6);
    EXPECT_NEAR(log.centreHz(1) / log.centreHz(0), log.centreHz(49) / log.centreHz(48), 1e-9);
    EXPECT_NEAR(log.axisPosition(1000), 0.5, 1e-12);
}

TEST(SpectrogramColumns, SettingsOutOfRangeAreRefused)
{
    const SpectrogramRange range{0, 1000, 10};
    SpectrogramSettings s;
    for (int N : {8, 1000, 1 << 17}) {
        s.fftSize = N;
        EXPECT_THROW(SpectrogramBuilder(s, Rate, range), std::invalid_argument) << N;
    }
    s = {};
    s.bands = 0;
    EXPECT_THROW(SpectrogramBuilder(s, Rate, range), std::invalid_argument);
    s = {};
    s.scale = FrequencyScale::Logarithmic;
    s.lowHz = 0;
    EXPECT_THROW(SpectrogramBuilder(s, Rate, range), std::invalid_argument);
    EXPECT_THROW(SpectrogramBuilder(SpectrogramSettings{}, Rate, {0, 0, 10}), std::invalid_argument);
}

} // namespace
