#include "dtmf_receiver.h"

#include "dtmf_keys.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>
#include <string>

namespace {
constexpr double SubBlockSeconds = 0.003125;
constexpr double HarmonicLimitOfRate = 0.45; // harmonics above this share of the rate: not probed

// The limits of the decision (see the header).
constexpr double ToleranceShare = 0.02;      // measured offset, share of the nominal frequency
constexpr double TrackShare = 0.03;          // largest offset undone before summing
constexpr double MeanToleranceShare = 0.016; // offset averaged over the spans that verified a key
constexpr double ApartShare = 0.02;          // the two tones' averaged offsets from each other
constexpr double MinAmplitude = 0.00316;     // -50 dBFS
constexpr double MaxTwistDb = 10;            // either way
constexpr double RelativePeakDb = 8;         // over the other tones of the group
constexpr double RelativePeakOverNoise = 5;  // another tone weaker than this times the noise is noise
constexpr double MinToneShare = 0.12;        // of the span's energy
constexpr double HarmonicDb = 15;            // below the tone
constexpr double HarmonicOverNoise = 8;      // a harmonic weaker than this times the noise is noise
constexpr double HalfDb = 15;                // a partial at half a tone: below the tone
constexpr double HalfOverNoise = 8;          // and weaker than this times the noise is noise
constexpr double OtherDb = 9;                // the verifier: the rest's strongest bin below the weaker tone
constexpr double OtherOverNoise = 12;        // a bin weaker than this times the noise is noise
constexpr double NoiseSwing = 1.8;           // the rest's sub-block energies vary at most this times noise's
constexpr double SteadyBelowShare = 0.4;     // when the tones hold less than this share of the span
constexpr double LineNoiseDb = 2;            // the noise before a key: at most this above the rest under it
constexpr double LineNoiseBelowShare = 0.6;  // checked where the tones hold less than this share
constexpr int LineNoiseSubBlocks = 8;        // the noise before a key is read over 25 ms
constexpr int LineNoiseMargin = 2;           // ending this many sub-blocks before the tones
constexpr double SmearHz = 200;              // a codec's smear of a tone: within one over its 5 ms sub-frame
constexpr double SmearDb = 6;                // is allowed this much more than other sound
constexpr double SmearShare = 0.65;          // when the tones hold at least this share of the span
constexpr double MaxNoiseOverTone = 10; // noise counts as noise up to this times the weaker tone's energy
constexpr int VerifiedSpans = 3;        // spans that passed the verifier before a key is down
constexpr double MinSeconds = 0.024;    // tone pair length for a key
constexpr double NoiseTakenOff = 0.3;   // of the noise a probe picks up in a sub-block, before it is measured
constexpr float SoundingShare = 0.5f;   // a sub-block sounds when its pair reaches this share
constexpr int QuietToEnd = 10;          // the pair silent in 10 of the last 12 sub-blocks ends a key
constexpr unsigned QuietWindow = 0xFFFu; // the last 12 sub-blocks
constexpr int MissesToEnd = 8;           // or this many failing spans in a row (50 ms)
constexpr int LostSubBlocks = 8;         // a lost packet of 20 ms and the sub-blocks it shares
constexpr double LostShare = 0.01;       // a sub-block this far below the key's energy is silence
constexpr int MissesToDrop = 2;          // before it is down, two failing spans drop a key

float DbPower(double db)
{
    return float(std::pow(10.0, db / 10));
}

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

// --- decision -----------------------------------------------------------------------------

namespace {
constexpr int Span = DtmfDecision::Span;

// The weights of a harmonic's or a half's sum over the span (see measure()), and how much more
// of white noise that sum picks up than a plain one: sum of w^2 over Span.
constexpr float Taper[Span] = {0.25f, 0.75f, 1.25f, 1.75f, 1.75f, 1.25f, 0.75f, 0.25f};
constexpr float TaperNoise = [] {
    float s = 0;
    for (const float w : Taper)
        s += w * w;
    return s / Span;
}();

// atan2 to within 2e-6 rad, several times faster than the library's: a polynomial in
// min/max of |x|, |y| (odd, degree 11) and the octant.
float Angle(float y, float x)
{
    const float ax = std::fabs(x), ay = std::fabs(y);
    const float big = std::max(ax, ay);
    if (big == 0)
        return 0;
    const float t = std::min(ax, ay) / big, t2 = t * t;
    float a = t * (0.99997726f +
                   t2 * (-0.33262347f +
                         t2 * (0.19354346f + t2 * (-0.11643287f + t2 * (0.05265332f - t2 * 0.01172120f)))));
    if (ay > ax)
        a = std::numbers::pi_v<float> / 2 - a;
    if (x < 0)
        a = std::numbers::pi_v<float> - a;
    return y < 0 ? -a : a;
}

// Angle to (-pi, pi].
float Wrap(float a)
{
    constexpr float Pi = std::numbers::pi_v<float>, TwoPi = 2 * std::numbers::pi_v<float>;
    return a - TwoPi * std::floor((a + Pi) / TwoPi);
}
} // namespace

DtmfDecision::DtmfDecision(const DtmfFilterBank& bank)
    : length_(bank.subBlockLength()), rate_(bank.sampleRate())
{
    for (int p = 0; p < DtmfProbeCount; ++p) {
        const double hz = bank.probeHz(p);
        hz_[std::size_t(p)] = hz;
        const double w = 2 * std::numbers::pi * hz / rate_;
        stepRe_[std::size_t(p)] = float(std::cos(w * length_));
        stepIm_[std::size_t(p)] = float(-std::sin(w * length_));
        unitRe_[std::size_t(p)] = float(std::cos(w));
        unitIm_[std::size_t(p)] = float(-std::sin(w));
        measured_[std::size_t(p)] = hz > 0 ? 1.0f : 0.0f;
        for (int k = 0; k < Span; ++k) {
            turnRe_[std::size_t(k)][std::size_t(p)] = float(std::cos(w * length_ * k));
            turnIm_[std::size_t(k)][std::size_t(p)] = float(-std::sin(w * length_ * k));
        }
        maxTurn_[std::size_t(p)] = float(2 * std::numbers::pi * TrackShare * hz * length_ / rate_);
        // The verifier's bin j of a probe turns by j/8 of a turn from sub-block to sub-block: the
        // frequency of that turn nearest the probe's (the turn repeats every 1 / 3.125 ms).
        const double period = rate_ / length_, binHz = period / Span;
        for (int j = 0; j < Span; ++j)
            binHz_[std::size_t(j)][std::size_t(p)] =
                float(j * binHz + period * std::round((hz - j * binHz) / period));
    }
    levels_.reserve(64);
}

DtmfDecision::Aligned DtmfDecision::align(const DtmfSubBlock* span, int probe) const
{
    const std::size_t p = std::size_t(probe);
    Aligned a;
    for (int k = 0; k < Span; ++k) {
        const float cr = span[k].re[p], ci = span[k].im[p];
        const float rr = turnRe_[std::size_t(k)][p], ri = turnIm_[std::size_t(k)][p];
        a.re[k] = cr * rr - ci * ri;
        a.im[k] = cr * ri + ci * rr;
    }
    return a;
}

DtmfDecision::Tone DtmfDecision::measure(const Aligned& a, int probe, const Tone* tone, float times) const
{
    const std::size_t p = std::size_t(probe);
    const float* ar = a.re;
    const float* ai = a.im;
    Tone t;
    float vr = 0, vi = 0; // e^{-i turn}
    if (tone) {
        t.turn = tone->turn * times;
        vr = std::cos(t.turn);
        vi = -std::sin(t.turn);
    } else {
        // Coarse: the mean advance from one sub-block to the next (a tone 127 Hz away from
        // the probe still reads as 127 Hz). Fine: from the first half to the second, which
        // is four sub-blocks on and so ambiguous by a quarter turn of the coarse step.
        float zr = 0, zi = 0;
        for (int k = 0; k + 1 < Span; ++k) {
            zr += ar[k + 1] * ar[k] + ai[k + 1] * ai[k];
            zi += ai[k + 1] * ar[k] - ar[k + 1] * ai[k];
        }
        float h1r = 0, h1i = 0, h2r = 0, h2i = 0;
        for (int k = 0; k < Span / 2; ++k) {
            h1r += ar[k];
            h1i += ai[k];
            h2r += ar[k + Span / 2];
            h2i += ai[k + Span / 2];
        }
        const float coarse = Angle(zi, zr);
        const float half = Angle(h2i * h1r - h2r * h1i, h2r * h1r + h2i * h1i);
        const float turn = coarse + Wrap(half - coarse * (Span / 2)) / (Span / 2);
        t.offsetHz = float(turn * rate_ / (2 * std::numbers::pi * length_));
        t.turn = std::clamp(turn, -maxTurn_[p], maxTurn_[p]);
        vr = std::cos(t.turn);
        vi = -std::sin(t.turn);
        t.unitRe = vr;
        t.unitIm = vi;
    }
    // Sum with the offset undone; a harmonic lies near a column tone (2 x 697 = 1394 by
    // 1336), and tapering its span keeps that tone's leakage down.
    float xr = 0, xi = 0, wr = 1, wi = 0;
    for (int k = 0; k < Span; ++k) {
        const float g = tone ? Taper[k] : 1.0f;
        xr += g * (ar[k] * wr - ai[k] * wi);
        xi += g * (ar[k] * wi + ai[k] * wr);
        const float nr = wr * vr - wi * vi;
        wi = wr * vi + wi * vr;
        wr = nr;
    }
    t.energy = xr * xr + xi * xi;
    t.re = xr;
    t.im = xi;
    return t;
}

DtmfDecision::Hit DtmfDecision::judge(const DtmfSubBlock* span) const
{
    const float n = float(Span * length_);
    // |X| of a tone of amplitude a over n samples is a n / 2.
    const float minEnergy = float(MinAmplitude * MinAmplitude) * n * n / 4;
    // The strongest of each group at its nominal frequency over the span (25 ms: the
    // neighbour of a tone is at least 20 dB down). Most spans (silence, weak sound) end here.
    // The eight probes side by side, so that the compiler can vectorise the loops.
    float alignedRe[Span][8], alignedIm[Span][8], xr[8] = {}, xi[8] = {};
    for (int k = 0; k < Span; ++k)
        for (std::size_t p = 0; p < 8; ++p) {
            const float cr = span[k].re[p], ci = span[k].im[p];
            const float rr = turnRe_[std::size_t(k)][p], ri = turnIm_[std::size_t(k)][p];
            alignedRe[k][p] = cr * rr - ci * ri;
            alignedIm[k][p] = cr * ri + ci * rr;
            xr[p] += alignedRe[k][p];
            xi[p] += alignedIm[k][p];
        }
    float nominal[8];
    int row = 0, column = 4;
    for (int p = 0; p < 8; ++p) {
        nominal[p] = xr[p] * xr[p] + xi[p] * xi[p];
        if (p < 4 && nominal[p] > nominal[row])
            row = p;
        if (p >= 4 && nominal[p] > nominal[column])
            column = p;
    }
    auto aligned = [&](int p) {
        Aligned a;
        for (int k = 0; k < Span; ++k) {
            a.re[k] = alignedRe[k][p];
            a.im[k] = alignedIm[k][p];
        }
        return a;
    };
    // An offset of 3 % costs up to 7 dB at the nominal frequency.
    if (nominal[row] * 5 < minEnergy || nominal[column] * 5 < minEnergy)
        return {};
    double sum = 0, energy = 0;
    for (int k = 0; k < Span; ++k) {
        sum += span[k].sum;
        energy += span[k].energy;
    }
    energy -= sum * sum / n;
    if (2 * 5 * (double(nominal[row]) + nominal[column]) / n < MinToneShare * energy)
        return {};

    Tone tones[8];
    tones[row] = measure(aligned(row), row);
    tones[column] = measure(aligned(column), column);
    const float er = tones[row].energy, ec = tones[column].energy;
    if (er < minEnergy || ec < minEnergy)
        return {};
    if (er > ec * DbPower(MaxTwistDb) || ec > er * DbPower(MaxTwistDb))
        return {};
    // A tone's energy over the span is 2 |X|^2 / n.
    const double tonesEnergy = 2 * (double(er) + ec) / n;
    if (tonesEnergy < MinToneShare * energy)
        return {};
    for (int p : {row, column})
        if (std::fabs(tones[p].offsetHz) > ToleranceShare * hz_[std::size_t(p)])
            return {};
    // White noise of the rest's energy would give |X|^2 of that energy at any frequency: in
    // strong noise another tone of the group may come near the key's by chance, and only one
    // that stands out of the noise counts.
    const float rest =
        float(std::clamp(energy - tonesEnergy, 0.0, MaxNoiseOverTone * 2 * std::min(er, ec) / n));
    const float peak = DbPower(RelativePeakDb);
    for (int p = 0; p < 8; ++p)
        if (p != row && p != column && nominal[p] * peak > (p < 4 ? er : ec) &&
            nominal[p] > float(RelativePeakOverNoise) * rest)
            return {};
    // Likewise a harmonic must stand out of the noise to count (of the noise its tapered sum
    // picks up).
    const float noise = rest * TaperNoise * float(HarmonicOverNoise);
    const float harmonic = DbPower(-HarmonicDb);
    // And so must a partial at half the row tone, 350 to 470 Hz, where a key has nothing: the
    // row tone is then a note's second or fourth partial. (Half a column tone lies among the
    // row tones, whose own checks see it.)
    const float half = DbPower(-HalfDb), halfNoise = rest * TaperNoise * float(HalfOverNoise);
    // A codec's smear of a tone reaches 200 Hz either side of it (see the verifier): the second
    // harmonic of a row tone that lies that near the column tone (keys 1, 3 and b) reads the
    // column tone's smear, and is allowed as much more as the verifier allows there.
    const bool smeared = tonesEnergy >= SmearShare * energy;
    const float smear = DbPower(SmearDb);
    for (int p : {row, column}) {
        for (int h = 1; h <= (p == row ? 3 : 2); ++h) {
            const int q = h < 3 ? p + 8 * h : p + 24;
            const float times = h < 3 ? float(h + 1) : 0.5f;
            // The second harmonics of 697, 770 and 852 Hz lie 4.3 % above the column tones
            // of keys 2, 6 and c, too near to tell apart in 25 ms.
            const int other = p == row ? column : row;
            if (hz_[std::size_t(q)] <= 0 ||
                std::fabs(hz_[std::size_t(q)] / hz_[std::size_t(other)] - 1) < 0.05)
                continue;
            const float eh = measure(align(span, q), q, &tones[p], times).energy;
            const bool nearOther =
                smeared && std::fabs(hz_[std::size_t(q)] - hz_[std::size_t(other)]) < SmearHz;
            if (h < 3 ? eh > tones[p].energy * harmonic * (nearOther ? smear : 1.0f) && eh > noise
                      : eh > tones[p].energy * half && eh > halfNoise)
                return {};
        }
    }
    Hit hit;
    hit.key = DtmfKeypad[std::size_t(row)][column - 4];
    hit.row = row;
    hit.column = column - 4;
    // |X| over the span is Span times a sub-block's |C| for a steady tone.
    hit.level = std::sqrt(std::sqrt(er) * std::sqrt(ec)) / Span;
    for (int i = 0; i < 2; ++i) {
        const Tone& t = tones[i == 0 ? row : column];
        hit.re[i] = t.re;
        hit.im[i] = t.im;
        hit.turn[i] = t.turn;
    }
    hit.rest = rest;
    hit.share = float(tonesEnergy / energy);
    hit.restPower = float(std::max(0.0, energy - tonesEnergy) / n);
    return hit;
}

namespace {
using Complex = std::complex<float>;

// The largest |Y_j|^2 of the 8-point transform Y of x (radix 2), leaving out the bins less
// than `first` away from 0.
float LargestBin(const Complex* x, int first)
{
    constexpr float H = std::numbers::sqrt2_v<float> / 2;
    const Complex w1(H, -H), w3(-H, -H);
    // First stage: x[k] and x[k + 4]; then pairs 2 apart; then neighbours, bit-reversed out.
    Complex a[8];
    for (int k = 0; k < 4; ++k) {
        a[k] = x[k] + x[k + 4];
        a[k + 4] = x[k] - x[k + 4];
    }
    a[5] *= w1;
    a[6] = Complex(a[6].imag(), -a[6].real());
    a[7] *= w3;
    Complex b[8];
    for (int g = 0; g < 8; g += 4) {
        b[g] = a[g] + a[g + 2];
        b[g + 1] = a[g + 1] + a[g + 3];
        b[g + 2] = a[g] - a[g + 2];
        const Complex d = a[g + 1] - a[g + 3];
        b[g + 3] = Complex(d.imag(), -d.real());
    }
    // b[0] + b[1] is Y0, b[0] - b[1] Y4, b[2] +- b[3] Y2, Y6; b[4] +- b[5] Y1, Y5; b[6] +- b[7] Y3, Y7.
    static constexpr int Order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    float largest = 0;
    for (int i = 0; i < 8; ++i) {
        const Complex y = i % 2 == 0 ? b[i] + b[i + 1] : b[i - 1] - b[i];
        if (std::min(Order[i], 8 - Order[i]) >= first)
            largest = std::max(largest, std::norm(y));
    }
    return largest;
}

// |Y_j|^2 of the 8-point transforms over k of re[k][p] + i im[k][p] of every probe p (the same
// steps as LargestBin, each over all probes at once), bin j of probe p at power[j][p].
void Bins(float (&re)[DtmfDecision::Span][DtmfProbeCount], float (&im)[DtmfDecision::Span][DtmfProbeCount],
          float (&power)[DtmfDecision::Span][DtmfProbeCount])
{
    constexpr int P = DtmfProbeCount;
    constexpr float H = std::numbers::sqrt2_v<float> / 2;
    float ar[8][P], ai[8][P];
    for (int k = 0; k < 4; ++k)
        for (int p = 0; p < P; ++p) {
            ar[k][p] = re[k][p] + re[k + 4][p];
            ai[k][p] = im[k][p] + im[k + 4][p];
            ar[k + 4][p] = re[k][p] - re[k + 4][p];
            ai[k + 4][p] = im[k][p] - im[k + 4][p];
        }
    for (int p = 0; p < P; ++p) {
        // times e^{-i pi/4}, -i and e^{-3i pi/4}
        const float r5 = ar[5][p], i5 = ai[5][p], r7 = ar[7][p], i7 = ai[7][p], r6 = ar[6][p];
        ar[5][p] = H * (r5 + i5);
        ai[5][p] = H * (i5 - r5);
        ar[6][p] = ai[6][p];
        ai[6][p] = -r6;
        ar[7][p] = H * (i7 - r7);
        ai[7][p] = -H * (r7 + i7);
    }
    for (int g = 0; g < 8; g += 4)
        for (int p = 0; p < P; ++p) {
            const float b0r = ar[g][p] + ar[g + 2][p], b0i = ai[g][p] + ai[g + 2][p];
            const float b1r = ar[g + 1][p] + ar[g + 3][p], b1i = ai[g + 1][p] + ai[g + 3][p];
            const float b2r = ar[g][p] - ar[g + 2][p], b2i = ai[g][p] - ai[g + 2][p];
            const float b3r = ai[g + 1][p] - ai[g + 3][p], b3i = ar[g + 3][p] - ar[g + 1][p];
            power[g][p] = (b0r + b1r) * (b0r + b1r) + (b0i + b1i) * (b0i + b1i);
            power[g + 1][p] = (b0r - b1r) * (b0r - b1r) + (b0i - b1i) * (b0i - b1i);
            power[g + 2][p] = (b2r + b3r) * (b2r + b3r) + (b2i + b3i) * (b2i + b3i);
            power[g + 3][p] = (b2r - b3r) * (b2r - b3r) + (b2i - b3i) * (b2i - b3i);
        }
}

// sum_{m < L} e^{i d m} for d given as e^{i d} and e^{i d L}.
Complex Kernel(Complex unit, Complex whole, int length)
{
    const Complex below = Complex(1) - unit, above = Complex(1) - whole;
    const float norm = std::norm(below);
    if (norm < 1e-12f)
        return Complex(float(length));
    // above / below, without the library's care for infinities.
    return Complex(above.real() * below.real() + above.imag() * below.imag(),
                   above.imag() * below.real() - above.real() * below.imag()) /
           norm;
}
} // namespace

bool DtmfDecision::verify(const DtmfSubBlock* span, const Hit& hit, bool* excused) const
{
    // Each tone of the span is taken as B e^{i w n} + its conjugate, w its nominal frequency
    // plus the offset undone. Probe p's sub-block k then holds B K(w - w_p) e^{i w L k}, K the
    // Goertzel kernel over L samples: the same turn from sub-block to sub-block in every probe.
    const int probe[2] = {hit.row, hit.column + 4};
    Complex unit[2], turns[2][Span], amplitude[2];
    for (int i = 0; i < 2; ++i) {
        const std::size_t p = std::size_t(probe[i]);
        const float w = float(2 * std::numbers::pi * hz_[p] / rate_) + hit.turn[i] / float(length_);
        unit[i] = std::polar(1.0f, w);
        const Complex step = std::polar(1.0f, w * float(length_));
        turns[i][0] = 1;
        for (int k = 1; k < Span; ++k)
            turns[i][k] = turns[i][k - 1] * step;
        // The judge summed the tone's own probe with the offset undone: Span B K(offset).
        const Complex own = Kernel(unit[i] * Complex(unitRe_[p], unitIm_[p]),
                                   step * Complex(stepRe_[p], stepIm_[p]), length_);
        amplitude[i] = Complex(hit.re[i], hit.im[i]) / (float(Span) * own);
    }
    const float weaker =
        std::min(std::norm(Complex(hit.re[0], hit.im[0])), std::norm(Complex(hit.re[1], hit.im[1])));

    // What is left of each probe once the tones' leakage into it is taken away, all probes
    // side by side (the loops run over probes, so that the compiler can vectorise them).
    constexpr int P = DtmfProbeCount;
    float restRe[Span][P], restIm[Span][P];
    for (int k = 0; k < Span; ++k)
        for (int p = 0; p < P; ++p) {
            restRe[k][p] = span[k].re[p];
            restIm[k][p] = span[k].im[p];
        }
    float cRe[2][P], cIm[2][P];
    for (int i = 0; i < 2; ++i) {
        // c = amplitude K(w - w_p) per probe; K = (1 - e^{i d L}) / (1 - e^{i d}).
        const Complex u = unit[i], s = turns[i][1];
        for (int p = 0; p < P; ++p) {
            const float ur = u.real() * unitRe_[p] - u.imag() * unitIm_[p];
            const float ui = u.real() * unitIm_[p] + u.imag() * unitRe_[p];
            const float sr = s.real() * stepRe_[p] - s.imag() * stepIm_[p];
            const float si = s.real() * stepIm_[p] + s.imag() * stepRe_[p];
            const float br = 1 - ur, bi = -ui, ar = 1 - sr, ai = -si;
            const float norm = br * br + bi * bi;
            // At the tone's own frequency the kernel is L (the division is 0/0 there).
            const bool own = norm < 1e-12f;
            const float inv = own ? 0.0f : 1 / norm;
            const float kr = own ? float(length_) : (ar * br + ai * bi) * inv;
            const float ki = own ? 0.0f : (ai * br - ar * bi) * inv;
            cRe[i][p] = amplitude[i].real() * kr - amplitude[i].imag() * ki;
            cIm[i][p] = amplitude[i].real() * ki + amplitude[i].imag() * kr;
        }
    }
    // The tones' level over the span: a codec codes each frame (10 to 30 ms) and its sub-frames
    // apart, and a tone's level steps or slides from one to the next. Each tone's envelope is
    // read from its own probe (the other tone taken out) and followed by a straight line.
    Complex envelope[2][Span];
    for (int i = 0; i < 2; ++i) {
        const std::size_t p = std::size_t(probe[i]);
        const Complex mine(cRe[i][p], cIm[i][p]), theirs(cRe[1 - i][p], cIm[1 - i][p]);
        Complex slope = 0;
        for (int k = 0; k < Span; ++k) {
            const Complex g =
                (Complex(span[k].re[p], span[k].im[p]) - theirs * turns[1 - i][k]) / (mine * turns[i][k]);
            slope += (float(k) - 3.5f) * g;
        }
        slope /= 42.0f; // sum of (k - 3.5)^2
        for (int k = 0; k < Span; ++k)
            envelope[i][k] = Complex(1) + slope * (float(k) - 3.5f);
    }
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < Span; ++k) {
            const Complex turn = turns[i][k] * envelope[i][k];
            const float tr = turn.real(), ti = turn.imag();
            for (int p = 0; p < P; ++p) {
                restRe[k][p] -= cRe[i][p] * tr - cIm[i][p] * ti;
                restIm[k][p] -= cRe[i][p] * ti + cIm[i][p] * tr;
            }
        }
    float power[Span][P];
    Bins(restRe, restIm, power);
    // A codec codes a tone's level and phase per sub-frame of 5 ms, and what it gets wrong lies
    // within 200 Hz of the tone. When the tones hold nearly all of the span, that is what the
    // bins next to them hold, and they are allowed more; otherwise another sound may be there.
    const bool smeared = hit.share >= float(SmearShare);
    const float smear = DbPower(-SmearDb);
    const float toneHz[2] = {float(hz_[std::size_t(probe[0])]), float(hz_[std::size_t(probe[1])])};
    float largest = 0, measuredBins[Span * P];
    int count = 0;
    for (int j = 0; j < Span; ++j)
        for (int p = 0; p < P; ++p)
            if (measured_[std::size_t(p)] > 0) {
                const float f = binHz_[std::size_t(j)][std::size_t(p)];
                const bool near = smeared && (std::fabs(f - toneHz[0]) < float(SmearHz) ||
                                              std::fabs(f - toneHz[1]) < float(SmearHz));
                largest = std::max(largest, near ? power[j][p] * smear : power[j][p]);
                measuredBins[count++] = power[j][p];
            }
    // The noise the limit allows for is read from the bins themselves, their median being ln 2
    // of the mean in white noise: other sound of weight (the notes of an orchestra, which fill
    // the band as noise does but leave most bins near the tones weaker) does not raise it.
    // The median is the costly part: it is looked for only when the quiet limit is exceeded and
    // the rest's energy would allow the bin.
    const float quiet = weaker * DbPower(-OtherDb);
    bool floorRead = false;
    float limit = quiet;
    const auto allows = [&](float bin) {
        if (bin <= limit)
            return true;
        if (floorRead || bin > float(OtherOverNoise) * hit.rest || !restIsSteady(span, hit))
            return false;
        std::nth_element(measuredBins, measuredBins + count / 2, measuredBins + count);
        const float floor = measuredBins[count / 2] / std::numbers::ln2_v<float>;
        limit = std::max(quiet, float(OtherOverNoise) * std::min(hit.rest, floor));
        floorRead = true;
        if (excused)
            *excused = true;
        return bin <= limit;
    };
    if (!allows(largest))
        return false;
    // The sub-blocks' sums, a probe at 0 Hz, where a real tone leaks from both signs of w
    // alike. Its bins 40 Hz apart fold 0..300 Hz into 0..160 Hz; those below 80 Hz (the
    // signal's offset, mains hum) do not count.
    Complex sums[Span];
    for (int k = 0; k < Span; ++k)
        sums[k] = Complex(span[k].sum);
    for (int i = 0; i < 2; ++i) {
        const Complex c = amplitude[i] * Kernel(unit[i], turns[i][1], length_);
        for (int k = 0; k < Span; ++k)
            sums[k] -= 2 * (c * turns[i][k] * envelope[i][k]).real();
    }
    return allows(LargestBin(sums, 2));
}

