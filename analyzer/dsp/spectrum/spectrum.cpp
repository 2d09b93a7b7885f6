#include "spectrum.h"

#include "dtmf_keys.h"
#include "fft.h"
#include "fft_vector.h"
#include "window.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

int RoundTransformLength(int n)
{
    int half = n / 2;
    int p = 1;
    while (p < half && p < (1 << 29)) // no int overflow for absurd lengths
        p *= 2;
    return 2 * p;
}

int ChooseTransformLength(std::size_t samples, int fftSize)
{
    if (fftSize < 3)
        fftSize = 3;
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
    n = RoundTransformLength(n);
    if (re.size() < std::size_t(n))
        re.resize(n, 0.0);
    if (im.size() < std::size_t(n))
        im.resize(n, 0.0);
    for (int j = 0; j < n; ++j) {
        double w = WindowValue(windowKind, j, n);
        re[j] *= w;
        im[j] *= w;
    }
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

void ComputeSpectrumLiteral(const std::vector<double>& frame, int fftSize, int windowKind, int fftNoise,
                            std::vector<double>& levels)
{
    if (frame.empty())
        return;
    int N = ChooseTransformLength(frame.size(), fftSize);
    int rounded = RoundTransformLength(N);
    std::vector<double> re(rounded, 0.0), im(rounded, 0.0);
    for (int j = 0; j < N && j < int(frame.size()); ++j)
        re[j] = frame[j];
    WindowedFft(re, im, N, windowKind, 1);
    for (int k = 0; k < N / 2; ++k) {
        double magnitude = std::sqrt(re[k] * re[k] + im[k] * im[k]);
        levels.push_back(20.0 * std::log10(magnitude / N + 0.000001) - fftNoise);
    }
}

namespace {
// out[k] := 20*log10(out[k]/N + 1e-6) - fftNoise, four bins at a time. The logarithm is the
// one of fft_vector.h, which agrees with std::log10 to far below 1e-9 dB; lanes it does not
// take (NaN, infinity) go through std::log10.
DTMF_VECTOR_CLONES void MagnitudesToDb(double* out, int count, int N, int fftNoise)
{
    using fftvec::V4;
    const double inverseN = 1.0 / N; // a power of two: exact
    constexpr double DbPerNeper = 20.0 / 2.302585092994045684;
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        const V4 a = fftvec::Load(out + k) * inverseN + 0.000001;
        const fftvec::V4i ok = a < 1e300;
        if ((ok[0] & ok[1] & ok[2] & ok[3]) == 0) {
            for (int j = k; j < k + 4; ++j)
                out[j] = 20.0 * std::log10(out[j] / N + 0.000001) - fftNoise;
            continue;
        }
        fftvec::Store(out + k, fftvec::Log(a) * DbPerNeper - double(fftNoise));
    }
    for (; k < count; ++k)
        out[k] = 20.0 * std::log10(out[k] / N + 0.000001) - fftNoise;
}
} // namespace

void ComputeSpectrum(const std::vector<double>& frame, int fftSize, int windowKind, int fftNoise,
                     std::vector<double>& levels)
{
    if (frame.empty())
        return;
    const int N = ChooseTransformLength(frame.size(), fftSize);
    if (N < 2) { // a single sample, padded to a length of 2 by WindowedFft
        ComputeSpectrumLiteral(frame, fftSize, windowKind, fftNoise, levels);
        return;
    }
    if (windowKind < WindowKindFirst || windowKind > WindowKindRectangular)
        windowKind = WindowKindRectangular;
    const std::size_t first = levels.size();
    levels.resize(first + N / 2);
    double* out = levels.data() + first;
    ThreadRealSpectrum().magnitudes(frame.data(), N, windowKind, out);
    MagnitudesToDb(out, N / 2, N, fftNoise);
}

