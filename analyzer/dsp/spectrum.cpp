/*
 * Computes the dB magnitude spectrum of one frame with a windowed radix-2 FFT, then reads peaks, a
 * noise level and a key from it. ComputeSpectrum picks a power-of-two length from the frame size
 * and fftSize, transforms through WindowedFft and appends levels. EvaluateSpectrum turns the
 * levels into a plotted series and SpectrumPeaks. The short overloads run the same steps on the
 * shared AnalysisState, so ComputeSpectrum must fill SpectrumLevels before EvaluateSpectrum reads
 * it.
 */
#include "spectrum.h"

#include "analysis_state.h"
#include "dtmf_keys.h"

#include <cmath>

namespace {
struct WindowCoefficients {
    double c0, c1, c2, c3;
};
constexpr WindowCoefficients kWindows[6] = {
    {1, 0, 0, 0},                              // (unused)
    {0.42323, 0.49755, 0.07922, 0},            // 1: three-term Blackman-Harris, 67 dB
    {0.44959, 0.49364, 0.05677, 0},            // 2: three-term Blackman-Harris, 54 dB
    {0.35875, 0.48829, 0.14128, 0.01168},      // 3: four-term Blackman-Harris, 92 dB
    {0.40217, 0.49703, 0.09392, 0.00183},      // 4: four-term Blackman-Harris, 72 dB
    {1, 0, 0, 0},                              // 5: rectangular
};
}  // namespace

double WindowValue(int windowKind, int n, int N)
{
    // Kinds outside 1..5, index 0 included, fall back to the rectangular row. Since x spans one
    // period over N points the window is periodic: at n = 0 the four-term value is 0.35875 -
    // 0.48829 + 0.14128 - 0.01168 = 0.00006.
    const WindowCoefficients& c = kWindows[(windowKind >= 1 && windowKind <= 5) ? windowKind : 5];
    double x = 2.0 * M_PI * n / N;
    return c.c0 - c.c1 * std::cos(x) + c.c2 * std::cos(2 * x) - c.c3 * std::cos(3 * x);
}

int RoundTransformLength(int n)
{
    // Doubles p until it reaches half of n, then doubles once more: n = 6 gives half 3, p = 4,
    // result 8; n = 8 gives 8; n = 1 gives 2.
    int half = n / 2;
    int p = 1;
    while (p < half)
        p *= 2;
    return 2 * p;
}

int ChooseTransformLength(std::size_t samples, int fftSize)
{
    if (fftSize < 3)
        fftSize = 3;
    // Stops at the first power of two reaching fftSize, or when the halved count reaches 1, so the
    // length never exceeds the frame: 1000 samples with fftSize 512 give 512, 100 samples give 64,
    // one sample gives 1.
    std::size_t m = samples;
    int count = 0;
    while (m > 1 && (1LL << count) < fftSize) {
        m /= 2;
        ++count;
    }
    return 1 << count;
}