bool DtmfDecision::restIsSteady(const DtmfSubBlock* span, const Hit& hit) const
{
    // Where the tones hold much of the span, their own level steps (a codec's frames) are most
    // of what varies, and the rest, read by taking them off, is too rough to judge.
    if (hit.share >= float(SteadyBelowShare))
        return true;
    // A sub-block's energy less its two tones' (a tone of amplitude A gives |X| = A L / 2 in
    // its probe and holds A^2 L / 2 of energy).
    const std::size_t row = std::size_t(hit.row), column = std::size_t(hit.column + 4);
    double rest[Span], mean = 0;
    for (int k = 0; k < Span; ++k) {
        const DtmfSubBlock& b = span[k];
        const double tones = double(b.re[row]) * b.re[row] + double(b.im[row]) * b.im[row] +
                             double(b.re[column]) * b.re[column] + double(b.im[column]) * b.im[column];
        rest[k] = std::max(0.0, b.energy - 2 * tones / length_);
        mean += rest[k];
    }
    mean /= Span;
    double variance = 0;
    for (const double r : rest)
        variance += (r - mean) * (r - mean);
    // White noise's energy over L samples strays from its mean by sqrt(2 / L) of it.
    return std::sqrt(variance / Span) <= NoiseSwing * std::sqrt(2.0 / length_) * mean;
}

