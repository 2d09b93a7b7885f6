#pragma once
// Noise random-bit generator, the arithmetic part.
//
// Every captured sample s (byte - 128, -128..127) gives one bit, its least significant bit, and
// feeds running sums over the block: S1 = sum s, S2 = sum s^2, S3 = sum s^3, S4 = sum s^4 and the
// circular lag sum SL = s1*s0 + s2*s1 + ... + s(n-1)*s(n-2) + s(n-1)*s0. All of them are sums of
// integers below 2^28 each, so they stay exact in double for blocks up to 10^6 samples.
//
// When a block is complete its statistics are described by seven texts: mean, biased variance,
// unbiased variance, skewness, excess kurtosis, serial-correlation criterion and a normality
// verdict. The central moments carry a 1e-9 term each, so a block of equal samples reads
// skewness 1 and kurtosis -2 instead of dividing 0 by 0.
//
// Values that a block cannot give are shown as "не определено" (NoiseUndefinedText):
//   - the unbiased variance of a one-sample block (n - 1 = 0);
//   - the criterion when every sample of the block is equal (its denominator is 0);
//   - the verdict when one of the quantities it compares is undefined (one-sample block).
// No division by zero or invalid operation ever leaves this code as an error.
#include "number_format.h"
#include "series.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Running sums of the noise block being gathered.
struct NoiseAccumulators {
    double sum = 0, sumSq = 0, cube = 0, sumCube = 0, sumQuad = 0, sumLag = 0, prev = 0, first = 0;
};

// The per-sample step: appends the bit of `s` to `bits` and adds `s` to the sums. A sample that
// opens a block (bits empty) starts from zeroed sums. Returns true when the block now holds
// `blockLength` bits or more; the lag sum is then already closed with last * first, and the
// caller completes the block. `blockLength` below 1 acts as 1.
inline bool HarvestNoiseBit(NoiseAccumulators& acc, TBSeries& bits, int s, std::size_t blockLength)
{
    if (bits.B.empty())
        acc = NoiseAccumulators{};
    bits.B.push_back(static_cast<std::uint8_t>(s & 1)); // two's complement: same bit as the byte
    const double v = s;
    acc.sum += v;
    acc.sumSq += double(s * s);
    acc.cube = double(s * s * s);
    acc.sumCube += acc.cube;
    acc.sumQuad += v * acc.cube;
    acc.sumLag += v * acc.prev;
    acc.prev = v;
    if (bits.B.size() == 1)
        acc.first = v;
    if (bits.B.size() >= blockLength) {
        acc.sumLag += v * acc.first;
        return true;
    }
    return false;
}

// The numbers behind the seven texts. NaN marks a value the block cannot give (see above).
struct NoiseMoments {
    double mean = 0;             // m1
    double biasedVariance = 0;   // D = m2 - m1^2
    double unbiasedVariance = 0; // n D / (n - 1)
    double skewness = 0;         // G1
    double kurtosis = 0;         // G2 (excess)
    double skewnessError = 0;    // SES
    double kurtosisError = 0;    // SEK
    double criterion = 0;        // serial correlation C
    enum class Verdict { Normal, Asymmetric, Undefined } verdict = Verdict::Undefined;
};

// Statistics of a block of n samples (n >= 1) from its five sums.
NoiseMoments ComputeNoiseMoments(std::size_t n, double sum, double sumSq, double sumCube, double sumQuad,
                                 double sumLag);

// The seven texts of NoiseStats for the given numbers; numbers as FormatN(x, 2) writes them.
TStat FormatNoiseStats(const NoiseMoments& m, const NumberSeparators& sep = {});

// Both of the above: the texts of a completed block.
TStat ComputeNoiseStats(std::size_t n, double sum, double sumSq, double sumCube, double sumQuad,
                        double sumLag, const NumberSeparators& sep = {});

// Shown in place of a number the block cannot give.
extern const char* const NoiseUndefinedText;
