#pragma once
// Windowed FFT level spectrum and its evaluation (strongest bins, noise level, fundamental).
#include "number_format.h"
#include "series.h"
#include "window.h"

#include <vector>

// n := 2 * (smallest power of two that is >= n div 2, and >= 1).
int RoundTransformLength(int n);

// Smallest power of two not below fftSize, but never above the largest power of two that
// fits in `samples`. Requests below 3 are treated as 3: a length of 2 would leave a single
// bin, with no other bin to measure the noise on, and 1 would not be a transform at all.
int ChooseTransformLength(std::size_t samples, int fftSize);

// In-place radix-2 transform of the first n elements (n rounded and handed back), after
// multiplying by the window. direction 1 gives X_k = sum x_j e^{-2 pi i jk/n}, unscaled.
// Twiddles advance by rotation and the window is evaluated per call: this is the plain form
// that hex-dump analysis uses and that the fast spectrum is checked against. Arrays shorter
// than the rounded n are first extended with zeros.
void WindowedFft(std::vector<double>& re, std::vector<double>& im, int& n, int windowKind, int direction);

// Levels in dB of bins 0..N/2-1 of the first N samples of `frame`, appended to `levels`:
// 20*log10(|X_k|/N + 1e-6) - fftNoise, N = ChooseTransformLength(frame.size(), fftSize).
// Appends nothing for an empty frame. Uses the cached real-input transform of fft.h; the
// levels equal those of ComputeSpectrumLiteral up to rounding.
void ComputeSpectrum(const std::vector<double>& frame, int fftSize, int windowKind, int fftNoise,
                     std::vector<double>& levels);

// The same levels through WindowedFft, with fresh working arrays per call.
void ComputeSpectrumLiteral(const std::vector<double>& frame, int fftSize, int windowKind, int fftNoise,
                            std::vector<double>& levels);

// What EvaluateSpectrum reads and writes besides the series. f1 and f2 keep their values when
// no bin qualifies, so the caller keeps one of these across evaluations.
struct SpectrumPeaks {
    double a0 = 0, f0 = 0, a1 = 0, f1 = 0, a2 = 0, f2 = 0;
    double noiseLevel = 0;
    std::string keyText;
};

// Fills X/Y of `series` (appended; caller empties first), the peaks, the noise level, the
// fundamental, then the DTMF key and the summary line in series.Text. The noise level is
// (S - M) / (L - 1); with a single bin the divisor is 1, with no bins the level is 0.
void EvaluateSpectrum(const std::vector<double>& levels, double binWidth, bool cutMinusAmp, TXYSeries& series,
                      SpectrumPeaks& peaks, const NumberSeparators& sep = {});