DtmfDecision::PairPower DtmfDecision::pairPower(const DtmfSubBlock& b) const
{
    const std::size_t r = std::size_t(runRow_), c = std::size_t(runColumn_ + 4);
    return {b.re[r] * b.re[r] + b.im[r] * b.im[r], b.re[c] * b.re[c] + b.im[c] * b.im[c]};
}

void DtmfDecision::remember(const DtmfSubBlock& block)
{
    Past& past = past_[std::size_t(pushed_ % History)];
    past.energy = block.energy - block.sum * block.sum / float(length_);
    for (std::size_t p = 0; p < 8; ++p)
        past.tone[p] = block.re[p] * block.re[p] + block.im[p] * block.im[p];
}

long long DtmfDecision::tonesBegan(long long firstOn) const
{
    // The pair amplitude is the geometric mean of the two tones' |C|: compare |C|^2 x |C|^2.
    const std::size_t row = std::size_t(runRow_), column = std::size_t(runColumn_ + 4);
    const float sounding = std::pow(SoundingShare * reference_, 4.0f);
    // Not so far back that the noise before it is no longer kept.
    const long long oldest = std::max(0LL, pushed_ - History) + LineNoiseMargin + LineNoiseSubBlocks;
    long long start = firstOn;
    while (start > oldest) {
        const Past& past = past_[std::size_t((start - 1) % History)];
        if (past.tone[row] * past.tone[column] < sounding)
            break;
        --start;
    }
    return start;
}

