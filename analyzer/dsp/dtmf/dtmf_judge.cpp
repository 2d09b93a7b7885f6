// The judge of a span: the strongest tone of each group, measured with its offset undone, and
// the checks a key's pair must pass.
#include "dtmf_receiver.h"
#include "dtmf_receiver_limits.h"
#include "dtmf_keys.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace dtmf_receiver_limits;

namespace {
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
    : length_(bank.subBlockLength()), rate_(bank.sampleRate()),
      maxNoiseOverTone_(MaxNoiseOverTone * std::min(1.0, NoiseRateSpare * rate_ / NoiseRate))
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
    const auto withinTolerance = [&](int p) {
        return std::fabs(tones[p].offsetHz) <= ToleranceShare * hz_[std::size_t(p)];
    };
    if (!withinTolerance(row) || !withinTolerance(column)) {
        // One tone shifted for a codec's frame, the other in place (see the header).
        Hit drifted;
        drifted.row = row;
        drifted.column = column - 4;
        drifted.drifted =
            tonesEnergy >= SmearShare * energy && (withinTolerance(row) || withinTolerance(column));
        return drifted;
    }
    // White noise of the rest's energy would give |X|^2 of that energy at any frequency: in
    // strong noise another tone of the group may come near the key's by chance, and only one
    // that stands out of the noise counts. The rest counts as noise up to the noise a key is
    // promised to stand, less at a low rate (see the header).
    const float rest =
        float(std::clamp(energy - tonesEnergy, 0.0, maxNoiseOverTone_ * 2 * std::min(er, ec) / n));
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
