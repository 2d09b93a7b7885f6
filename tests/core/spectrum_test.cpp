// Transform length, the plain transform, levels in dB and the evaluation of a level spectrum.
#include "core_fixture.h"
#include "spectrum.h"

#include <gtest/gtest.h>

#include <complex>
#include <random>

namespace {

// Bin width of a 2048-point transform at 44100 Hz: 21.533203125 Hz.
constexpr double kBin2048 = 44100.0 / 2048;

// One row holds the samples in the block, the requested FftSize and the transform length expected.
struct LengthCase {
    std::size_t samples;
    int fftSize;
    int N;
};

TEST(TransformLength, SmallestPowerOfTwoNotBelowTheRequestButWithinTheBlock)
{
    // The request is raised to a power of two, then capped at the largest power of two the block
    // holds. So 1000 → 1024, and 2049 → 4096, which is capped to 2048. A 1000-sample block caps
    // any request at 512, and a 3-sample block caps it at 2.
    const LengthCase cases[] = {
        {2048, 2048, 2048},
        {2048, 1000, 1024},
        {2048, 4096, 2048},
        {2048, 512, 512},
        {2048, 3, 4},
        {2048, 2049, 2048},
        {1000, 2048, 512},
        {5, 8, 4},
        {3, 2048, 2},
        {1, 2048, 1},
        // Requests below 3 are taken as 3: never a single bin, never a division by zero.
        {2048, 2, 4},
        {2048, 1, 4},
        {2048, 0, 4},
        {2048, -7, 4},
    };
    for (const LengthCase& c : cases)
        EXPECT_EQ(ChooseTransformLength(c.samples, c.fftSize), c.N)
            << c.samples << " samples, FftSize " << c.fftSize;
}

TEST(TransformLength, WindowedFftRoundsTheLengthItIsGiven)
{
    // Unlike ChooseTransformLength, this does not always round up: 3 → 2 and 5 → 4, but 6 → 8.
    // Anything below 2 becomes 2.
    const int cases[][2] = {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 4}, {5, 4}, {6, 8}, {8, 8}, {2048, 2048}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundTransformLength(c[0]), c[1]) << c[0];

    // A length of 1 becomes 2; arrays too short for it are extended, not overrun.
    std::vector<double> re{3}, im{0};
    int n = 1;
    // The length 1 is raised to 2, and both output bins read 3. That matches the rectangular
    // transform of {3, 0}: 3 + 0 and 3 - 0.
    WindowedFft(re, im, n, WindowKindRectangular, 1);
    EXPECT_EQ(n, 2);
    ASSERT_EQ(re.size(), 2u);
    EXPECT_DOUBLE_EQ(re[0], 3);
    EXPECT_DOUBLE_EQ(re[1], 3);
}

TEST(TransformLength, LevelsCountIsHalfTheLengthAndOnlyTheFirstNSamplesCount)
{
    std::mt19937 rng(1);
    std::vector<double> frame(2048);
    for (double& s : frame)
        s = int(rng() % 256) - 128;
    // The cached path and the plain path are held to the same length rules.
    for (auto compute : {ComputeSpectrum, ComputeSpectrumLiteral}) {
        std::vector<double> levels, changed;
        // A request of 1000 on 2048 samples gives N = 1024, hence 512 levels. Samples 1024 and
        // 2047 lie beyond the transform, so changing them must leave every level unchanged.
        compute(frame, 1000, WindowKindRectangular, 0, levels);
        EXPECT_EQ(levels.size(), 512u);
        std::vector<double> tail = frame;
        tail[1024] += 100;
        tail[2047] -= 50;
        compute(tail, 1000, WindowKindRectangular, 0, changed);
        EXPECT_EQ(levels, changed);

        // The vector is cleared first because a compute call appends to what it holds. A request
        // of 3 becomes N = 4, giving two levels; an empty frame gives none.
        levels.clear();
        compute(frame, 3, 3, 0, levels);
        EXPECT_EQ(levels.size(), 2u);
        levels.clear();
        compute({}, 2048, 3, 0, levels);
        EXPECT_TRUE(levels.empty());
    }
}