bool DtmfDecision::noiseWasThereBefore(long long start) const
{
    if (excusedSpans_ == 0)
        return true;
    // Tones that began longer ago than is kept are compared with the oldest kept: they have
    // sounded for that long without becoming a key.
    const long long from = std::max(start - LineNoiseMargin - LineNoiseSubBlocks, pushed_ - History);
    if (from < 0)
        return true; // the stream begins with the key: nothing to compare
    double before = 0;
    for (long long s = from; s < from + LineNoiseSubBlocks; ++s)
        before += past_[std::size_t(s % History)].energy;
    before /= double(LineNoiseSubBlocks) * length_;
    const double under = excusedNoise_ / excusedSpans_;
    return before <= under * DbPower(LineNoiseDb);
}

bool DtmfDecision::packetLost(const DtmfSubBlock* span) const
{
    if (reference_ <= 0 || lastOn_ < 0 || pushed_ - 1 - lastOn_ > LostSubBlocks)
        return false;
    // The two tones at the key's level hold 4 reference^2 / L of energy in a sub-block; a
    // sub-block after the pair last sounded with next to nothing is silence.
    const float silence = float(LostShare) * 4 * reference_ * reference_ / float(length_);
    for (int k = 0; k < Span; ++k)
        if (pushed_ - Span + k > lastOn_ && span[k].energy < silence)
            return true;
    return false;
}

