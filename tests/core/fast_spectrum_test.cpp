// The cached real-input transform behind ComputeSpectrum against the plain WindowedFft path:
// the same levels to 1e-9 dB, hence the same peaks and keys.
#include "core_fixture.h"
#include "fft.h"
#include "spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

enum class Signal { RandomBytes, QuantisedTones, Silence, Impulse };

std::vector<double> MakeFrame(Signal signal, std::size_t n, std::mt19937& rng)
{
    std::vector<double> x(n, 0.0);
    switch (signal) {
    case Signal::RandomBytes:
        for (double& s : x)
            s = int(rng() % 256) - 128;
        break;
    case Signal::QuantisedTones: {
        const double low = 600 + rng() % 400, high = 1200 + rng() % 500, phase = rng() % 100;
        for (std::size_t j = 0; j < n; ++j)
            x[j] = std::round(60 * std::sin(2 * M_PI * low * j / 44100.0 + phase) +
                              50 * std::sin(2 * M_PI * high * j / 44100.0));
        break;
    }
    case Signal::Silence: break;
    case Signal::Impulse: x[n / 3] = 127; break;
    }
    return x;
}

// Both paths on one frame; returns the largest difference in dB and checks that the peaks,
// and so the key, come out the same.
double CompareWithLiteral(const std::vector<double>& frame, int N, int kind, bool samePeaks)
{
    std::vector<double> fast{1.5}, literal{1.5}; // appended after what is there
    ComputeSpectrum(frame, N, kind, 3, fast);
    ComputeSpectrumLiteral(frame, N, kind, 3, literal);
    EXPECT_EQ(fast.size(), std::size_t(N / 2 + 1));
    EXPECT_EQ(literal.size(), fast.size());
    double worst = 0;
    for (std::size_t k = 0; k < fast.size() && k < literal.size(); ++k)
        worst = std::max(worst, std::fabs(fast[k] - literal[k]));

    TXYSeries fastSeries, literalSeries;
    SpectrumPeaks fastPeaks, literalPeaks;
    EvaluateSpectrum(fast, 10.0, false, fastSeries, fastPeaks);
    EvaluateSpectrum(literal, 10.0, false, literalSeries, literalPeaks);
    if (samePeaks) {
        EXPECT_EQ(fastPeaks.f1, literalPeaks.f1);
        EXPECT_EQ(fastPeaks.f2, literalPeaks.f2);
        EXPECT_EQ(fastPeaks.f0, literalPeaks.f0);
        EXPECT_EQ(fastPeaks.keyText, literalPeaks.keyText);
    }
    return worst;
}

TEST(FastSpectrum, LevelsAgreeWithTheLiteralTransformForEveryWindowAndLength)
{
    std::mt19937 rng(11);
    for (Signal signal : {Signal::RandomBytes, Signal::Silence, Signal::Impulse}) {
        for (int N : {4, 8, 16, 32, 64, 512, 1024, 2048, 4096, 8192}) {
            for (int kind = 1; kind <= 5; ++kind) {
                SCOPED_TRACE(testing::Message()
                             << "signal " << int(signal) << ", N " << N << ", kind " << kind);
                // A longer frame: only its first N samples take part.
                const std::vector<double> frame = MakeFrame(signal, std::size_t(N) + 7, rng);
                EXPECT_LT(CompareWithLiteral(frame, N, kind, signal == Signal::RandomBytes), 1e-9);
            }
        }
    }
}

// Levels straight from the definition, in long double, for bins 0..N/2-1.
std::vector<double> ExactLevels(const std::vector<double>& frame, int N, int kind)
{
    const long double pi = 3.141592653589793238462643383279502884L;
    std::vector<long double> c(N), s(N), xw(N);
    for (int m = 0; m < N; ++m) {
        c[m] = std::cos(-2 * pi * m / N);
        s[m] = std::sin(-2 * pi * m / N);
        xw[m] = frame[m] * static_cast<long double>(WindowValue(kind, m, N));
    }
    std::vector<double> levels(N / 2);
    for (int k = 0; k < N / 2; ++k) {
        long double re = 0, im = 0;
        for (int j = 0; j < N; ++j) {
            const int m = int((long long)j * k % N);
            re += xw[j] * c[m];
            im += xw[j] * s[m];
        }
        levels[k] = double(20 * std::log10(std::sqrt(re * re + im * im) / N + 1e-6L));
    }
    return levels;
}

