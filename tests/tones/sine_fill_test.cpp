// FillSineBuffer: segments across buffers, phase restarts, settings taken at segment starts,
// 8-bit output and empty segments.
#include "sine_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

using Buffer = std::array<std::int16_t, SineBufferSamples>;

struct Generator {
    SineSettings settings;
    SineSegments segments;

    Generator(int freq, int timeMs, int pauseMs)
    {
        settings.GenFreq = freq;
        settings.GenTime = timeMs;
        settings.GenPause = pauseMs;
    }
    Buffer next()
    {
        Buffer b;
        b.fill(12345); // every sample must be written
        segments.FillSineBuffer(settings, b.data());
        return b;
    }
};

std::int16_t ToneSample(int freq, int i)
{
    // The phase grows by the step once per sample, from 0 at the segment start.
    const double step = double(freq) / 44100 * 2 * std::numbers::pi;
    double phase = 0;
    for (int k = 0; k < i; ++k)
        phase += step;
    return std::int16_t(std::nearbyint(std::sin(phase) * 32767));
}

bool AllZero(const Buffer& b)
{
    return std::all_of(b.begin(), b.end(), [](std::int16_t s) { return s == 0; });
}

int RisingZeroCrossings(const Buffer& b)
{
    int n = 0;
    for (std::size_t i = 1; i < b.size(); ++i)
        n += (b[i - 1] < 0 && b[i] >= 0) ? 1 : 0;
    return n;
}

} // namespace

TEST(FillSineBuffer, FirstCallStartsWithAToneSegment)
{
    Generator g(440, 100, 0);
    EXPECT_FALSE(g.segments.ToneOn());
    EXPECT_EQ(g.segments.SegmentLeft(), 0);
    const Buffer b = g.next();
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], ToneSample(440, 1));
    EXPECT_EQ(b[2], ToneSample(440, 2));
    EXPECT_GT(b[1], 0);
}

TEST(FillSineBuffer, Tone440Hz100MsIsSeamless44Periods)
{
    Generator g(440, 100, 0);
    const Buffer first = g.next();
    EXPECT_EQ(first[1000], ToneSample(440, 1000));
    EXPECT_EQ(RisingZeroCrossings(first), 43); // plus the one at the start of the next buffer
    for (int n = 0; n < 5; ++n) {
        const Buffer b = g.next();
        EXPECT_EQ(b, first) << "buffer " << n + 1;
    }
    // Across the boundary the wave moves by one ordinary step: 4410 samples are 44 periods.
    const int stepSize = std::abs(first[1] - first[0]);
    EXPECT_NEAR(std::abs(first[0] - first[SineBufferSamples - 1]), stepSize, 3);
}

TEST(FillSineBuffer, Tone445HzRestartsItsPhaseEvery100Ms)
{
    Generator g(445, 100, 0);
    const Buffer first = g.next();
    const Buffer second = g.next();
    EXPECT_EQ(second, first);
    EXPECT_EQ(second[0], 0);
    // 44.5 periods: the buffer ends half a period on, falling towards zero; a continuous wave
    // would go on below zero, but the next buffer rises from phase 0 again (the click).
    const int end = SineBufferSamples - 1;
    EXPECT_GT(first[end - 1], first[end]);
    EXPECT_GT(first[end], 0);
    EXPECT_GT(second[1], 0);
}

TEST(FillSineBuffer, ToneAndPauseOf100MsAlternateBuffers)
{
    Generator g(1000, 100, 100);
    for (int n = 0; n < 6; ++n) {
        const Buffer b = g.next();
        if (n % 2 == 0) {
            EXPECT_EQ(b[0], 0) << n;
            EXPECT_EQ(b[1], ToneSample(1000, 1)) << n;
            EXPECT_EQ(RisingZeroCrossings(b), 99) << n;
        } else {
            EXPECT_TRUE(AllZero(b)) << n;
        }
    }
}

