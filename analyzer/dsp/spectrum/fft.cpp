#include "fft.h"

#include "fft_vector.h"
#include "window.h"

#include <cmath>

namespace {
using fftvec::Load;
using fftvec::Reversed;
using fftvec::Sqrt;
using fftvec::Store;
using fftvec::V4;

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr std::size_t kMaxWindowTables = 16;

// Twiddles of one radix-4 stage of quarter q: W^j, W^2j, W^3j for j < q, W = e^{-2 pi i/4q}.
struct StageTwiddles {
    int q = 0;
    std::vector<double> w1r, w1i, w2r, w2i, w3r, w3i;
};

// One radix-4 decimation-in-time stage: each group of 4q values, four transforms of length q
// side by side, becomes one transform of length 4q (q a multiple of 4).
DTMF_VECTOR_CLONES void Radix4Stage(double* re, double* im, int M, const StageTwiddles& s)
{
    const int q = s.q;
    const double* w1r = s.w1r.data();
    const double* w1i = s.w1i.data();
    const double* w2r = s.w2r.data();
    const double* w2i = s.w2i.data();
    const double* w3r = s.w3r.data();
    const double* w3i = s.w3i.data();
    for (int g = 0; g < M; g += 4 * q) {
        double* r0 = re + g;
        double* i0 = im + g;
        double* r1 = r0 + q;
        double* i1 = i0 + q;
        double* r2 = r1 + q;
        double* i2 = i1 + q;
        double* r3 = r2 + q;
        double* i3 = i2 + q;
        for (int j = 0; j < q; j += 4) {
            const V4 a0r = Load(r0 + j), a0i = Load(i0 + j);
            const V4 a1r = Load(r1 + j), a1i = Load(i1 + j);
            const V4 a2r = Load(r2 + j), a2i = Load(i2 + j);
            const V4 a3r = Load(r3 + j), a3i = Load(i3 + j);
            const V4 c1r = Load(w1r + j), c1i = Load(w1i + j);
            const V4 c2r = Load(w2r + j), c2i = Load(w2i + j);
            const V4 c3r = Load(w3r + j), c3i = Load(w3i + j);
            const V4 t1r = a1r * c2r - a1i * c2i, t1i = a1i * c2r + a1r * c2i;
            const V4 t2r = a2r * c1r - a2i * c1i, t2i = a2i * c1r + a2r * c1i;
            const V4 t3r = a3r * c3r - a3i * c3i, t3i = a3i * c3r + a3r * c3i;
            const V4 sr = a0r + t1r, si = a0i + t1i, dr = a0r - t1r, di = a0i - t1i;
            const V4 ur = t2r + t3r, ui = t2i + t3i, vr = t2r - t3r, vi = t2i - t3i;
            Store(r0 + j, sr + ur);
            Store(i0 + j, si + ui);
            Store(r2 + j, sr - ur);
            Store(i2 + j, si - ui);
            Store(r1 + j, dr + vi); // d - i v
            Store(i1 + j, di - vr);
            Store(r3 + j, dr - vi); // d + i v
            Store(i3 + j, di + vr);
        }
    }
}

// The same stage for q = 2, which has too few columns for the vector form.
void Radix4StageNarrow(double* re, double* im, int M, const StageTwiddles& s)
{
    const int q = s.q;
    for (int g = 0; g < M; g += 4 * q) {
        for (int j = 0; j < q; ++j) {
            double* r = re + g + j;
            double* i = im + g + j;
            const double t1r = r[q] * s.w2r[j] - i[q] * s.w2i[j], t1i = i[q] * s.w2r[j] + r[q] * s.w2i[j];
            const double t2r = r[2 * q] * s.w1r[j] - i[2 * q] * s.w1i[j];
            const double t2i = i[2 * q] * s.w1r[j] + r[2 * q] * s.w1i[j];
            const double t3r = r[3 * q] * s.w3r[j] - i[3 * q] * s.w3i[j];
            const double t3i = i[3 * q] * s.w3r[j] + r[3 * q] * s.w3i[j];
            const double sr = r[0] + t1r, si = i[0] + t1i, dr = r[0] - t1r, di = i[0] - t1i;
            const double ur = t2r + t3r, ui = t2i + t3i, vr = t2r - t3r, vi = t2i - t3i;
            r[0] = sr + ur;
            i[0] = si + ui;
            r[2 * q] = sr - ur;
            i[2 * q] = si - ui;
            r[q] = dr + vi;
            i[q] = di - vr;
            r[3 * q] = dr - vi;
            i[3 * q] = di + vr;
        }
    }
}

// Magnitudes of the real transform from Z, the transform of the packed signal.
// E and O, the transforms of the even and odd samples, are E_k = (Z_k + conj Z_{M-k}) / 2 and
// O_k = (Z_k - conj Z_{M-k}) / 2i; X_k = E_k + W^k O_k with W = e^{-2 pi i/N}. Bin M-k needs
// the same values: X_{M-k} = conj(E_k - W^k O_k), so one pass over k <= M/2 gives both.
DTMF_VECTOR_CLONES void SplitMagnitudes(const double* re, const double* im, int M, const double* cr,
                                        const double* ci, double* out)
{
    out[0] = std::fabs(re[0] + im[0]);
    const int half = M / 2;
    int k = 1;
    for (; k + 4 <= half; k += 4) {
        const V4 zr = Load(re + k), zi = Load(im + k);
        const V4 yr = Reversed(Load(re + M - k - 3)), yi = -Reversed(Load(im + M - k - 3));
        const V4 er = 0.5 * (zr + yr), ei = 0.5 * (zi + yi);
        const V4 orr = 0.5 * (zi - yi), oi = -0.5 * (zr - yr);
        const V4 wr = Load(cr + k), wi = Load(ci + k);
        const V4 tr = orr * wr - oi * wi, ti = oi * wr + orr * wi;
        const V4 pr = er + tr, pi = ei + ti, mr = er - tr, mi = ei - ti;
        Store(out + k, Sqrt(pr * pr + pi * pi));
        Store(out + M - k - 3, Reversed(Sqrt(mr * mr + mi * mi)));
    }
    for (; k <= half; ++k) {
        const double zr = re[k], zi = im[k];
        const double yr = re[M - k], yi = -im[M - k];
        const double er = 0.5 * (zr + yr), ei = 0.5 * (zi + yi);
        const double orr = 0.5 * (zi - yi), oi = -0.5 * (zr - yr);
        const double tr = orr * cr[k] - oi * ci[k], ti = oi * cr[k] + orr * ci[k];
        out[k] = std::sqrt((er + tr) * (er + tr) + (ei + ti) * (ei + ti));
        out[M - k] = std::sqrt((er - tr) * (er - tr) + (ei - ti) * (ei - ti));
    }
}
} // namespace

