// The rolling spectrogram of a live stream: levels where a file's columns put them, columns
// rolling through the ring in order, however the stream is cut into pieces.
#include "rolling_spectrogram.h"
#include "sound_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace {
using namespace spectrogram_test;

SpectrogramSettings Live()
{
    SpectrogramSettings s;
    s.fftSize = 1024;
    s.bands = 513;
    return s;
}

int Strongest(const RollingSpectrogram& r, long long c)
{
    const float* col = r.column(c);
    return int(std::max_element(col, col + r.bands().count()) - col);
}

// Feeds the samples in pieces of the given sizes, round and round.
void FeedInPieces(RollingSpectrogram& r, const std::vector<std::int16_t>& s, std::vector<std::size_t> pieces)
{
    std::size_t at = 0, i = 0;
    while (at < s.size()) {
        const std::size_t n = std::min(pieces[i++ % pieces.size()], s.size() - at);
        r.feed(s.data() + at, n);
        at += n;
    }
}

TEST(RollingSpectrogram, ASineLandsInItsBandAtItsLevel)
{
    // Bin 23 of a 1024-point transform (about 990.5 Hz): no scalloping loss.
    struct Case {
        double hz, db, lossAtMost;
    } cases[] = {{44100.0 / 1024 * 23, -20, 0.05}, {44100.0 / 1024 * 23, -60, 0.05}, {1336, -30, 1.45}};
    for (const Case& c : cases) {
        RollingSpectrogram r(Live(), Rate, 2048, 50);
        const auto s = Sound(1.0).tone(c.hz, c.db).int16();
        FeedInPieces(r, s, {441});
        ASSERT_EQ(r.columnsMade(), long(s.size() / 2048)) << c.hz;
        const long long mid = r.columnsMade() / 2;
        const int band = Strongest(r, mid);
        EXPECT_NEAR(r.bands().centreHz(band), c.hz, 44100.0 / 1024 / 2 + 1e-6) << c.hz;
        EXPECT_LE(r.column(mid)[band], c.db + 0.05) << c.hz;
        EXPECT_GE(r.column(mid)[band], c.db - c.lossAtMost) << c.hz;
        // Far from the tone, the 16-bit floor: 70 dB and more below a tone at -20 dBFS.
        EXPECT_LT(r.column(mid)[400], -90) << c.hz;
    }
}

TEST(RollingSpectrogram, ColumnsRollInOrderAndTheOldestAreDropped)
{
    // Four tones one after another, 0.2 s each: the ring of 8 columns of 2048 samples (0.37 s)
    // holds only the newest, in the order they were made, each with its own tone.
    const double tones[] = {500, 1000, 2000, 4000};
    Sound sound(0.8);
    for (int i = 0; i < 4; ++i)
        sound.tone(tones[i], -20, 0.2 * i, 0.2 * (i + 1));
    const auto s = sound.int16();

    RollingSpectrogram r(Live(), Rate, 2048, 8);
    FeedInPieces(r, s, {1000, 7, 4410, 333});
    EXPECT_EQ(r.columnsMade(), long(s.size() / 2048));
    EXPECT_EQ(r.oldestHeld(), r.columnsMade() - 8);
    EXPECT_THROW(r.column(r.oldestHeld() - 1), std::out_of_range);
    EXPECT_THROW(r.column(r.columnsMade()), std::out_of_range);
    for (long long c = r.oldestHeld(); c < r.columnsMade(); ++c) {
        // The tone sounding at the column's middle.
        const double middle = (double(c) + 0.5) * 2048 / Rate;
        const double expected = tones[std::min(3, int(middle / 0.2))];
        EXPECT_NEAR(r.bands().centreHz(Strongest(r, c)), expected, 44100.0 / 1024) << "column " << c;
        EXPECT_EQ(r.slotOf(c), int(c % 8));
    }

    // The same sound in one piece gives the same columns: the cutting does not matter.
    RollingSpectrogram whole(Live(), Rate, 2048, 8);
    whole.feed(s.data(), s.size());
    ASSERT_EQ(whole.columnsMade(), r.columnsMade());
    for (long long c = r.oldestHeld(); c < r.columnsMade(); ++c)
        for (int b = 0; b < r.bands().count(); ++b)
            ASSERT_EQ(whole.column(c)[b], r.column(c)[b]) << c << ' ' << b;
}

TEST(RollingSpectrogram, RejectsAnEmptyColumnOrRing)
{
    EXPECT_THROW(RollingSpectrogram(Live(), Rate, 0, 10), std::invalid_argument);
    EXPECT_THROW(RollingSpectrogram(Live(), Rate, 2048, 0), std::invalid_argument);
}
} // namespace
