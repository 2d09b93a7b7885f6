#include "block_decoder.h"

#include "analysis_state.h"
#include "capture_format.h"
#include "dtmf_keys.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

BlockAnalyser::BlockAnalyser(const BlockSettings& settings, bool reference)
    : settings_(settings), reference_(reference)
{
    n_ = ChooseTransformLength(CaptureBlockSize, settings_.fftSize);
    binWidth_ = double(CaptureSampleRate) / n_; // rate / (2 L) with L = n / 2, as the pipeline computes it
    if (settings_.windowKind < WindowKindFirst || settings_.windowKind > WindowKindRectangular)
        settings_.windowKind = WindowKindRectangular;
    samples_.resize(std::size_t(n_));
    magnitudes_.resize(std::size_t(n_ / 2));
    double m = (std::pow(10.0, (-1.0 + settings_.fftNoise) / 20.0) - 0.000001) * n_;
    if (m > 0) {
        minusOneLo_ = m * (1 - 1e-7);
        minusOneHi_ = m * (1 + 1e-7);
    }
}

double BlockAnalyser::levelOf(double magnitude) const
{
    return 20.0 * std::log10(magnitude / n_ + 0.000001) - settings_.fftNoise;
}

BlockPeaks BlockAnalyser::analyse(const std::uint8_t* block, std::size_t count)
{
    if (!reference_ && count == std::size_t(CaptureBlockSize)) {
        if (std::optional<BlockPeaks> p = analyseFast(block)) {
            ++fastBlocks_;
            return *p;
        }
    }
    ++referenceBlocks_;
    return analyseReference(block, count);
}

BlockPeaks BlockAnalyser::analyseReference(const std::uint8_t* block, std::size_t count)
{
    BlockPeaks out;
    if (count < 2)
        return out;
    frame_.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        frame_[i] = double(int(block[i]) - 128);
    levels_.clear();
    series_.X.clear();
    series_.Y.clear();
    ComputeSpectrum(frame_, settings_.fftSize, settings_.windowKind, settings_.fftNoise, levels_);
    if (levels_.empty())
        return out;
    double binWidth = (1.0 * CaptureSampleRate) / (2.0 * double(levels_.size()));
    // Frequencies are never negative: -1 marks the ones the evaluation left as they were.
    SpectrumPeaks p;
    p.f1 = -1;
    p.f2 = -1;
    EvaluateSpectrum(levels_, binWidth, settings_.cutMinusAmp, series_, p);
    out.a1 = p.a1;
    out.a2 = p.a2;
    out.hasF1 = p.f1 >= 0;
    out.hasF2 = p.f2 >= 0;
    out.f1 = p.f1;
    out.f2 = p.f2;
    return out;
}