// Tables of one complex transform length M = N/2.
struct RealSpectrum::Plan {
    int N = 0;
    int M = 0;
    int bits = 0;                       // log2(M)
    std::vector<int> source;            // sample index 2 * bitreverse(m) of packed value m
    std::vector<StageTwiddles> stages;  // radix-4 stages of q = 2 or 4 upwards, in order
    std::vector<double> splitR, splitI; // e^{-2 pi i k/N}, k <= M/2

    explicit Plan(int n) : N(n), M(n / 2)
    {
        while ((1 << bits) < M)
            ++bits;
        source.resize(M);
        for (int m = 0; m < M; ++m) {
            int r = 0;
            for (int b = 0; b < bits; ++b)
                if (m & (1 << b))
                    r |= 1 << (bits - 1 - b);
            source[m] = 2 * r;
        }
        // The first stage (span 2 or 4, no twiddles) is done while packing.
        for (int q = (bits % 2) ? 2 : 4; 4 * q <= M; q *= 4) {
            StageTwiddles s;
            s.q = q;
            for (auto* v : {&s.w1r, &s.w1i, &s.w2r, &s.w2i, &s.w3r, &s.w3i})
                v->resize(q);
            for (int j = 0; j < q; ++j) {
                const double a = kTwoPi * j / (4 * q);
                s.w1r[j] = std::cos(a);
                s.w1i[j] = -std::sin(a);
                s.w2r[j] = std::cos(2 * a);
                s.w2i[j] = -std::sin(2 * a);
                s.w3r[j] = std::cos(3 * a);
                s.w3i[j] = -std::sin(3 * a);
            }
            stages.push_back(std::move(s));
        }
        splitR.resize(M / 2 + 1);
        splitI.resize(M / 2 + 1);
        for (int k = 0; k <= M / 2; ++k) {
            const double a = kTwoPi * k / N;
            splitR[k] = std::cos(a);
            splitI[k] = -std::sin(a);
        }
    }

