/*
 * Finds the lowest and highest value over a range of a series. It either scans every sample or
 * reads an envelope of one min/max pair per block. BuildEnvelope fills the envelope block by
 * block, ExtendEnvelope widens it as points arrive, and EnvelopeMinMax combines both methods for
 * doubles and 16-bit samples.
 */
#include "minmax_envelope.h"

#include <algorithm>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void MinMaxOf(const double* y, std::size_t first, std::size_t last, double& lo, double& hi)
{
    lo = std::numeric_limits<double>::infinity();
    // Starting at +inf and -inf gives that pair back for an empty range.
    hi = -lo;
    std::size_t k = first;
#if defined(__SSE2__)
    // minpd/maxpd return their second operand when the first is NaN, which skips NaN here.
    __m128d vlo = _mm_set1_pd(lo), vhi = _mm_set1_pd(hi);
    __m128d vlo2 = vlo, vhi2 = vhi;
    // Two accumulator pairs take four samples per pass; the scalar loop below finishes the 0 to 3
    // left.
    for (; k + 4 <= last; k += 4) {
        const __m128d a = _mm_loadu_pd(y + k);
        const __m128d b = _mm_loadu_pd(y + k + 2);
        vlo = _mm_min_pd(a, vlo);
        vhi = _mm_max_pd(a, vhi);
        vlo2 = _mm_min_pd(b, vlo2);
        vhi2 = _mm_max_pd(b, vhi2);
    }
    vlo = _mm_min_pd(vlo, vlo2);
    vhi = _mm_max_pd(vhi, vhi2);
    double l[2], h[2];
    _mm_storeu_pd(l, vlo);
    _mm_storeu_pd(h, vhi);
    lo = std::min(l[0], l[1]);
    hi = std::max(h[0], h[1]);
#endif
    for (; k < last; ++k) {
        const double v = y[k];
        // Any comparison with NaN is false, so NaN never replaces lo or hi here either.
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
}

void ExtendEnvelope(MinMaxEnvelope& envelope, std::size_t index, double y)
{
    // With BlockShift 10, index 2500 falls in block 2.
    const std::size_t b = index >> envelope.BlockShift;
    if (b >= envelope.Lo.size()) {
        // New blocks start at +inf and -inf, so the first value sets both.
        envelope.Lo.resize(b + 1, std::numeric_limits<double>::infinity());
        envelope.Hi.resize(b + 1, -std::numeric_limits<double>::infinity());
    }
    envelope.Lo[b] = y < envelope.Lo[b] ? y : envelope.Lo[b];
    envelope.Hi[b] = y > envelope.Hi[b] ? y : envelope.Hi[b];
}

void MinMaxOf(const std::int16_t* y, std::size_t first, std::size_t last, double& lo, double& hi)
{
    // The high byte is monotonic in the sample: the extremes of the samples give its extremes.
    if (first >= last) {
        lo = std::numeric_limits<double>::infinity();
        hi = -lo;
        return;
    }
    std::int16_t l = y[first], h = y[first];
    for (std::size_t k = first + 1; k < last; ++k) {
        l = std::min(l, y[k]);
        h = std::max(h, y[k]);
    }
    // Converted once at the end: -300 gives -2, as s >> 8 rounds down.
    lo = HighByteOf(l);
    hi = HighByteOf(h);
}

namespace {
template <class Sample> void BuildEnvelopeOf(const Sample* y, std::size_t n, int blockShift, MinMaxEnvelope& out)
{
    out.BlockShift = blockShift;
    const std::size_t block = out.BlockSize();
    // Rounds up: 2500 samples in blocks of 1024 make 3, the last holding 452.
    const std::size_t blocks = (n + block - 1) / block;
    out.Lo.resize(blocks);
    out.Hi.resize(blocks);
    for (std::size_t b = 0; b < blocks; ++b)
        MinMaxOf(y, b * block, std::min(n, (b + 1) * block), out.Lo[b], out.Hi[b]);
}

template <class Sample>
void EnvelopeMinMaxOf(const Sample* y, const MinMaxEnvelope& envelope, std::size_t first, std::size_t last,
                      double& lo, double& hi)
{
    const std::size_t block = envelope.BlockSize();
    // Ranges shorter than two blocks, and a missing envelope, fall back to scanning every sample.
    if (envelope.Empty() || last - first < 2 * block) {
        MinMaxOf(y, first, last, lo, hi);
        return;
    }
    const int shift = envelope.BlockShift;
    // Shift 10, first 1000, last 5000: b0 is 1 and b1 is 4. Samples 1000 to 1023 and 4096 to 4999
    // are scanned, and blocks 1 to 3 are read. b1 stops where the envelope ends.
    const std::size_t b0 = (first + block - 1) >> shift;                // first whole block
    const std::size_t b1 = std::min(last >> shift, envelope.Lo.size()); // past the last whole one
    double l2, h2;
    MinMaxOf(y, first, b0 << shift, lo, hi);
    MinMaxOf(y, b1 << shift, last, l2, h2);
    lo = std::min(lo, l2);
    hi = std::max(hi, h2);
    for (std::size_t b = b0; b < b1; ++b) {
        lo = envelope.Lo[b] < lo ? envelope.Lo[b] : lo;
        hi = envelope.Hi[b] > hi ? envelope.Hi[b] : hi;
    }
}
} // namespace

void BuildEnvelope(const double* y, std::size_t n, int blockShift, MinMaxEnvelope& out)
{
    BuildEnvelopeOf(y, n, blockShift, out);
}

void BuildEnvelope(const std::int16_t* y, std::size_t n, int blockShift, MinMaxEnvelope& out)
{
    BuildEnvelopeOf(y, n, blockShift, out);
}

void EnvelopeMinMax(const double* y, const MinMaxEnvelope& envelope, std::size_t first, std::size_t last,
                    double& lo, double& hi)
{
    EnvelopeMinMaxOf(y, envelope, first, last, lo, hi);
}

void EnvelopeMinMax(const std::int16_t* y, const MinMaxEnvelope& envelope, std::size_t first, std::size_t last,
                    double& lo, double& hi)
{
    EnvelopeMinMaxOf(y, envelope, first, last, lo, hi);
}
