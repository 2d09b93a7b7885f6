// The filter bank: Goertzel recurrences of all probes side by side, sub-block by sub-block.
#include "dtmf_receiver.h"
#include "dtmf_receiver_limits.h"
#include "dtmf_keys.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

using namespace dtmf_receiver_limits;

namespace {
// The Goertzel recurrences of all probes side by side, s = x + 2 cos w s1 - s2, W probes to a
// vector V, for B sub-blocks of `length` samples at once: each recurrence waits for its last
// result, and running several sub-blocks side by side keeps the processor busy meanwhile.
template <typename V, int W, int B>
inline __attribute__((always_inline)) void Recur(const float* coef, const float* x, int length, float* s1out,
                                                 float* s2out)
{
    constexpr int G = DtmfProbeCount / W;
    V c[G], s1[B][G], s2[B][G];
#pragma GCC unroll 8
    for (int j = 0; j < G; ++j) {
        __builtin_memcpy(&c[j], coef + W * j, sizeof(V));
#pragma GCC unroll 4
        for (int b = 0; b < B; ++b) {
            s1[b][j] = V{};
            s2[b][j] = V{};
        }
    }
    // Two samples a turn, s1 and s2 trading places, everything unrolled: the recurrences stay
    // in registers and nothing is copied.
    auto step = [&](int n, V(&older)[B][G], V(&newer)[B][G]) __attribute__((always_inline))
    {
#pragma GCC unroll 4
        for (int b = 0; b < B; ++b) {
            const float v = x[b * length + n];
#pragma GCC unroll 8
            for (int j = 0; j < G; ++j)
                older[b][j] = c[j] * newer[b][j] + (v - older[b][j]);
        }
    };
    int n = 0;
    for (; n + 2 <= length; n += 2) {
        step(n, s2, s1);
        step(n + 1, s1, s2);
    }
    if (n < length) {
        step(n, s2, s1);
        __builtin_memcpy(s1out, s2, sizeof s2);
        __builtin_memcpy(s2out, s1, sizeof s1);
        return;
    }
    __builtin_memcpy(s1out, s1, sizeof s1);
    __builtin_memcpy(s2out, s2, sizeof s2);
}

// Sum and sum of squares of `length` samples, eight lanes at a time.
template <typename V>
inline __attribute__((always_inline)) void Sums(const float* x, int length, float& sum, float& energy)
{
    constexpr int W = int(sizeof(V) / sizeof(float));
    V s{}, e{};
    int n = 0;
    for (; n + W <= length; n += W) {
        V v;
        __builtin_memcpy(&v, x + n, sizeof v);
        s += v;
        e += v * v;
    }
    float ss = 0, ee = 0;
    for (int k = 0; k < W; ++k) {
        ss += s[k];
        ee += e[k];
    }
    for (; n < length; ++n) {
        ss += x[n];
        ee += x[n] * x[n];
    }
    sum = ss;
    energy = ee;
}

using V4 = float __attribute__((vector_size(16)));
using V8 = float __attribute__((vector_size(32)));
using V16 = float __attribute__((vector_size(64)));

// `count` sub-blocks: the probes' s1 and s2 (DtmfProbeCount each per sub-block), sums and energies.
// Up to `Side` sub-blocks run side by side, as many as the vector registers hold.
template <typename V, int W, int Side>
inline __attribute__((always_inline)) void RecurBlocks(const float* coef, const float* x, int length,
                                                       int count, float* s1, float* s2, float* sum,
                                                       float* energy)
{
    int b = 0;
    if constexpr (Side >= 4)
        for (; b + 4 <= count; b += 4)
            Recur<V, W, 4>(coef, x + b * length, length, s1 + b * DtmfProbeCount, s2 + b * DtmfProbeCount);
    for (; b + 2 <= count; b += 2)
        Recur<V, W, 2>(coef, x + b * length, length, s1 + b * DtmfProbeCount, s2 + b * DtmfProbeCount);
    if (b < count)
        Recur<V, W, 1>(coef, x + b * length, length, s1 + b * DtmfProbeCount, s2 + b * DtmfProbeCount);
    for (b = 0; b < count; ++b)
        Sums<V>(x + b * length, length, sum[b], energy[b]);
}

void RecurPortable(const float* coef, const float* x, int length, int count, float* s1, float* s2, float* sum,
                   float* energy)
{
    RecurBlocks<V4, 4, 2>(coef, x, length, count, s1, s2, sum, energy);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Where the processor has them, 256-bit vectors and fused multiply-add: twice the speed.
__attribute__((target("avx2,fma"))) void RecurAvx2(const float* coef, const float* x, int length, int count,
                                                   float* s1, float* s2, float* sum, float* energy)
{
    RecurBlocks<V8, 8, 2>(coef, x, length, count, s1, s2, sum, energy);
}

// With AVX-512, all probes of a sub-block in two registers, four sub-blocks side by side.
__attribute__((target("avx512f,avx512vl,fma"))) void RecurAvx512(const float* coef, const float* x,
                                                                 int length, int count, float* s1, float* s2,
                                                                 float* sum, float* energy)
{
    RecurBlocks<V16, 16, 4>(coef, x, length, count, s1, s2, sum, energy);
}

using RecurFunction = void (*)(const float*, const float*, int, int, float*, float*, float*, float*);
RecurFunction ChooseRecur()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"))
        return RecurAvx512;
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? RecurAvx2 : RecurPortable;
}
const RecurFunction RecurBest = ChooseRecur();
#else
constexpr auto RecurBest = RecurPortable;
#endif
} // namespace