    // Windowed packing in bit-reversed order, fused with the first stage of the transform.
    template <bool Windowed> void pack(const double* x, const double* w, double* re, double* im) const
    {
        const int* src = source.data();
        auto at = [x, w](int i) { return Windowed ? x[i] * w[i] : x[i]; };
        if (M == 1) {
            re[0] = at(0);
            im[0] = at(1);
        } else if (bits % 2) {
            for (int m = 0; m < M; m += 2) {
                const int s0 = src[m], s1 = src[m + 1];
                const double a0r = at(s0), a0i = at(s0 + 1), a1r = at(s1), a1i = at(s1 + 1);
                re[m] = a0r + a1r;
                im[m] = a0i + a1i;
                re[m + 1] = a0r - a1r;
                im[m + 1] = a0i - a1i;
            }
        } else {
            for (int m = 0; m < M; m += 4) {
                const int s0 = src[m], s1 = src[m + 1], s2 = src[m + 2], s3 = src[m + 3];
                const double a0r = at(s0), a0i = at(s0 + 1), a1r = at(s1), a1i = at(s1 + 1);
                const double a2r = at(s2), a2i = at(s2 + 1), a3r = at(s3), a3i = at(s3 + 1);
                const double sr = a0r + a1r, si = a0i + a1i, dr = a0r - a1r, di = a0i - a1i;
                const double ur = a2r + a3r, ui = a2i + a3i, vr = a2r - a3r, vi = a2i - a3i;
                re[m] = sr + ur;
                im[m] = si + ui;
                re[m + 2] = sr - ur;
                im[m + 2] = si - ui;
                re[m + 1] = dr + vi;
                im[m + 1] = di - vr;
                re[m + 3] = dr - vi;
                im[m + 3] = di + vr;
            }
        }
    }

    // The rest of the complex transform; the result is in natural order.
    void transform(double* re, double* im) const
    {
        for (const StageTwiddles& s : stages) {
            if (s.q >= 4)
                Radix4Stage(re, im, M, s);
            else
                Radix4StageNarrow(re, im, M, s);
        }
    }
};

RealSpectrum::RealSpectrum() = default;
RealSpectrum::~RealSpectrum() = default;

RealSpectrum::Plan& RealSpectrum::plan(int N)
{
    for (auto& p : plans_)
        if (p->N == N)
            return *p;
    plans_.push_back(std::make_unique<Plan>(N));
    return *plans_.back();
}

const std::vector<double>& RealSpectrum::window(int N, int windowKind)
{
    for (WindowTable& t : windows_)
        if (t.N == N && t.kind == windowKind)
            return t.w;
    // A program uses a handful of lengths; forget the oldest table beyond that.
    if (windows_.size() >= kMaxWindowTables)
        windows_.erase(windows_.begin());
    WindowTable t;
    t.N = N;
    t.kind = windowKind;
    t.w.resize(N);
    for (int n = 0; n < N; ++n)
        t.w[n] = WindowValue(windowKind, n, N);
    windows_.push_back(std::move(t));
    return windows_.back().w;
}

void RealSpectrum::magnitudes(const double* x, int N, int windowKind, double* out)
{
    const double* w = windowKind == WindowKindRectangular ? nullptr : window(N, windowKind).data();
    const Plan& p = plan(N);
    if (re_.size() < std::size_t(p.M)) {
        re_.resize(p.M);
        im_.resize(p.M);
    }
    if (w)
        p.pack<true>(x, w, re_.data(), im_.data());
    else
        p.pack<false>(x, w, re_.data(), im_.data());
    p.transform(re_.data(), im_.data());
    SplitMagnitudes(re_.data(), im_.data(), p.M, p.splitR.data(), p.splitI.data(), out);
}

RealSpectrum& ThreadRealSpectrum()
{
    thread_local RealSpectrum spectrum;
    return spectrum;
}
