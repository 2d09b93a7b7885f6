// Block statistics and the per-sample harvest, without the component.
#include "noise_stats.h"
#include "number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<int> Repeat(std::vector<int> pattern, std::size_t n)
{
    std::vector<int> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = pattern[i % pattern.size()];
    return out;
}

// `ones` samples of 1 followed by zeros up to n.
std::vector<int> OnesThenZeros(std::size_t ones, std::size_t n)
{
    std::vector<int> out(n, 0);
    std::fill(out.begin(), out.begin() + long(ones), 1);
    return out;
}

// Harvests a whole block and returns its texts. The sums start dirty on purpose: a block must
// begin from zero whatever an earlier one left behind.
TStat HarvestBlock(const std::vector<int>& samples)
{
    NoiseAccumulators acc{11, 22, 33, 44, 55, 66, 77, 88};
    TBSeries bits;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        bool complete = HarvestNoiseBit(acc, bits, samples[i], samples.size());
        EXPECT_EQ(complete, i + 1 == samples.size()) << "sample " << i;
    }
    return ComputeNoiseStats(bits.B.size(), acc.sum, acc.sumSq, acc.sumCube, acc.sumQuad, acc.sumLag);
}

class NoiseStatsTest : public ::testing::Test {};

struct BlockCase {
    const char* name;
    std::function<std::vector<int>()> samples;
    std::array<const char*, 7> values; // the number part of each text
    const char* verdict;
};

const char* const kNormal = "Распределение: нормальное";
const char* const kAsymmetric = "Распределение: ассимметричное";
const char* const kUndefinedVerdict = "Распределение: не определено";

} // namespace

TEST_F(NoiseStatsTest, BlockTexts)
{
    const BlockCase cases[] = {
        // 1e-9 terms: mu3 = mu4 = 1e-9 over D = 0 give G1 = 1, G2 = -2; C has a zero denominator.
        {"all samples 0",
         [] { return std::vector<int>(50000, 0); },
         {"0.00", "0.00", "0.00", "1.00", "-2.00", "не определено"},
         kAsymmetric},
        {"all samples 7",
         [] { return std::vector<int>(10, 7); },
         {"7.00", "0.00", "0.00", "1.00", "-2.00", "не определено"},
         kAsymmetric},
        // Every lag product is -1, the closing one (last -1 times first 1) too.
        {"alternating +1 -1",
         [] {
             return Repeat({1, -1}, 50000);
         },
         {"0.00", "1.00", "1.00", "0.00", "-2.00", "-1.00"},
         kNormal},
        {"full scale, thousands separators",
         [] {
             return Repeat({-128, 127}, 4);
         },
         {"-0.50", "16,256.25", "21,675.00", "0.00", "-2.00", "-1.00"},
         kNormal},
        {"n = 2",
         [] {
             return std::vector<int>{2, 6};
         },
         {"4.00", "4.00", "8.00", "0.00", "-2.00", "-1.00"},
         kNormal},
        // D = 14/3, mu3 = 6, mu4 = 98/3; SES/2 = 0.354 < G1 = 0.595; SL = 2 + 12 + 6.
        {"n = 3",
         [] {
             return std::vector<int>{1, 2, 6};
         },
         {"3.00", "4.67", "7.00", "0.60", "-1.50", "-0.50"},
         kAsymmetric},
        {"n = 1",
         [] { return std::vector<int>{5}; },
         {"5.00", "0.00", "не определено", "1.00", "-2.00", "не определено"},
         kUndefinedVerdict},
        // Bernoulli p = 0.6: G1 = -0.41 passes the signed test although the block is far from
        // normal; the mirror block with p = 0.4 does not.
        {"60% ones",
         [] { return OnesThenZeros(30000, 50000); },
         {"0.60", "0.24", "0.24", "-0.41", "-1.83", "1.00"},
         kNormal},
        {"40% ones",
         [] { return OnesThenZeros(20000, 50000); },
         {"0.40", "0.24", "0.24", "0.41", "-1.83", "1.00"},
         kAsymmetric},
    };
    const char* const labels[6] = {
        "Cреднее арифметическое: ", "Дисперсия смещ.: ", "Дисперсия несм.: ",
        "Коэффициент ассиметрии: ", "Острота пика: ",    "Критерий сериальной корреляции: "};
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        TStat st = HarvestBlock(c.samples());
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(st.texts[i], std::string(labels[i]) + c.values[i]) << "text " << i + 1;
        EXPECT_EQ(st.texts[6], c.verdict);
    }
}