TEST(FastSpectrum, DeepSidelobesMatchTheExactTransform)
{
    // Windowed tones leave bins 100 dB and more down, where |X|/N is near the 1e-6 floor and
    // rounding in the transform shows most. The literal path's twiddles, advanced by rotation,
    // drift by up to about 1e-9 dB there at N = 2048 and 4e-9 dB at N = 4096; the fast path
    // stays within 1e-9 dB of the exact transform.
    std::mt19937 rng(12);
    for (int N : {256, 2048}) {
        for (int kind = 1; kind <= 5; ++kind) {
            SCOPED_TRACE(testing::Message() << "N " << N << ", kind " << kind);
            const std::vector<double> frame = MakeFrame(Signal::QuantisedTones, std::size_t(N), rng);
            std::vector<double> fast;
            ComputeSpectrum(frame, N, kind, 0, fast);
            const std::vector<double> exact = ExactLevels(frame, N, kind);
            ASSERT_EQ(fast.size(), exact.size());
            for (std::size_t k = 0; k < exact.size(); ++k)
                ASSERT_NEAR(fast[k], exact[k], 1e-9) << "bin " << k;
            EXPECT_LT(CompareWithLiteral(frame, N, kind, true), 1e-8);
        }
    }
}

TEST(FastSpectrum, AnImpulseGivesEqualLevelsAndTheTieRulesHold)
{
    // An impulse at the first sample has the same |X_k| in every bin, exactly, in both paths.
    for (int kind : {1, 5}) {
        std::vector<double> frame(2048, 0.0);
        frame[0] = 1e6; // loud enough for levels above 0 dB even through window 1
        std::vector<double> levels;
        ComputeSpectrum(frame, 2048, kind, 0, levels);
        const double level = 20 * std::log10(1e6 * WindowValue(kind, 0, 2048) / 2048 + 1e-6);
        ASSERT_GT(level, 0);
        for (double v : levels)
            ASSERT_EQ(v, levels[0]);
        EXPECT_NEAR(levels[0], level, 1e-9);

        TXYSeries series;
        SpectrumPeaks peaks;
        peaks.f2 = 123;
        EvaluateSpectrum(levels, 1.0, false, series, peaks);
        EXPECT_EQ(peaks.f1, 0); // lowest of the equal maxima
        EXPECT_EQ(peaks.a2, 0); // every bin equals a1: none is second
        EXPECT_EQ(peaks.f2, 123);
        EXPECT_EQ(peaks.f0, 1023); // highest of the equal maxima
    }
}

TEST(FastSpectrum, FramesOfOneToThreeSamples)
{
    for (std::size_t samples : {1u, 2u, 3u}) {
        const std::vector<double> frame{100, -30, 7};
        const std::vector<double> x(frame.begin(), frame.begin() + samples);
        std::vector<double> fast, literal;
        ComputeSpectrum(x, 2048, 3, 0, fast);
        ComputeSpectrumLiteral(x, 2048, 3, 0, literal);
        ASSERT_EQ(fast.size(), 1u) << samples;
        EXPECT_NEAR(fast[0], literal[0], 1e-9) << samples;
    }
}

TEST(FastSpectrum, CachesKeepApartLengthsAndWindowsUsedInTurn)
{
    std::mt19937 rng(5);
    const std::vector<double> frame = MakeFrame(Signal::RandomBytes, 4096, rng);
    std::vector<std::vector<double>> first;
    const int lengths[] = {2048, 256, 4096, 2048, 8};
    for (int round = 0; round < 2; ++round) {
        int i = 0;
        for (int N : lengths) {
            for (int kind = 1; kind <= 5; ++kind, ++i) {
                std::vector<double> levels;
                ComputeSpectrum(frame, N, kind, 0, levels);
                if (round == 0)
                    first.push_back(levels);
                else
                    ASSERT_EQ(levels, first[i]) << "N " << N << " kind " << kind;
            }
        }
    }
}

TEST(FastSpectrum, WindowTableIsTheWindowFunction)
{
    RealSpectrum spectrum;
    for (int kind = 1; kind <= 5; ++kind) {
        const std::vector<double>& w = spectrum.window(512, kind);
        ASSERT_EQ(w.size(), 512u);
        for (int n = 0; n < 512; ++n)
            ASSERT_EQ(w[n], WindowValue(kind, n, 512));
    }
}

} // namespace