// X_k = sum x_j w_j e^{-2 pi i jk/n}, straight from the definition.
std::vector<std::complex<double>> NaiveDft(const std::vector<double>& re, const std::vector<double>& im,
                                           int kind)
{
    // This O(n²) reference evaluates the window at length n and multiplies it into the complex
    // input before the twiddle factor.
    const int n = int(re.size());
    std::vector<std::complex<double>> X(n);
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            X[k] += WindowValue(kind, j, n) * std::complex<double>(re[j], im[j]) *
                    std::polar(1.0, -2 * M_PI * double(j) * k / n);
    return X;
}

TEST(WindowedFft, EqualsTheWindowedDftInNaturalOrder)
{
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> u(-100, 100);
    for (int n : {2, 4, 8, 32, 256}) {
        for (int kind = 1; kind <= 5; ++kind) {
            std::vector<double> re(n), im(n);
            for (int j = 0; j < n; ++j) {
                re[j] = u(rng);
                im[j] = u(rng);
            }
            const auto expected = NaiveDft(re, im, kind);
            int len = n;
            // The transform runs in place, and len must come back unchanged for a power of two.
            WindowedFft(re, im, len, kind, 1);
            ASSERT_EQ(len, n);
            for (int k = 0; k < n; ++k) {
                // The tolerance grows with n, since rounding builds up over longer sums: 2e-7 at n
                // = 2 and 2.56e-5 at n = 256.
                EXPECT_NEAR(re[k], expected[k].real(), 1e-9 * n * 100)
                    << "n " << n << " kind " << kind << " k " << k;
                EXPECT_NEAR(im[k], expected[k].imag(), 1e-9 * n * 100)
                    << "n " << n << " kind " << kind << " k " << k;
            }
        }
    }
}

TEST(Window, KnownValuesOfEveryKind)
{
    struct Coefficients {
        int kind;
        double c0, c1, c2, c3;
    };
    // The checks treat each kind as c0 - c1·cos(2πn/N) + c2·cos(4πn/N) - c3·cos(6πn/N). At n = 0
    // this gives the alternating sum, at N/4 it gives c0 - c2, and at N/2 the full sum.
    const Coefficients table[] = {
        {1, 0.42323, 0.49755, 0.07922, 0},
        {2, 0.44959, 0.49364, 0.05677, 0},
        {3, 0.35875, 0.48829, 0.14128, 0.01168},
        {4, 0.40217, 0.49703, 0.09392, 0.00183},
        {5, 1, 0, 0, 0},
    };
    const int N = 2048;
    for (const Coefficients& c : table) {
        EXPECT_NEAR(WindowValue(c.kind, 0, N), c.c0 - c.c1 + c.c2 - c.c3, 1e-15) << c.kind;
        EXPECT_NEAR(WindowValue(c.kind, N / 4, N), c.c0 - c.c2, 1e-15) << c.kind;
        EXPECT_NEAR(WindowValue(c.kind, N / 2, N), c.c0 + c.c1 + c.c2 + c.c3, 1e-15) << c.kind;
        // Periodic: symmetric about N/2, so the last sample is not the first one again.
        for (int n : {1, 100, 777})
            EXPECT_NEAR(WindowValue(c.kind, n, N), WindowValue(c.kind, N - n, N), 1e-13);
    }
    // The coefficients of kind 3 sum to exactly 1 (0.35875 + 0.48829 + 0.14128 + 0.01168), so its
    // centre is 1. Kind 1 at n = 0 gives 0.42323 - 0.49755 + 0.07922 = 0.0049.
    EXPECT_NEAR(WindowValue(3, N / 2, N), 1.0, 1e-12);
    EXPECT_NEAR(WindowValue(1, 0, N), 0.0049, 1e-12);
    EXPECT_LT(WindowValue(3, 0, N), 1e-4);
    // By symmetry w(N-1) equals w(1), which lies above the value at n = 0.
    EXPECT_GT(WindowValue(3, N - 1, N), WindowValue(3, 0, N));
    for (int n = 0; n < N; n += 97)
        EXPECT_EQ(WindowValue(5, n, N), 1.0);
}

// Each test, and each loop pass that calls ResetAnalysis, starts from a fresh AnalysisState. Peaks
// from earlier analyses therefore cannot leak in, except where a test plants them on purpose.
class SpectrumTest : public ::testing::Test {
protected:
    void SetUp() override { ResetAnalysis(); }

    void ResetAnalysis()
    {
        state_ = std::make_unique<AnalysisState>();
    }
    AnalysisState& Analysis() { return *state_; }