namespace {
// Scans over the magnitudes of a block, two bins at a time where SSE2 is there (every x86-64).
// The magnitudes are finite and not negative.

// The largest of p[0..n).
double MaxOf(const double* p, int n)
{
    int k = 0;
    double m = 0;
#if defined(__SSE2__)
    __m128d a = _mm_setzero_pd(), b = _mm_setzero_pd();
    for (; k + 4 <= n; k += 4) {
        a = _mm_max_pd(a, _mm_loadu_pd(p + k));
        b = _mm_max_pd(b, _mm_loadu_pd(p + k + 2));
    }
    a = _mm_max_pd(a, b);
    m = std::max(_mm_cvtsd_f64(a), _mm_cvtsd_f64(_mm_unpackhi_pd(a, a)));
#endif
    for (; k < n; ++k)
        m = std::max(m, p[k]);
    return m;
}

// The largest of p[0..n) below `limit`, or -1 when there is none.
double MaxBelow(const double* p, int n, double limit)
{
    int k = 0;
    double m = -1;
#if defined(__SSE2__)
    const __m128d lim = _mm_set1_pd(limit), none = _mm_set1_pd(-1.0);
    __m128d a = none;
    for (; k + 2 <= n; k += 2) {
        __m128d v = _mm_loadu_pd(p + k);
        __m128d below = _mm_cmplt_pd(v, lim);
        a = _mm_max_pd(a, _mm_or_pd(_mm_and_pd(below, v), _mm_andnot_pd(below, none)));
    }
    m = std::max(_mm_cvtsd_f64(a), _mm_cvtsd_f64(_mm_unpackhi_pd(a, a)));
#endif
    for (; k < n; ++k)
        m = std::max(m, p[k] < limit ? p[k] : -1.0);
    return m;
}

struct NearCounts {
    long long atMax = 0;    // bins >= near1
    long long atSecond = 0; // bins in [near2, m1)
    long long atLimit = 0;  // bins in [lo, hi]
};

NearCounts CountNear(const double* p, int n, double near1, double m1, double near2, double lo, double hi)
{
    NearCounts c;
    int k = 0;
#if defined(__SSE2__)
    const __m128d n1 = _mm_set1_pd(near1), mx = _mm_set1_pd(m1), n2 = _mm_set1_pd(near2);
    const __m128d vlo = _mm_set1_pd(lo), vhi = _mm_set1_pd(hi);
    // A true comparison is all ones, -1 as an integer: subtracting counts it.
    __m128i c1 = _mm_setzero_si128(), c2 = c1, c3 = c1;
    for (; k + 2 <= n; k += 2) {
        __m128d v = _mm_loadu_pd(p + k);
        c1 = _mm_sub_epi64(c1, _mm_castpd_si128(_mm_cmpge_pd(v, n1)));
        c2 = _mm_sub_epi64(c2, _mm_castpd_si128(_mm_and_pd(_mm_cmpge_pd(v, n2), _mm_cmplt_pd(v, mx))));
        c3 = _mm_sub_epi64(c3, _mm_castpd_si128(_mm_and_pd(_mm_cmpge_pd(v, vlo), _mm_cmple_pd(v, vhi))));
    }
    long long lanes[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), c1);
    c.atMax = lanes[0] + lanes[1];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), c2);
    c.atSecond = lanes[0] + lanes[1];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), c3);
    c.atLimit = lanes[0] + lanes[1];
#endif
    for (; k < n; ++k) {
        c.atMax += p[k] >= near1;
        c.atSecond += p[k] >= near2 && p[k] < m1;
        c.atLimit += p[k] >= lo && p[k] <= hi;
    }
    return c;
}
} // namespace

std::optional<BlockPeaks> BlockAnalyser::analyseFast(const std::uint8_t* block)
{
    for (int j = 0; j < n_; ++j)
        samples_[std::size_t(j)] = double(int(block[j]) - 128);
    spectrum_.magnitudes(samples_.data(), n_, settings_.windowKind, magnitudes_.data());
    const double* p = magnitudes_.data();
    const int L = n_ / 2;

    // Strongest bin: the lowest of equal maxima.
    const double m1 = MaxOf(p, L);
    int i1 = 0;
    while (p[i1] != m1)
        ++i1;
    const double a1 = levelOf(m1);
    if (!(a1 > -1000))
        return std::nullopt; // unusual offsets: the reference handles the special cases

    // Second strongest, scanned from the top bin down, highest of equal values, never a bin
    // at the level of a1. The top bin decides the limit: if it does not take the place itself
    // (above -1 dB), the place is reset to 0 dB at once and only positive levels can take it.
    const double top = levelOf(p[L - 1]);
    if (std::fabs(top + 1) < 1e-9)
        return std::nullopt;
    const bool topTakes = top > -1 && p[L - 1] < m1;
    const double m2 = MaxBelow(p, topTakes ? L : L - 1, m1);
    const double a2 = m2 >= 0 ? levelOf(m2) : -1000;
    if (!topTakes && std::fabs(a2) < 1e-9)
        return std::nullopt;
    const bool second = m2 >= 0 && (topTakes || a2 > 0);

    // Near ties could order differently once rounded to dB, and a level of exactly -1 dB
    // resets a running maximum: such blocks take the library's way. Exact ties at the maximum
    // are safe only when it is 0 (digital silence, exact everywhere).
    const double near1 = m1 > 0 ? m1 * (1 - 1e-9) : 1.0;
    const double near2 = second ? m2 * (1 - 1e-9) : m1 + 1.0;
    const NearCounts near = CountNear(p, L, near1, m1, near2, minusOneLo_, minusOneHi_);
    if ((m1 > 0 && near.atMax != 1) || (second && near.atSecond != 1) || near.atLimit != 0)
        return std::nullopt;
    // Without ties the second bin is the only one holding m2.
    int i2 = 0;
    if (second)
        while (p[i2] != m2)
            ++i2;

    BlockPeaks out;
    out.hasF1 = true;
    out.a1 = a1;
    out.f1 = i1 * binWidth_;
    if (second) {
        out.hasF2 = true;
        out.a2 = a2;
        out.f2 = i2 * binWidth_;
    }
    return out;
}