void DtmfDecision::endRun(std::vector<DtmfEvent>& events)
{
    droppedKey_ = down_ ? 0 : runKey_;
    droppedAt_ = pushed_;
    droppedPairFirst_ = pairFirst_;
    droppedToneStart_ = toneStart_;
    if (down_ && lastOn_ >= 0) {
        const double end = (double(lastOn_) + std::min(1.0f, lastOnShare_)) * length_;
        events.push_back({false, runKey_, std::llround(end)});
    }
    runKey_ = 0;
    misses_ = 0;
    down_ = false;
    levels_.clear();
    lastOn_ = -1;
}

void DtmfDecision::push(const DtmfSubBlock& block, std::vector<DtmfEvent>& events)
{
    const std::size_t at = std::size_t(pushed_ % Span);
    ring_[at] = block;
    ring_[at + Span] = block;
    remember(block);
    if (!EndsSpan(pushed_)) {
        ++pushed_;
        return;
    }
    // The span ends at `at`: it starts right after it in the doubled ring.
    const Hit hit = judge(&ring_[at + 1]);
    ++pushed_;
    track(hit, &ring_[at + 1], events);
}

void DtmfDecision::push(const DtmfSubBlock& block, const Hit& judged, std::vector<DtmfEvent>& events)
{
    const std::size_t at = std::size_t(pushed_ % Span);
    ring_[at] = block;
    ring_[at + Span] = block;
    remember(block);
    const bool ends = EndsSpan(pushed_);
    ++pushed_;
    if (ends)
        track(judged, &ring_[at + 1], events);
}