DtmfFilterBank::DtmfFilterBank(double sampleRate) : rate_(sampleRate)
{
    if (!(sampleRate >= MinSampleRate))
        throw std::invalid_argument("DTMF receiver: a sample rate of " + std::to_string(sampleRate) +
                                    " Hz is below 8000 Hz");
    length_ = std::max(1, int(std::lround(rate_ * SubBlockSeconds)));
    for (int t = 0; t < 8; ++t) {
        const double f = t < 4 ? DtmfRowTonesHz[std::size_t(t)] : DtmfColumnTonesHz[std::size_t(t - 4)];
        for (int h = 1; h <= 3; ++h) {
            const double hz = f * h;
            hz_[std::size_t((h - 1) * 8 + t)] = h == 1 || hz < HarmonicLimitOfRate * rate_ ? hz : 0;
        }
        hz_[std::size_t(24 + t)] = f / 2;
    }
    for (std::size_t p = 0; p < hz_.size(); ++p) {
        const double w = 2 * std::numbers::pi * hz_[p] / rate_;
        coef_[p] = float(2 * std::cos(w));
        cos_[p] = float(std::cos(w));
        sin_[p] = float(std::sin(w));
        finishRe_[p] = float(std::cos(w * (length_ - 1)));
        finishIm_[p] = float(-std::sin(w * (length_ - 1)));
    }
}

void DtmfFilterBank::analyse(const float* samples, std::size_t count, DtmfSubBlock* out) const
{
    const int L = length_;
    constexpr std::size_t Batch = 16;
    float s1[Batch][DtmfProbeCount], s2[Batch][DtmfProbeCount], sum[Batch], energy[Batch];
    for (std::size_t first = 0; first < count; first += Batch) {
        const std::size_t n = std::min(Batch, count - first);
        RecurBest(coef_.data(), samples + first * std::size_t(L), L, int(n), s1[0], s2[0], sum, energy);
        for (std::size_t b = 0; b < n; ++b) {
            DtmfSubBlock& o = out[first + b];
            for (std::size_t p = 0; p < std::size_t(DtmfProbeCount); ++p) {
                // y = s1 - e^{-iw} s2 = sum x[n] e^{iw(L-1-n)}; times e^{-iw(L-1)} gives the DFT.
                const float yr = s1[b][p] - cos_[p] * s2[b][p], yi = sin_[p] * s2[b][p];
                o.re[p] = yr * finishRe_[p] - yi * finishIm_[p];
                o.im[p] = yr * finishIm_[p] + yi * finishRe_[p];
            }
            o.sum = sum[b];
            o.energy = energy[b];
        }
    }
}