    // Runs both steps on the state, as the live pipeline does.
    void Analyse(const std::vector<double>& frame, bool cut = false)
    {
        AnalysisState& st = Analysis();
        st.Last.frame.refill().Y = frame;
        // The settings are copied, so the cut flag applies to this call only and never stays in
        // the state.
        BlockSettings settings = st.Settings;
        settings.cutMinusAmp = cut;
        AnalyseSpectrum(st.Last.frame->Y, settings, 44100.0,
                        {st.Last.levels.Y, st.Last.spectrum.refill(), st.Last.peaks});
    }

    std::unique_ptr<AnalysisState> state_;
};

TEST_F(SpectrumTest, SineOnBin100ReadsHalfItsAmplitude)
{
    std::vector<double> frame(2048);
    for (int j = 0; j < 2048; ++j)
        frame[j] = 64 * std::sin(2 * M_PI * 100 * j / 2048);
    Analyse(frame);

    const AnalysisState& st = Analysis();
    ASSERT_EQ(st.Last.levels.Y.size(), 1024u);
    // A sine of amplitude 64 lying exactly on bin 100 of 2048 puts half its amplitude, 32, into
    // |X|/N at that bin, giving 20·log10(32 + 1e-6). An empty bin reads 20·log10(1e-6) = -120.
    const double expected = 20 * std::log10(32 + 1e-6);
    EXPECT_NEAR(expected, 30.103, 1e-3);
    EXPECT_NEAR(st.Last.levels.Y[100], expected, 1e-9);
    for (int k = 0; k < 1024; ++k) {
        if (k == 100)
            continue;
        ASSERT_NEAR(st.Last.levels.Y[k], -120, 0.01) << "bin " << k;
    }
    EXPECT_EQ(st.Last.peaks.a1, st.Last.levels.Y[100]);
    EXPECT_DOUBLE_EQ(st.Last.peaks.f1, 100 * kBin2048);
    // X holds the bin frequencies: bin 1023 is 1023 × 21.533 ≈ 22028.5 Hz.
    EXPECT_DOUBLE_EQ(st.Last.spectrum->X[1023], 1023 * kBin2048);
    EXPECT_EQ(st.Last.spectrum->Y, st.Last.levels.Y);
}

TEST_F(SpectrumTest, SilenceReadsMinus120InEveryWindowWithAndWithoutTheCut)
{
    for (int kind = 1; kind <= 5; ++kind) {
        for (bool cut : {false, true}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << (cut ? ", cut" : ""));
            ResetAnalysis();
            AnalysisState& st = Analysis();
            st.Settings.windowKind = kind;
            // This value is planted to show that a silent frame leaves f2 alone.
            st.Last.peaks.f2 = 555; // from an earlier analysis
            Analyse(std::vector<double>(2048, 0.0), cut);

            ASSERT_EQ(st.Last.spectrum->Y.size(), 1024u);
            for (int k = 0; k < 1024; ++k) {
                ASSERT_NEAR(st.Last.levels.Y[k], -120, 1e-12);
                ASSERT_EQ(st.Last.spectrum->Y[k], cut ? 0.0 : st.Last.levels.Y[k]);
            }
            EXPECT_NEAR(st.Last.peaks.a1, -120, 1e-12);
            EXPECT_EQ(st.Last.peaks.f1, 0);
            EXPECT_EQ(st.Last.peaks.a2, 0);
            EXPECT_EQ(st.Last.peaks.f2, 555);
            // Uncut, the sum is 1024 × -120 = -122880. a1 is -120 but a2 falls back to 0, so 0 is
            // subtracted and the sum is divided by 1023. With the cut, every negative level is
            // left out of the sum, which leaves 0.
            EXPECT_NEAR(st.Last.peaks.noiseLevel, cut ? 0.0 : -122880.0 / 1023, 1e-9);
            // No level beats the starting value of -1, so a0 and f0 stay at -1 and 0.
            EXPECT_EQ(st.Last.peaks.a0, -1);
            EXPECT_EQ(st.Last.peaks.f0, 0);
            EXPECT_EQ(st.Last.peaks.keyText, "");
        }
    }
}