namespace {
using fftvec::Load;
using fftvec::Store;
using fftvec::V4;
using fftvec::V4i;

constexpr double kInf = std::numeric_limits<double>::infinity();

// What one pass over the levels finds besides the series.
struct LevelScan {
    double sum = 0;     // noise sum S
    double max = -kInf; // largest level; NaN never counts
    int firstMax = -1;  // lowest and highest bin holding it
    int lastMax = -1;
    bool hasMinusOne = false; // a level of exactly -1, where the peak rules reset
};

// Fills X and Y and finds the sum and the maximum, four bins at a time. The lanes keep four
// partial sums, so S may differ from a plain running sum in its last bits.
DTMF_VECTOR_CLONES LevelScan ScanLevels(const double* v, int L, double binWidth, bool cut, double* X,
                                        double* Y)
{
    const V4 zero{0, 0, 0, 0}, minusOne{-1, -1, -1, -1};
    V4 sum = zero, mx{-kInf, -kInf, -kInf, -kInf}, first{-1, -1, -1, -1}, last = first;
    V4 index{0, 1, 2, 3};
    V4i hit{0, 0, 0, 0};
    int i = 0;
    for (; i + 4 <= L; i += 4, index += 4) {
        const V4 x = Load(v + i);
        Store(X + i, index * binWidth);
        const V4 y = cut ? (x < zero ? zero : x) : x;
        Store(Y + i, y);
        sum += y;
        const V4i gt = x > mx, ge = x >= mx;
        mx = gt ? x : mx;
        first = gt ? index : first;
        last = ge ? index : last;
        hit |= x == minusOne;
    }
    LevelScan scan;
    scan.sum = (sum[0] + sum[1]) + (sum[2] + sum[3]);
    for (int lane = 0; lane < 4; ++lane) {
        scan.hasMinusOne = scan.hasMinusOne || hit[lane] != 0;
        if (!(mx[lane] >= scan.max))
            continue;
        if (mx[lane] > scan.max) {
            scan.max = mx[lane];
            scan.firstMax = int(first[lane]);
            scan.lastMax = int(last[lane]);
        } else {
            scan.firstMax = std::min(scan.firstMax, int(first[lane]));
            scan.lastMax = std::max(scan.lastMax, int(last[lane]));
        }
    }
    for (; i < L; ++i) {
        X[i] = i * binWidth;
        Y[i] = cut && v[i] < 0 ? 0.0 : v[i];
        scan.sum += Y[i];
        scan.hasMinusOne = scan.hasMinusOne || v[i] == -1;
        if (v[i] > scan.max) {
            scan.max = v[i];
            scan.firstMax = scan.lastMax = i;
        } else if (v[i] == scan.max) {
            scan.lastMax = i;
        }
    }
    return scan;
}

// The largest level other than `a1`, and the highest bin holding it (-1 if none).
DTMF_VECTOR_CLONES std::pair<double, int> ScanSecond(const double* v, int L, double a1)
{
    const V4 skip{a1, a1, a1, a1};
    V4 mx{-kInf, -kInf, -kInf, -kInf}, last{-1, -1, -1, -1}, index{0, 1, 2, 3};
    int i = 0;
    for (; i + 4 <= L; i += 4, index += 4) {
        const V4 x = Load(v + i);
        const V4i other = x != skip;
        const V4i gt = (x > mx) & other, ge = (x >= mx) & other;
        mx = gt ? x : mx;
        last = ge ? index : last;
    }
    double best = -kInf;
    int at = -1;
    for (int lane = 0; lane < 4; ++lane) {
        if (mx[lane] > best || (mx[lane] == best && last[lane] > at)) {
            best = mx[lane];
            at = int(last[lane]);
        }
    }
    for (; i < L; ++i) {
        if (v[i] != a1 && v[i] >= best) {
            best = v[i];
            at = i;
        }
    }
    return {best, at};
}
} // namespace

void EvaluateSpectrum(const std::vector<double>& levels, double binWidth, bool cutMinusAmp, TXYSeries& series,
                      SpectrumPeaks& p, const NumberSeparators& sep)
{
    const int L = int(levels.size());
    const double* v = levels.data();
    const std::size_t first = series.X.size();
    series.X.resize(first + L);
    series.Y.resize(first + L);

    // Series and noise sum; the cut hides negative levels from both, not from the peaks.
    const LevelScan scan =
        ScanLevels(v, L, binWidth, cutMinusAmp, series.X.data() + first, series.Y.data() + first);
    const double S = scan.sum;

    if (!scan.hasMinusOne) {
        // Without a level of exactly -1 the scans below reduce to maxima: a1 is the largest
        // level above -1000 at its lowest bin, a0 the largest above -1 at its highest bin.
        p.a1 = -1000;
        if (scan.max > p.a1) {
            p.a1 = scan.max;
            p.f1 = scan.firstMax * binWidth;
        }
        p.a0 = -1;
        p.f0 = 0;
        if (scan.max > p.a0) {
            p.a0 = scan.max;
            p.f0 = scan.lastMax * binWidth;
        }
        // a2 starts at -1 and drops to 0 unless the top bin beats -1 (and is not a1); then
        // the largest other level at its highest bin replaces it if larger.
        const auto [second, at] = ScanSecond(v, L, p.a1);
        const double top = L > 0 ? v[L - 1] : -kInf;
        p.a2 = top > -1 && top != p.a1 ? -1 : 0;
        if (at >= 0 && second > p.a2) {
            p.a2 = second;
            p.f2 = at * binWidth;
        }
    } else {
        // Strongest bin, scanned upwards: of equal levels the lowest frequency wins.
        p.a1 = -1000;
        for (int i = 0; i < L; ++i) {
            if (v[i] > p.a1) {
                p.a1 = v[i];
                p.f1 = i * binWidth;
            }
            // Checked on every bin: once a1 has been reset to 0 only positive levels replace it.
            if (p.a1 == -1)
                p.a1 = 0;
        }

        // Second strongest bin and fundamental, scanned downwards: of equal levels the highest
        // frequency wins. A bin equal to a1 never counts as second, its neighbours do.
        p.a2 = -1;
        p.a0 = -1;
        p.f0 = 0;
        for (int i = L - 1; i >= 0; --i) {
            if (v[i] > p.a2 && v[i] != p.a1) {
                p.a2 = v[i];
                p.f2 = i * binWidth;
            }
            if (p.a2 == -1)
                p.a2 = 0;
            if (v[i] > p.a0) {
                p.a0 = v[i];
                p.f0 = i * binWidth;
            }
        }
    }

    if (L == 0) { // nothing analysed: no peak, no noise; f1 and f2 stay
        p.a1 = 0;
        p.a2 = 0;
    }
    const double M = p.a1 > p.a2 ? p.a1 : p.a2;
    // With one bin there is nothing beside the peak: the divisor stays 1 instead of 0.
    p.noiseLevel = L >= 1 ? (S - M) / std::max(L - 1, 1) : 0.0;

    p.keyText = DecideKey(p.f1, p.f2);
    series.Text.clear();
    AppendSummaryLine(series.Text, p.keyText, p.a1, p.f1, p.a2, p.f2, sep);
}