void DtmfDecision::track(Hit hit, const DtmfSubBlock* span, std::vector<DtmfEvent>& events)
{
    const long long spanFirst = pushed_ - Span;
    const bool lost = runKey_ != 0 && !down_ && (hit.key == 0 || hit.key == runKey_) && packetLost(span);
    // A key that is not down yet must hold up to the verifier in every span.
    bool excused = false;
    if (hit.key != 0 && (hit.key != runKey_ || !down_) && !verify(span, hit, &excused))
        hit = {};
    lastHit_ = hit.key;
    if (runKey_ != 0 && hit.key != 0 && hit.key != runKey_)
        endRun(events); // another key
    if (runKey_ == 0) {
        if (hit.key == 0)
            return;
        startRun(hit, spanFirst);
    }
    if (hit.key == runKey_) {
        if (!down_)
            countVerified(hit, excused);
        misses_ = 0;
        reference_ = std::max(reference_, hit.level);
    } else if (!lost) {
        ++misses_;
    }
    followPair(spanFirst);
    const bool ended = down_ ? std::popcount(quiet_ & QuietWindow) >= QuietToEnd || misses_ >= MissesToEnd
                             : misses_ >= MissesToDrop;
    if (ended) {
        endRun(events);
        return;
    }
    if (down_ || (hit.key != runKey_ && !lost))
        return;
    const Sounded sounded = soundedSoFar();
    if (sounded.firstOn >= 0) {
        // Not more than a span before the first span that found them: one that held them whole
        // would have found them too, unless strong noise hid them, and in noise that strong
        // the pair seems to sound in every sub-block.
        const long long began = std::max(tonesBegan(sounded.firstOn), pairFirst_ - Span);
        toneStart_ = toneStart_ < 0 ? began : std::min(toneStart_, began);
    }
    if (verified_ >= VerifiedSpans && sounded.firstOn >= 0 &&
        sounded.subBlocks * length_ >= MinSeconds * rate_ && offsetsFitAKey() &&
        noiseWasThereBefore(toneStart_)) {
        down_ = true;
        levels_.clear();
        const double start = (double(sounded.firstOn) + 1 - std::min(1.0f, sounded.firstShare)) * length_;
        events.push_back({true, runKey_, std::llround(start)});
    }
}