TEST_F(SpectrumTest, FftNoiseLowersEveryLevelByItsValue)
{
    std::mt19937 rng(3);
    std::vector<double> frame(2048);
    for (double& s : frame)
        s = int(rng() % 256) - 128;
    Analysis().Settings.windowKind = 4;
    Analyse(frame);
    const std::vector<double> plain = Analysis().Last.levels.Y;
    const double a1 = Analysis().Last.peaks.a1;

    // fftNoise is subtracted in dB from every level, the peak included.
    Analysis().Settings.fftNoise = 10;
    Analyse(frame);
    const std::vector<double>& lowered = Analysis().Last.levels.Y;
    ASSERT_EQ(lowered.size(), plain.size());
    for (std::size_t k = 0; k < plain.size(); ++k)
        ASSERT_NEAR(lowered[k], plain[k] - 10, 1e-12);
    EXPECT_NEAR(Analysis().Last.peaks.a1, a1 - 10, 1e-12);
}

// EvaluateSpectrum alone, on levels written by hand (bin width 1 Hz).
struct Evaluation {
    TXYSeries series;
    SpectrumPeaks peaks;
};

// The evaluation starts from the peaks handed in, so tests can check which fields it leaves alone.
// A bin width of 1 makes each f value equal its bin index.
Evaluation Evaluate(const std::vector<double>& levels, bool cut = false, SpectrumPeaks before = {})
{
    Evaluation e{{}, before};
    EvaluateSpectrum(levels, 1.0, cut, e.series, e.peaks);
    return e;
}

TEST(EvaluateSpectrum, TiesGoToTheLowestBinForThePeakAndTheHighestForTheOthers)
{
    // Two equal maxima with equal neighbours.
    const Evaluation e = Evaluate({-120, 10, 5, 10, 5, -120});
    // a1 takes the first strict maximum, at bin 1. a2 scans down from the top, skips values equal
    // to a1 and keeps the first 5 it meets, at bin 4. a0 also scans from the top and keeps bin 3.
    EXPECT_EQ(e.peaks.a1, 10);
    EXPECT_EQ(e.peaks.f1, 1);
    EXPECT_EQ(e.peaks.a2, 5); // the other maximum equals a1 and never counts
    EXPECT_EQ(e.peaks.f2, 4);
    EXPECT_EQ(e.peaks.a0, 10);
    EXPECT_EQ(e.peaks.f0, 3);

    // The neighbour of the peak is a fine second.
    const Evaluation n = Evaluate({-120, -120, 30, 29, -120, 12});
    EXPECT_EQ(n.peaks.f1, 2);
    EXPECT_EQ(n.peaks.a2, 29);
    EXPECT_EQ(n.peaks.f2, 3);
}

TEST(EvaluateSpectrum, MinusOneResetsAndTheFloorOfTheSecondPeak)
{
    struct Case {
        std::vector<double> levels;
        double a1, f1, a2, f2, a0, f0;
    };
    // In the first case -1 beats -1000 and is then reset to 0, which -0.5 cannot beat. a2 starts
    // at -1; if the top bin does not beat that, a2 resets to 0 after the first step, which raises
    // the bar for every lower bin.
    const Case cases[] = {
        // a1 meets -1 exactly: it becomes 0, so -0.5 further up does not replace it.
        {{-1, -0.5, -3}, 0, 0, 0, 99, -0.5, 1},
        // The top bin is below -1: a2 starts from 0 and only positive levels qualify.
        {{-0.5, -0.2, 20, -5}, 20, 2, 0, 99, 20, 2},
        // The top bin is above -1: it and higher negative levels qualify.
        {{-0.5, -0.2, 20, -0.7}, 20, 2, -0.2, 1, 20, 2},
        // Nothing exceeds -1000: f1 keeps its value as well.
        {{-1000, -2000}, -1000, 77, 0, 99, -1, 0},
    };
    for (const Case& c : cases) {
        SpectrumPeaks before;
        before.f1 = 77;
        before.f2 = 99;
        const Evaluation e = Evaluate(c.levels, false, before);
        SCOPED_TRACE(testing::Message() << "levels starting " << c.levels[0] << ", " << c.levels[1]);
        EXPECT_EQ(e.peaks.a1, c.a1);
        EXPECT_EQ(e.peaks.f1, c.f1);
        EXPECT_EQ(e.peaks.a2, c.a2);
        EXPECT_EQ(e.peaks.f2, c.f2);
        EXPECT_EQ(e.peaks.a0, c.a0);
        EXPECT_EQ(e.peaks.f0, c.f0);
    }
}

