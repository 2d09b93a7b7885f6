// SynthesizeTones: sample counts, levels, wrap-around, rounding, byte order and the tones
// themselves.
#include "dtmf_keys.h"
#include "tone_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

std::vector<std::uint8_t> Key(char key, int volume, int durationMs)
{
    const DtmfKey* row = FindDtmfKey(key);
    const double a = volume / 100.0;
    return SynthesizeTones(22050, 8, {a, a}, {std::int16_t(row->low), std::int16_t(row->high)},
                           durationMs / 1000.0);
}

// Power of one frequency in 8-bit samples around their rest level (Goertzel).
double PowerAt(const std::vector<std::uint8_t>& s, double hz, int rate)
{
    const double k = 2 * std::cos(2 * std::numbers::pi * hz / rate);
    double s1 = 0, s2 = 0;
    for (std::uint8_t b : s) {
        const double s0 = (b - 127.0) + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

} // namespace

TEST(SynthesizeTones, SampleCountRoundsHalvesToEven)
{
    struct Case {
        int rate;
        int bits;
        double seconds;
        std::size_t bytes;
    } cases[] = {
        {22050, 8, 0.095, 2095},                               // 2094.75
        {22050, 8, 0.25, 5512},                                // 5512.5 -> even
        {22050, 8, 0.05, 1102},                                // 1102.5 -> even
        {22050, 8, 0.1, 2205},       {22050, 16, 0.095, 4190}, // two bytes per sample
        {22050, 8, 0.0, 0},          {22050, 8, -0.095, 0},    // no valid length: nothing
        {22050, 8, std::nan(""), 0}, {0, 8, 0.1, 0},
    };
    for (const Case& c : cases) {
        const auto out = SynthesizeTones(c.rate, std::uint8_t(c.bits), {1.0, 1.0}, {697, 1209}, c.seconds);
        EXPECT_EQ(out.size(), c.bytes) << c.rate << " Hz, " << c.bits << " bits, " << c.seconds << " s";
    }
}

TEST(SynthesizeTones, VolumeZeroIsTheRestLevel)
{
    const auto out = Key('5', 0, 95);
    ASSERT_EQ(out.size(), 2095u);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 127; }));
}

TEST(SynthesizeTones, FullVolumeKeysStayWithin63To191)
{
    for (char key : std::string(DtmfKeyString)) {
        const auto out = Key(key, 100, 95);
        ASSERT_EQ(out.size(), 2095u) << key;
        EXPECT_EQ(out[0], 127) << key;
        const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
        EXPECT_GE(*lo, 63) << key;
        EXPECT_LE(*hi, 191) << key;
        // Both tones add up near their peaks within 95 ms.
        EXPECT_LT(*lo, 70) << key;
        EXPECT_GT(*hi, 184) << key;
    }
}

TEST(SynthesizeTones, UpperCaseLettersPlayTheirLowerCaseKeys)
{
    for (char key : std::string("abcd"))
        EXPECT_EQ(Key(char(std::toupper(key)), 90, 95), Key(key, 90, 95)) << key;
}

TEST(SynthesizeTones, EachKeyCarriesItsTwoTableTones)
{
    for (const DtmfKey& row : DtmfKeyTable) {
        const auto out = Key(row.key, 90, 95);
        const double low = PowerAt(out, row.low, 22050), high = PowerAt(out, row.high, 22050);
        for (const DtmfKey& other : DtmfKeyTable) {
            for (int f : {other.low, other.high}) {
                if (std::abs(f - row.low) < 40 || std::abs(f - row.high) < 40)
                    continue;
                EXPECT_GT(low, 20 * PowerAt(out, f, 22050)) << row.key << " vs " << f << " Hz";
                EXPECT_GT(high, 20 * PowerAt(out, f, 22050)) << row.key << " vs " << f << " Hz";
            }
        }
    }
}

// A single tone at a quarter of the rate steps by π/2: sample 1 is the amplitude's peak,
// sample 3 its trough. This pins the exact values, rounding and wrap-around.
TEST(SynthesizeTones, EightBitValuesRoundHalvesToEvenAndKeepTheLowByte)
{
    struct Case {
        double amplitude; // per tone; 4 gives 0.25·4 = 1 at the peak
        std::uint8_t peak, trough;
    } cases[] = {
        {4.0, 254, 0},          // volume 400 of one tone = a key at volume 200: the full range
        {8.0, 125, 129},        // 381 and -127 keep their low 8 bits
        {6.0, 61, 193},         // 317 -> 61, -63 -> 193
        {2.0 / 127, 127, 127},  // ±0.5 rounds to 0
        {6.0 / 127, 129, 125},  // ±1.5 rounds to ±2
        {10.0 / 127, 129, 125}, // ±2.5 rounds to ±2, not ±3
        {-4.0, 0, 254},         // a negative amplitude turns the sine over
    };
    for (const Case& c : cases) {
        const auto out = SynthesizeTones(8000, 8, {c.amplitude}, {2000}, 4 / 8000.0);
        ASSERT_EQ(out.size(), 4u);
        EXPECT_EQ(out[0], 127) << c.amplitude;
        EXPECT_EQ(out[1], c.peak) << c.amplitude;
        EXPECT_EQ(out[2], 127) << c.amplitude;
        EXPECT_EQ(out[3], c.trough) << c.amplitude;
    }
}

TEST(SynthesizeTones, KeysAboveVolume200WrapAround)
{
    const auto out = Key('1', 300, 95);
    int wrapped = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = 2 * std::numbers::pi * double(i) / 22050;
        const long long v = std::llrint(127 * 0.25 * 3.0 * (std::sin(697 * t) + std::sin(1209 * t))) + 127;
        wrapped += (v < 0 || v > 255) ? 1 : 0;
        const int d = (int(out[i]) - int(v & 0xFF) + 256) % 256; // modulo 256, rounding aside
        EXPECT_TRUE(d <= 1 || d >= 255) << "sample " << i << ": " << int(out[i]) << " vs " << v;
    }
    EXPECT_GT(wrapped, 100); // the case does reach past the byte
}

TEST(SynthesizeTones, OtherWidthsAreLittleEndianSigned16Bit)
{
    const auto out = SynthesizeTones(8000, 16, {4.0}, {2000}, 4 / 8000.0);
    const std::vector<std::uint8_t> expected = {0x00, 0x00, 0xFF, 0x7F, 0x00, 0x00, 0x01, 0x80};
    EXPECT_EQ(out, expected); // 0, 32767, 0, -32767
    // Too loud: only the low 16 bits are kept (2·32767 = 0xFFFE).
    const auto loud = SynthesizeTones(8000, 16, {8.0}, {2000}, 2 / 8000.0);
    EXPECT_EQ(loud, (std::vector<std::uint8_t>{0x00, 0x00, 0xFE, 0xFF}));
}

TEST(SynthesizeTones, NarrowWidthsNeverWritePastTheResult)
{
    // 12 bits: 1.5 bytes per sample, room for only part of the 16-bit samples.
    const auto out = SynthesizeTones(8000, 12, {4.0}, {2000}, 5 / 8000.0);
    EXPECT_EQ(out.size(), 8u); // 7.5 -> 8
    const auto four = SynthesizeTones(8000, 4, {4.0}, {2000}, 4 / 8000.0);
    EXPECT_EQ(four.size(), 2u);
}