void DtmfDecision::startRun(const Hit& hit, long long spanFirst)
{
    runKey_ = hit.key;
    runRow_ = hit.row;
    runColumn_ = hit.column;
    runFirst_ = runEnd_ = spanFirst;
    verified_ = 0;
    offsetSum_[0] = offsetSum_[1] = 0;
    excusedNoise_ = 0;
    excusedSpans_ = 0;
    restSum_ = 0;
    restSpans_ = 0;
    // A run of the same pair dropped just now (its spans failed for a while, in strong
    // noise) began where these tones began.
    const bool resumed = runKey_ == droppedKey_ && spanFirst <= droppedAt_;
    pairFirst_ = resumed ? droppedPairFirst_ : spanFirst;
    toneStart_ = resumed ? droppedToneStart_ : -1;
    reference_ = 0;
    quiet_ = 0;
    misses_ = 0;
}

void DtmfDecision::countVerified(const Hit& hit, bool excused)
{
    ++verified_;
    restSum_ += hit.restPower;
    ++restSpans_;
    if (excused && hit.share < float(LineNoiseBelowShare)) {
        excusedNoise_ += hit.restPower;
        ++excusedSpans_;
    }
    // Each tone's offset as a share of its frequency (the turn undone per sub-block).
    for (int i = 0; i < 2; ++i)
        offsetSum_[i] += hit.turn[i] / float(2 * std::numbers::pi * length_ / rate_ *
                                             hz_[std::size_t(i == 0 ? hit.row : hit.column + 4)]);
}