TEST(EvaluateSpectrum, NoiseLevelLeavesOutTheStrongerPeakAndTheCutOnlyTouchesYAndTheSum)
{
    const Evaluation plain = Evaluate({1, 2, 30, 4});
    // The sum is 37, less the larger of a1 = 30 and a2 = 4, divided by L - 1 = 3 bins.
    EXPECT_DOUBLE_EQ(plain.peaks.noiseLevel, (37.0 - 30) / 3);

    const Evaluation uncut = Evaluate({-5, 10, -3});
    EXPECT_EQ(uncut.series.Y, (std::vector<double>{-5, 10, -3}));
    // The sum 2, less a1 = 10, over 2 bins gives -4; a2 is 0 because -3 misses the -1 bar and the
    // reset follows. With the cut only 10 is summed, giving 0.
    EXPECT_DOUBLE_EQ(uncut.peaks.noiseLevel, (2.0 - 10) / 2);

    const Evaluation cut = Evaluate({-5, 10, -3}, true);
    EXPECT_EQ(cut.series.Y, (std::vector<double>{0, 10, 0}));
    EXPECT_EQ(cut.series.X, (std::vector<double>{0, 1, 2}));
    EXPECT_DOUBLE_EQ(cut.peaks.noiseLevel, 0);
    EXPECT_EQ(cut.peaks.a1, uncut.peaks.a1);
    EXPECT_EQ(cut.peaks.f2, uncut.peaks.f2);
    EXPECT_EQ(cut.peaks.a0, uncut.peaks.a0);
}

TEST(EvaluateSpectrum, OneOrNoBinDividesByNothingBelowOne)
{
    const Evaluation one = Evaluate({-120});
    EXPECT_EQ(one.peaks.a1, -120);
    EXPECT_EQ(one.peaks.a2, 0);
    // With one bin the divisor is max(L - 1, 1) = 1, which gives -120 - 0.
    EXPECT_DOUBLE_EQ(one.peaks.noiseLevel, -120);
    EXPECT_TRUE(std::isfinite(one.peaks.noiseLevel));

    SpectrumPeaks before;
    before.f1 = 5;
    before.f2 = 6;
    const Evaluation none = Evaluate({}, false, before);
    EXPECT_TRUE(none.series.X.empty());
    // With no bins, a1 reads 0 while f1 and f2 keep their earlier values, and the summary line
    // shows them.
    EXPECT_EQ(none.peaks.noiseLevel, 0);
    EXPECT_EQ(none.peaks.a1, 0);
    EXPECT_EQ(none.peaks.f1, 5);
    EXPECT_EQ(none.peaks.f2, 6);
    EXPECT_EQ(none.series.Text, "DTMF():  A1= 0.00 [5 Hz]  A2= 0.00 [6 Hz]");
}

TEST_F(SpectrumTest, TinyFramesAndRequestsStayFinite)
{
    // Every fftSize of 3 or less is taken as 3. Even a 1-sample frame must yield at least one
    // level.
    for (std::size_t samples : {1u, 2u, 3u, 4u, 2048u}) {
        for (int fftSize : {-1, 0, 1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << samples << " samples, FftSize " << fftSize);
            Analysis().Settings.fftSize = fftSize;
            Analysis().Settings.windowKind = 3;
            Analyse(std::vector<double>(samples, 50.0));
            EXPECT_FALSE(Analysis().Last.levels.Y.empty());
            EXPECT_TRUE(std::isfinite(Analysis().Last.peaks.noiseLevel));
            for (double v : Analysis().Last.levels.Y)
                EXPECT_TRUE(std::isfinite(v));
        }
    }
}

} // namespace

