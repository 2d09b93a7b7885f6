#pragma once
// Four-lane double vectors (GCC/Clang vector extensions) for the hot loops of the spectrum.
// Functions using them are compiled twice, for AVX2 and for plain x86-64 (SSE2 halves), and
// the loader picks one; every lane does the same IEEE operations as scalar code would.
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The helpers are always inlined; no vector crosses a call, so the warning about the calling
// convention of 32-byte vectors without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#if defined(__x86_64__) && defined(__GNUC__)
#define DTMF_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define DTMF_VECTOR_CLONES
#endif

namespace fftvec {

using V4 = double __attribute__((vector_size(32)));
using V4i = long long __attribute__((vector_size(32)));
// Eight single-precision lanes: the spectrogram transforms eight frames at once.
using V8 = float __attribute__((vector_size(32)));

// One vector from (to) `sizeof(V) / sizeof(T)` values in memory, aligned or not.
template <class V = V4, class T> [[gnu::always_inline]] inline V Load(const T* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V, class T> [[gnu::always_inline]] inline void Store(T* p, const V& v)
{
    std::memcpy(p, &v, sizeof v);
}

[[gnu::always_inline]] inline V4 Reversed(const V4& v)
{
#if defined(__clang__)
    return __builtin_shufflevector(v, v, 3, 2, 1, 0);
#else
    return __builtin_shuffle(v, V4i{3, 2, 1, 0});
#endif
}

// Correctly rounded, like std::sqrt, lane by lane.
[[gnu::always_inline]] inline V4 Sqrt(const V4& v)
{
#if defined(__SSE2__)
    __m128d half[2];
    std::memcpy(half, &v, sizeof v);
    half[0] = _mm_sqrt_pd(half[0]);
    half[1] = _mm_sqrt_pd(half[1]);
    V4 r;
    std::memcpy(&r, half, sizeof r);
    return r;
#else
    return V4{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}

// Natural logarithm of positive, finite, normal lanes, within a few ulp of std::log: the
// argument is split into 2^e * m with m in [sqrt(1/2), sqrt(2)), and log m comes from the
// series of fdlibm's log in s = (m - 1) / (m + 1). Other lanes give garbage: callers check.
[[gnu::always_inline]] inline V4 Log(const V4& x)
{
    constexpr double Ln2Hi = 6.93147180369123816490e-01, Ln2Lo = 1.90821492927058770002e-10;
    constexpr double Lg1 = 6.666666666666735130e-01, Lg2 = 3.999999999940941908e-01,
                     Lg3 = 2.857142874366239149e-01, Lg4 = 2.222219843214978396e-01,
                     Lg5 = 1.818357216161805012e-01, Lg6 = 1.531383769920937332e-01,
                     Lg7 = 1.479819860511658591e-01;
    V4i bits;
    std::memcpy(&bits, &x, sizeof bits);
    V4i e = ((bits >> 52) & 0x7ff) - 1023;
    bits = (bits & 0x000fffffffffffffLL) | 0x3ff0000000000000LL;
    V4 m;
    std::memcpy(&m, &bits, sizeof m);
    const V4i big = m > 1.4142135623730950488;
    m = big ? m * 0.5 : m;
    e -= big; // true lanes are -1
    const V4 k = __builtin_convertvector(e, V4);
    const V4 f = m - 1.0;
    const V4 s = f / (2.0 + f);
    const V4 z = s * s, w = z * z;
    const V4 t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    const V4 t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    const V4 R = t2 + t1;
    const V4 hfsq = 0.5 * f * f;
    return k * Ln2Hi - ((hfsq - (s * (hfsq + R) + k * Ln2Lo)) - f);
}

} // namespace fftvec