TEST(FillSineBuffer, SegmentLengthsTruncateAndRunAcrossBuffers)
{
    struct Case {
        int timeMs, pauseMs;
        int toneSamples, pauseSamples;
    } cases[] = {
        {1, 0, 44, 0},                          // 44.1 -> 44: the phase restarts every 44 samples
        {1, 1, 44, 44},        {3, 2, 132, 88}, // 132.3 and 88.2
        {150, 50, 6615, 2205},                  // segments longer than a buffer
        {0, 10, 0, 441},                        // no tone: silence
    };
    for (const Case& c : cases) {
        Generator g(1000, c.timeMs, c.pauseMs);
        std::vector<std::int16_t> all;
        for (int n = 0; n < 4; ++n) {
            const Buffer b = g.next();
            all.insert(all.end(), b.begin(), b.end());
        }
        const int period = c.toneSamples + c.pauseSamples;
        for (std::size_t i = 0; i < all.size(); ++i) {
            const int at = int(i % std::size_t(period));
            const std::int16_t want = at < c.toneSamples ? ToneSample(1000, at) : 0;
            ASSERT_EQ(all[i], want) << "time " << c.timeMs << " pause " << c.pauseMs << " sample " << i;
        }
    }
}

TEST(FillSineBuffer, NewSettingsTakeEffectAtTheNextSegmentOfTheirKind)
{
    // Tone 200 ms: the second buffer is still the segment that began with 1000 Hz.
    Generator g(1000, 200, 100);
    const Buffer first = g.next();
    g.settings.GenFreq = 500;
    g.settings.GenTime = 100;
    g.settings.GenPause = 200;
    const Buffer second = g.next();
    EXPECT_EQ(second[0], ToneSample(1000, SineBufferSamples));
    EXPECT_EQ(second[100], ToneSample(1000, SineBufferSamples + 100));
    EXPECT_EQ(RisingZeroCrossings(first), 99);
    // The pause began as the second buffer filled up, with the new length.
    EXPECT_TRUE(AllZero(g.next()));
    EXPECT_TRUE(AllZero(g.next()));
    const Buffer tone = g.next(); // new frequency, new length, phase 0
    EXPECT_EQ(tone[0], 0);
    EXPECT_EQ(tone[1], ToneSample(500, 1));
    EXPECT_EQ(RisingZeroCrossings(tone), 49);
    EXPECT_TRUE(AllZero(g.next()));
}

TEST(FillSineBuffer, EmptyToneAndPauseGiveSilenceAndNeverHang)
{
    for (auto [time, pause] : {std::pair{0, 0}, {-5, 0}, {0, -100}, {-1, -1}}) {
        Generator g(440, time, pause);
        EXPECT_TRUE(AllZero(g.next())) << time << "/" << pause;
        EXPECT_TRUE(AllZero(g.next())) << time << "/" << pause;
        // Back to a real length: the tone comes with the next buffer.
        g.settings.GenTime = 100;
        const Buffer b = g.next();
        EXPECT_EQ(b[1], ToneSample(440, 1)) << time << "/" << pause;
    }
}

TEST(FillSineBuffer, LongToneTimesDoNotOverflow)
{
    Generator g(440, 100000, 0); // 4 410 000 samples: beyond 32 bits when multiplied first
    g.next();
    EXPECT_TRUE(g.segments.ToneOn());
    EXPECT_EQ(g.segments.SegmentLeft(), 4410000 - SineBufferSamples);
}

TEST(FillSineBuffer, EightBitSamplesAreTheSameSineAround128)
{
    SineSettings settings;
    settings.GenFreq = 1000;
    settings.GenTime = 100;
    settings.GenPause = 100;
    SineSegments wide, narrow;
    Buffer w;
    std::array<std::uint8_t, SineBufferSamples> n;
    for (int buffer = 0; buffer < 2; ++buffer) {
        wide.FillSineBuffer(settings, w.data());
        narrow.FillSineBuffer(settings, n.data());
        for (int i = 0; i < SineBufferSamples; ++i) {
            ASSERT_NEAR((n[i] - 128) * 32767.0 / 127, w[i], 32767.0 / 127) << buffer << ":" << i;
        }
    }
    // The second buffer was the pause: rest level 128.
    EXPECT_TRUE(std::all_of(n.begin(), n.end(), [](std::uint8_t b) { return b == 128; }));
    SineSegments fresh;
    fresh.FillSineBuffer(settings, n.data());
    const auto [lo, hi] = std::minmax_element(n.begin(), n.end());
    EXPECT_EQ(*lo, 1);
    EXPECT_EQ(*hi, 255);
}