namespace {

// The evaluation rules bin by bin, as plainly as they read: the yardstick for EvaluateSpectrum,
// which takes shortcuts on long spectra.
SpectrumPeaks ReferenceEvaluate(const std::vector<double>& v, double binWidth, bool cut, SpectrumPeaks p)
{
    const int L = int(v.size());
    // Every comparison below is strict, so a NaN bin never becomes a peak. It still enters S,
    // which makes noiseLevel NaN.
    double S = 0;
    p.a1 = -1000;
    for (int i = 0; i < L; ++i) {
        if (!(cut && v[i] < 0))
            S += v[i];
        if (v[i] > p.a1) {
            p.a1 = v[i];
            p.f1 = i * binWidth;
        }
        // The -1 reset runs after every bin, not once. Whenever a1 equals exactly -1 it becomes 0,
        // and from then on only a positive level can replace it.
        if (p.a1 == -1)
            p.a1 = 0;
    }
    p.a2 = -1;
    for (int i = L - 1; i >= 0; --i) {
        // Scanning down with a strict > keeps the highest bin among equal candidates, and a bin
        // equal to a1 never counts.
        if (v[i] > p.a2 && v[i] != p.a1) {
            p.a2 = v[i];
            p.f2 = i * binWidth;
        }
        if (p.a2 == -1)
            p.a2 = 0;
    }
    // The divisor is at least 1, so a single bin never divides by zero.
    p.noiseLevel = (S - std::max(p.a1, p.a2)) / std::max(L - 1, 1);
    p.a0 = -1;
    p.f0 = 0;
    for (int i = L - 1; i >= 0; --i) {
        if (v[i] > p.a0) {
            p.a0 = v[i];
            p.f0 = i * binWidth;
        }
    }
    return p;
}

TEST(EvaluateSpectrum, AgreesWithTheBinByBinRulesOnTiesResetsAndNaN)
{
    std::mt19937 rng(21);
    // -1 sits last in the pool, so it is drawn only when poolSize is 11.
    const double pool[] = {-1000, -120, -3, -1.5, -0.5, 0, 0.5, 2, 10, 30, -1};
    for (int trial = 0; trial < 3000; ++trial) {
        // Every third trial uses 1024 bins, enough to reach EvaluateSpectrum's shortcuts; the
        // other trials use 1 to 40 bins.
        const int L = trial % 3 == 0 ? 1024 : 1 + int(rng() % 40);
        const bool withMinusOne = trial % 5 == 0, withNaN = trial % 7 == 0;
        const int poolSize = withMinusOne ? 11 : 10;
        // A few distinct values give many ties; sometimes all levels sit below -1.
        const int spread = 1 + int(rng() % poolSize);
        // Levels come from a contiguous slice of spread pool values starting at offset. A small
        // spread gives many ties, and a low offset can put every level below -1.
        const int offset = int(rng() % (poolSize - spread + 1));
        std::vector<double> v(L);
        for (double& x : v)
            x = pool[offset + int(rng() % spread)];
        if (withNaN)
            v[rng() % L] = std::nan("");
        const bool cut = rng() % 2;

        SpectrumPeaks before;
        before.f1 = 111;
        before.f2 = 222;
        // A bin width of 2.5 keeps the frequencies apart from the bin indices.
        const SpectrumPeaks expected = ReferenceEvaluate(v, 2.5, cut, before);
        TXYSeries series;
        SpectrumPeaks got = before;
        EvaluateSpectrum(v, 2.5, cut, series, got);
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", L " << L << (cut ? ", cut" : ""));
        ASSERT_EQ(got.a1, expected.a1);
        ASSERT_EQ(got.f1, expected.f1);
        ASSERT_EQ(got.a2, expected.a2);
        ASSERT_EQ(got.f2, expected.f2);
        ASSERT_EQ(got.a0, expected.a0);
        ASSERT_EQ(got.f0, expected.f0);
        // With a NaN present, only a NaN noiseLevel is required. Otherwise the two sums may round
        // differently, hence the relative tolerance.
        if (withNaN)
            ASSERT_TRUE(std::isnan(got.noiseLevel));
        else
            ASSERT_NEAR(got.noiseLevel, expected.noiseLevel,
                        1e-9 * std::max(1.0, std::fabs(expected.noiseLevel)));
        ASSERT_EQ(series.X.size(), std::size_t(L));
        for (int i = 0; i < L; ++i) {
            ASSERT_EQ(series.X[i], i * 2.5);
            const double y = cut && v[i] < 0 ? 0.0 : v[i];
            // NaN never equals itself, so a NaN bin passes when both sides are NaN.
            ASSERT_TRUE(series.Y[i] == y || (std::isnan(y) && std::isnan(series.Y[i]))) << "bin " << i;
        }
    }
}

} // namespace
