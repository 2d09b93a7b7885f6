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

[[gnu::always_inline]] inline V4 Load(const double* p)
{
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void Store(double* p, const V4& v)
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

} // namespace fftvec