const std::string& KeyTracker::apply(const BlockPeaks& p)
{
    a1_ = p.a1;
    a2_ = p.a2;
    if (p.hasF1)
        f1_ = p.f1;
    if (p.hasF2)
        f2_ = p.f2;
    key_ = DecideKey(f1_, f2_);
    return key_;
}

// --- BlockCutter --------------------------------------------------------------------------

BlockCutter::BlockCutter(int blockSize, int hop) : blockSize_(blockSize), hop_(std::clamp(hop, 1, blockSize))
{
}

void BlockCutter::count()
{
    std::size_t avail = buffer_.size() - first_;
    ready_ = avail < std::size_t(blockSize_) ? 0 : (avail - std::size_t(blockSize_)) / std::size_t(hop_) + 1;
    if (ready_ > 0)
        coveredUntil_ = std::max(coveredUntil_, start(ready_ - 1) + blockSize_);
}

void BlockCutter::append(const std::uint8_t* data, std::size_t n)
{
    if (finished_)
        return;
    total_ += (long long)n;
    buffer_.insert(buffer_.end(), data, data + n);
    count();
}

void BlockCutter::finish()
{
    if (finished_)
        return;
    finished_ = true;
    // The next block start after the ready ones; pad it to a whole block if it holds samples
    // that no block covered.
    long long next = start(ready_);
    if (total_ > coveredUntil_ && next < total_) {
        std::size_t need = first_ + ready_ * std::size_t(hop_) + std::size_t(blockSize_);
        buffer_.resize(need, 128);
        count();
    }
}

BlockBatch BlockCutter::take()
{
    BlockBatch batch;
    batch.first = first_;
    batch.count = ready_;
    batch.firstStart = firstStart_;
    batch.hop = hop_;
    // The ready blocks end no later than the buffer, and the next block starts at `keep`.
    const std::size_t keep = std::min(first_ + ready_ * std::size_t(hop_), buffer_.size());
    std::vector<std::uint8_t> rest(finished_ ? buffer_.end() : buffer_.begin() + std::ptrdiff_t(keep),
                                   buffer_.end());
    batch.data = std::move(buffer_);
    buffer_ = std::move(rest);
    first_ = 0;
    firstStart_ += (long long)ready_ * hop_;
    ready_ = 0;
    return batch;
}

// --- PressGrouper -------------------------------------------------------------------------

std::optional<KeyPress> PressGrouper::feed(const std::string& key, long long startSample)
{
    if (key.empty()) {
        runKey_.clear();
        runLength_ = 0;
        return std::nullopt;
    }
    if (key != runKey_) {
        runKey_ = key;
        runStart_ = startSample;
        runLength_ = 0;
    }
    ++runLength_;
    if (runLength_ == minRun_)
        return KeyPress{runKey_, runStart_, runLength_};
    return std::nullopt;
}