void WindowedFft(std::vector<double>& re, std::vector<double>& im, int& n, int windowKind, int direction)
{
    // The buffers must already hold the rounded n values; n is written back so the caller sees the
    // length used.
    n = RoundTransformLength(n);
    for (int j = 0; j < n; ++j) {
        double w = WindowValue(windowKind, j, n);
        re[j] *= w;
        im[j] *= w;
    }
    // Radix-2 decimation-in-frequency stages over halving spans le; the twiddle (wr, wi) advances
    // one rotation of theta per j through a recurrence instead of calling cos and sin each time,
    // and the sign of direction picks the rotation sense.
    for (int le = n; le >= 2; le /= 2) {
        int h = le / 2;
        double theta = M_PI / h;
        double c = std::cos(theta), s = -direction * std::sin(theta);
        double wr = 1, wi = 0;
        for (int j = 0; j < h; ++j) {
            for (int i = j; i < n; i += le) {
                int k = i + h;
                double tr = re[i] + re[k], ti = im[i] + im[k];
                double dr = re[i] - re[k], di = im[i] - im[k];
                re[k] = dr * wr - di * wi;
                im[k] = di * wr + dr * wi;
                re[i] = tr;
                im[i] = ti;
            }
            double nwr = wr * c - wi * s;
            wi = wi * c + wr * s;
            wr = nwr;
        }
    }
    // The butterflies leave the output in bit-reversed order; j steps as the bit reverse of i, and
    // swapping only when i > j exchanges each pair exactly once.
    int j = 0;
    for (int i = 0; i <= n - 2; ++i) {
        if (i > j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
        int b = n / 2;
        while (b >= 1 && b <= j) {
            j -= b;
            b /= 2;
        }
        j += b;
    }
}

void ComputeSpectrum(const std::vector<double>& frame, int fftSize, int windowKind, int fftNoise,
                     std::vector<double>& levels)
{
    if (frame.empty())
        return;
    int N = ChooseTransformLength(frame.size(), fftSize);
    int rounded = RoundTransformLength(N);
    // Zero-filled to the rounded length that WindowedFft works on.
    std::vector<double> re(rounded, 0.0), im(rounded, 0.0);
    for (int j = 0; j < N && j < int(frame.size()); ++j)
        re[j] = frame[j];
    WindowedFft(re, im, N, windowKind, 1);
    for (int k = 0; k < N / 2; ++k) {
        double magnitude = std::sqrt(re[k] * re[k] + im[k] * im[k]);
        // Bins 0 .. N/2-1 are appended, not replaced. The 1e-6 floor keeps the logarithm finite: a
        // zero magnitude gives -120 dB before fftNoise is subtracted.
        levels.push_back(20.0 * std::log10(magnitude / N + 0.000001) - fftNoise);
    }
}

void EvaluateSpectrum(const std::vector<double>& v, double binWidth, bool cutMinusAmp, TXYSeries& series,
                      SpectrumPeaks& p)
{
    const int L = int(v.size());
    // S sums what is plotted, so with the cut, negative levels add nothing to the noise.
    double S = 0;
    // With a strict > scan upwards, the lowest bin of equal maxima wins; f1 keeps its earlier
    // value when no level beats -1000.
    p.a1 = -1000;
    for (int i = 0; i < L; ++i) {
        double x = i * binWidth;
        series.X.push_back(x);
        if (cutMinusAmp && v[i] < 0) {
            series.Y.push_back(0);
        } else {
            series.Y.push_back(v[i]);
            S += v[i];
        }
        if (v[i] > p.a1) {
            p.a1 = v[i];
            p.f1 = x;
        }
    }
    // Only an exact -1 maximum is turned into 0.
    if (p.a1 == -1)
        p.a1 = 0;

    p.a2 = -1;
    // Downwards with a strict >, so the highest bin of equal levels wins; bins equal to a1 never
    // count, and f2 keeps its earlier value if none beats -1.
    for (int i = L - 1; i >= 0; --i) {
        if (v[i] > p.a2 && v[i] != p.a1) {
            p.a2 = v[i];
            p.f2 = i * binWidth;
        }
    }
    if (p.a2 == -1)
        p.a2 = 0;

    // M is removed from the sum so that the noise is the mean of the other bins: levels 10, 2, 4
    // give (16 - 10) / 2 = 3.
    double M = p.a1 > p.a2 ? p.a1 : p.a2;
    // A single bin has no noise around it; the divisor stays at least 1.
    p.noiseLevel = L > 1 ? (S - M) / (L - 1) : (L == 1 ? S - M : 0.0);

    // The same downward scan without exclusion: the highest bin holding the overall maximum, or f0
    // = 0 when no level exceeds -1.
    p.a0 = -1;
    p.f0 = 0;
    for (int i = L - 1; i >= 0; --i) {
        if (v[i] > p.a0) {
            p.a0 = v[i];
            p.f0 = i * binWidth;
        }
    }

    // The key depends only on the two peak frequencies, not on their levels.
    p.keyText = DecideKey(p.f1, p.f2);
    series.Text = SummaryLine(p.keyText, p.a1, p.f1, p.a2, p.f2);
}

void ComputeSpectrum(int fftSize)
{
    AnalysisState& st = Analysis();
    // Appends to SpectrumLevels.Y, which this call does not clear.
    ComputeSpectrum(st.FrameSamples.Y, fftSize, st.WindowKind, st.FftNoise, st.SpectrumLevels.Y);
}

void EvaluateSpectrum(double binWidth, bool cutMinusAmp)
{
    AnalysisState& st = Analysis();
    // Seeded from the state, so values the scans leave untouched, such as f1 and f2 when no bin
    // qualifies, carry over from the previous evaluation.
    SpectrumPeaks p{st.a0, st.f0, st.a1, st.f1, st.a2, st.f2, st.NoiseLevel, st.KeyText};
    EvaluateSpectrum(st.SpectrumLevels.Y, binWidth, cutMinusAmp, st.SpectrumSeries, p);
    st.a0 = p.a0;
    st.f0 = p.f0;
    st.a1 = p.a1;
    st.f1 = p.f1;
    st.a2 = p.a2;
    st.f2 = p.f2;
    st.NoiseLevel = p.noiseLevel;
    st.KeyText = p.keyText;
}
