/*
 * Implements FrameBatchTransform. The constructor precomputes a bit-reversal table, the twiddles
 * of each radix-4 stage and of the real split, and the scratch buffers. powers() then runs Pack,
 * the radix-4 stages, an optional radix-2 stage and Split in that order, all on the member scratch
 * re_/im_, so one object cannot serve two concurrent powers() calls. Values are stored as M
 * vectors of eight lanes, with value m of lane l at index m * 8 + l.
 */
#include "frame_batch_transform.h"

#include "fft_vector.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {
using fftvec::V8;
constexpr int L = FrameBatchTransform::Lanes;
constexpr double kTwoPi = 6.283185307179586476925286766559;

[[gnu::always_inline]] inline V8 Load(const float* p)
{
    return fftvec::Load<V8>(p);
}
using fftvec::Store;

// The frames' samples n and n+1, windowed, as one complex value per lane.
DTMF_VECTOR_CLONES void Pack(const float* const* frames, const float* window, int M, float* re, float* im)
{
    // Each frame must hold N = 2M samples, and the window must hold N values.
    const float* f0 = frames[0];
    const float* f1 = frames[1];
    const float* f2 = frames[2];
    const float* f3 = frames[3];
    const float* f4 = frames[4];
    const float* f5 = frames[5];
    const float* f6 = frames[6];
    const float* f7 = frames[7];
    // Even samples become the real parts and odd samples the imaginary parts, each scaled by its
    // own window value.
    for (int m = 0; m < M; ++m) {
        const int n = 2 * m;
        const V8 a{f0[n], f1[n], f2[n], f3[n], f4[n], f5[n], f6[n], f7[n]};
        const V8 b{f0[n + 1], f1[n + 1], f2[n + 1], f3[n + 1], f4[n + 1], f5[n + 1], f6[n + 1], f7[n + 1]};
        Store(re + m * L, a * window[n]);
        Store(im + m * L, b * window[n + 1]);
    }
}

// One radix-4 stage: each group of 4q values is split into the four interleaved transforms of
// length q, kept in bit-reversed order (quarters 0, 2, 1, 3 of the frequencies mod 4).
DTMF_VECTOR_CLONES void Radix4(float* re, float* im, int M, int q, const float* w1r, const float* w1i,
                         const float* w2r, const float* w2i, const float* w3r, const float* w3i)
{
    // q is a quarter of the current span, so the first stage (q = M/4) has one group and each
    // later stage has four times as many.
    for (int g = 0; g < M; g += 4 * q) {
        for (int j = 0; j < q; ++j) {
            float* r0 = re + (g + j) * L;
            float* i0 = im + (g + j) * L;
            float* r1 = r0 + q * L;
            float* i1 = i0 + q * L;
            float* r2 = r1 + q * L;
            float* i2 = i1 + q * L;
            float* r3 = r2 + q * L;
            float* i3 = i2 + q * L;
            const V8 a0r = Load(r0), a0i = Load(i0), a1r = Load(r1), a1i = Load(i1);
            const V8 a2r = Load(r2), a2i = Load(i2), a3r = Load(r3), a3i = Load(i3);
            const V8 t0r = a0r + a2r, t0i = a0i + a2i, t1r = a0r - a2r, t1i = a0i - a2i;
            const V8 t2r = a1r + a3r, t2i = a1i + a3i;
            // Multiplying by -i maps x + iy to y - ix, which gives these two lines.
            const V8 t3r = a1i - a3i, t3i = a3r - a1r; // -i (a1 - a3)
            const V8 y0r = t0r + t2r, y0i = t0i + t2i;
            const V8 y2r = t0r - t2r, y2i = t0i - t2i;
            const V8 y1r = t1r + t3r, y1i = t1i + t3i;
            const V8 y3r = t1r - t3r, y3i = t1i - t3i;
            Store(r0, y0r);
            Store(i0, y0i);
            // y2 W^2j to the second quarter, y1 W^j to the third, y3 W^3j to the fourth.
            Store(r1, y2r * w2r[j] - y2i * w2i[j]);
            Store(i1, y2i * w2r[j] + y2r * w2i[j]);
            Store(r2, y1r * w1r[j] - y1i * w1i[j]);
            Store(i2, y1i * w1r[j] + y1r * w1i[j]);
            Store(r3, y3r * w3r[j] - y3i * w3i[j]);
            Store(i3, y3i * w3r[j] + y3r * w3i[j]);
        }
    }
}

// The last stage when log2(M) is odd: pairs, no twiddles.
DTMF_VECTOR_CLONES void Radix2Last(float* re, float* im, int M)
{
    // At span 2 the twiddle is W^0 = 1, so each pair is just a sum and a difference.
    for (int g = 0; g < M; g += 2) {
        float* r = re + g * L;
        float* i = im + g * L;
        const V8 ar = Load(r), ai = Load(i), br = Load(r + L), bi = Load(i + L);
        Store(r, ar + br);
        Store(i, ai + bi);
        Store(r + L, ar - br);
        Store(i + L, ai - bi);
    }
}