void DtmfDecision::followPair(long long spanFirst)
{
    // The sub-blocks the span added: does the pair sound in them?
    for (long long s = std::max(runEnd_, spanFirst); s < pushed_; ++s) {
        const PairPower power = pairPower(ring_[std::size_t(s % Span)]);
        if (!down_)
            levels_.push_back(power);
        const float share = power.amplitude() / reference_;
        const bool sounds = share >= SoundingShare;
        if (sounds) {
            lastOn_ = s;
            lastOnShare_ = share;
        }
        // One bit per sub-block, newest lowest: a lone blip of noise does not hold a key.
        quiet_ = (quiet_ << 1) | (sounds ? 0u : 1u);
    }
    runEnd_ = pushed_;
}

DtmfDecision::Sounded DtmfDecision::soundedSoFar() const
{
    // Each sub-block counts with its share of the key's level. Noise adds to every sub-block's
    // |C|^2 what a probe picks up of it in a sub-block (L times its power per sample, for white
    // noise), and would lengthen a short pair in strong noise: 30 % of that is taken off first.
    // In one sub-block the noise's part scatters as widely as it weighs, and taking all of it
    // off would also drop the key's own sub-blocks where the noise happened to cancel part of
    // a tone (keys of 100 ms at 8 kHz in noise 6 dB above them no longer reach 24 ms then).
    Sounded sounded;
    const float noise = restSpans_ > 0 ? float(NoiseTakenOff * length_ * restSum_ / restSpans_) : 0.0f;
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        const PairPower& l = levels_[i];
        const float share = l.amplitude() / reference_;
        if (share < SoundingShare)
            continue;
        if (sounded.firstOn < 0) {
            sounded.firstOn = runFirst_ + (long long)i;
            sounded.firstShare = share;
        }
        const float clean =
            PairPower{std::max(0.0f, l.row - noise), std::max(0.0f, l.column - noise)}.amplitude() /
            reference_;
        if (clean >= SoundingShare)
            sounded.subBlocks += std::min(1.0f, clean);
    }
    return sounded;
}

bool DtmfDecision::offsetsFitAKey() const
{
    // The sums over the verified spans, against the limits times their count.
    const float steady = float(MeanToleranceShare) * float(verified_);
    const float apart = float(ApartShare) * float(verified_);
    return std::fabs(offsetSum_[0]) <= steady && std::fabs(offsetSum_[1]) <= steady &&
           std::fabs(offsetSum_[0] - offsetSum_[1]) <= apart;
}

void DtmfDecision::finish(std::vector<DtmfEvent>& events)
{
    endRun(events);
}

// --- receiver -----------------------------------------------------------------------------

DtmfReceiver::DtmfReceiver(double sampleRate) : bank_(sampleRate), decision_(bank_)
{
    pending_.reserve(std::size_t(bank_.subBlockLength()));
}

void DtmfReceiver::feed(const float* samples, std::size_t count, std::vector<DtmfEvent>& events)
{
    const std::size_t L = std::size_t(bank_.subBlockLength());
    std::size_t i = 0;
    if (!pending_.empty()) {
        const std::size_t take = std::min(L - pending_.size(), count);
        pending_.insert(pending_.end(), samples, samples + take);
        i = take;
        if (pending_.size() < L)
            return;
        bank_.analyse(pending_.data(), 1, blocks_.data());
        decision_.push(blocks_[0], events);
        pending_.clear();
    }
    // Whole sub-blocks a batch at a time: the bank runs two side by side.
    while (count - i >= L) {
        const std::size_t n = std::min(blocks_.size(), (count - i) / L);
        bank_.analyse(samples + i, n, blocks_.data());
        for (std::size_t b = 0; b < n; ++b)
            decision_.push(blocks_[b], events);
        i += n * L;
    }
    pending_.insert(pending_.end(), samples + i, samples + count);
}

void DtmfReceiver::finish(std::vector<DtmfEvent>& events)
{
    // As if the recording went on quietly for one more span.
    const std::size_t L = std::size_t(bank_.subBlockLength());
    pending_.resize(std::size_t(DtmfDecision::Span) * L, 0.0f);
    const std::size_t blocks = pending_.size() / L;
    for (std::size_t b = 0; b < blocks; ++b) {
        bank_.analyse(pending_.data() + b * L, 1, blocks_.data());
        decision_.push(blocks_[0], events);
    }
    pending_.clear();
    decision_.finish(events);
}