TEST_F(NoiseStatsTest, MeanLabelStartsWithLatinC)
{
    TStat st = ComputeNoiseStats(2, 0, 2, 0, 2, -2);
    ASSERT_FALSE(st.texts[0].empty());
    EXPECT_EQ(st.texts[0][0], 'C');
}

TEST(NoiseMoments, StandardErrors)
{
    struct Case {
        std::size_t n;
        double halfSes, halfSek;
    };
    const Case cases[] = {
        {2, 0.316228, 0.0},
        {3, 0.353553, 0.0},
        {4, 0.358569, 0.145479},
        {50000, 5.47695e-3, 4.89844e-5},
        {1000000, 1.22474e-3, 2.44948e-6}, // the products in n must not overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // Sums of an alternating +-1 block; the standard errors depend on n alone.
        double n = double(c.n);
        NoiseMoments m = ComputeNoiseMoments(c.n, c.n % 2, n, c.n % 2, n, -n);
        EXPECT_NEAR(m.skewnessError / 2, c.halfSes, c.halfSes * 1e-5);
        EXPECT_NEAR(m.kurtosisError / 2, c.halfSek, c.halfSek * 1e-5);
    }
}

// A block of equal loud samples: the 1e-9 terms sit next to fourth moments near 2^28 and would
// vanish in double arithmetic (G2 reading -3); the wide intermediates keep them.
TEST(NoiseMoments, EqualLoudSamplesKeepTheTinyTerms)
{
    for (int v : {-128, 127, 100}) {
        SCOPED_TRACE(v);
        const double n = 1000, x = v;
        NoiseMoments m =
            ComputeNoiseMoments(1000, n * x, n * x * x, n * x * x * x, n * x * x * x * x, n * x * x);
        EXPECT_NEAR(m.skewness, 1, 0.02);
        EXPECT_NEAR(m.kurtosis, -2, 0.02);
        EXPECT_TRUE(std::isnan(m.criterion));
        EXPECT_EQ(m.verdict, NoiseMoments::Verdict::Asymmetric);
    }
}

TEST(NoiseHarvest, BitsAndSumsOverRandomSamples)
{
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> byte(0, 255);
    const std::size_t n = 4099;
    std::vector<int> s(n);
    for (int& v : s)
        v = byte(rng) - 128;

    NoiseAccumulators acc;
    TBSeries bits;
    for (std::size_t i = 0; i < n; ++i)
        HarvestNoiseBit(acc, bits, s[i], n);

    double s1 = 0, s2 = 0, s3 = 0, s4 = 0, lag = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double v = s[i];
        s1 += v, s2 += v * v, s3 += v * v * v, s4 += v * v * v * v;
        lag += v * (i > 0 ? s[i - 1] : s[n - 1]); // s0 pairs with the last sample
    }
    EXPECT_EQ(acc.sum, s1);
    EXPECT_EQ(acc.sumSq, s2);
    EXPECT_EQ(acc.sumCube, s3);
    EXPECT_EQ(acc.sumQuad, s4);
    EXPECT_EQ(acc.sumLag, lag);
    ASSERT_EQ(bits.B.size(), n);
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(bits.B[i], (s[i] + 128) & 1) << "sample " << i; // the byte's lowest bit
}

TEST(NoiseHarvest, ShorterBlockLengthCompletesAtOnce)
{
    struct Case {
        std::size_t gathered, blockLength;
    };
    for (Case c : {Case{60, 10}, Case{60, 60}, Case{60, 0}, Case{0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.gathered << " gathered, length " << c.blockLength);
        NoiseAccumulators acc;
        TBSeries bits;
        for (std::size_t i = 0; i < c.gathered; ++i)
            ASSERT_FALSE(HarvestNoiseBit(acc, bits, 3, 100));
        EXPECT_TRUE(HarvestNoiseBit(acc, bits, 3, c.blockLength));
        EXPECT_EQ(bits.B.size(), c.gathered + 1);
    }
}