// Z (bit-reversed) to the powers of the real transform. With E_k = (Z_k + conj Z_{M-k}) / 2 and
// O_k = (Z_k - conj Z_{M-k}) / 2i, X_k = E_k + W^k O_k, W = e^{-2 pi i/N}.
DTMF_VECTOR_CLONES void Split(const float* re, const float* im, const int* rev, int M, const float* cr,
                        const float* ci, float* out)
{
    {
        // Z_0 holds the sum of the even samples in its real part and of the odd samples in its
        // imaginary part. So X_0 = Re + Im and X_{N/2} = Re - Im, both real, and bin M is stored
        // at out + M * L.
        const V8 zr = Load(re), zi = Load(im); // Z_0, at position 0
        const V8 dc = zr + zi, nyquist = zr - zi;
        Store(out, dc * dc);
        Store(out + M * L, nyquist * nyquist);
    }
    for (int k = 1; k < M; ++k) {
        // rev turns a natural frequency index into its position in the bit-reversed scratch. Bin k
        // needs Z_k and its partner Z_{M-k}.
        const int a = rev[k] * L, b = rev[M - k] * L;
        const V8 zr = Load(re + a), zi = Load(im + a);
        // Negating the imaginary part gives conj Z_{M-k}.
        const V8 yr = Load(re + b), yi = -Load(im + b);
        const V8 er = 0.5f * (zr + yr), ei = 0.5f * (zi + yi);
        // Dividing u = Z_k - conj Z_{M-k} by 2i multiplies it by -i/2, giving real part Im u / 2
        // and imaginary part -Re u / 2.
        const V8 orr = 0.5f * (zi - yi), oi = -0.5f * (zr - yr);
        // O_k times W^k, with W^k = cr[k] + i ci[k].
        const V8 tr = orr * cr[k] - oi * ci[k], ti = oi * cr[k] + orr * ci[k];
        const V8 xr = er + tr, xi = ei + ti;
        Store(out + k * L, xr * xr + xi * xi);
    }
}
} // namespace

FrameBatchTransform::FrameBatchTransform(int N) : N_(N), M_(N / 2)
{
    // N & (N - 1) is zero only for powers of two.
    if (N < 16 || N > 65536 || (N & (N - 1)) != 0)
        throw std::invalid_argument("transform length must be a power of two from 16 to 65536");
    int bits = 0;
    // bits = log2(M). For example, N = 1024 gives M = 512 and 9 bits.
    while ((1 << bits) < M_)
        ++bits;
    reversed_.resize(std::size_t(M_));
    for (int m = 0; m < M_; ++m) {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if (m & (1 << b))
                r |= 1 << (bits - 1 - b);
        reversed_[std::size_t(m)] = r;
    }
    int span = M_;
    // For M = 512 the spans are 512, 128, 32 and 8, leaving span 2 and so a radix-2 stage. For M =
    // 256 the spans are 256, 64, 16 and 4, leaving span 1 and no radix-2 stage.
    for (; span >= 4; span /= 4) {
        Stage s;
        s.q = span / 4;
        for (auto* v : {&s.w1r, &s.w1i, &s.w2r, &s.w2i, &s.w3r, &s.w3i})
            v->resize(std::size_t(s.q));
        for (int j = 0; j < s.q; ++j) {
            // Forward twiddles e^{-2 pi i j/span} and their squares and cubes, computed in double
            // and then narrowed to float.
            const double a = kTwoPi * j / span;
            s.w1r[std::size_t(j)] = float(std::cos(a));
            s.w1i[std::size_t(j)] = float(-std::sin(a));
            s.w2r[std::size_t(j)] = float(std::cos(2 * a));
            s.w2i[std::size_t(j)] = float(-std::sin(2 * a));
            s.w3r[std::size_t(j)] = float(std::cos(3 * a));
            s.w3i[std::size_t(j)] = float(-std::sin(3 * a));
        }
        stages_.push_back(std::move(s));
    }
    radix2Last_ = span == 2;
    splitR_.resize(std::size_t(M_));
    splitI_.resize(std::size_t(M_));
    for (int k = 0; k < M_; ++k) {
        const double a = kTwoPi * k / N_;
        splitR_[std::size_t(k)] = float(std::cos(a));
        splitI_[std::size_t(k)] = float(-std::sin(a));
    }
    // Each buffer holds M values for each of the eight lanes.
    re_.resize(std::size_t(M_) * L);
    im_.resize(std::size_t(M_) * L);
}

void FrameBatchTransform::powers(const float* const frames[Lanes], const float* window, float* out)
{
    Pack(frames, window, M_, re_.data(), im_.data());
    for (const Stage& s : stages_)
        Radix4(re_.data(), im_.data(), M_, s.q, s.w1r.data(), s.w1i.data(), s.w2r.data(), s.w2i.data(),
               s.w3r.data(), s.w3i.data());
    if (radix2Last_)
        Radix2Last(re_.data(), im_.data(), M_);
    Split(re_.data(), im_.data(), reversed_.data(), M_, splitR_.data(), splitI_.data(), out);
}
