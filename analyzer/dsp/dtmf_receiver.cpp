#include "dtmf_receiver.h"

#include "dtmf_keys.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double SubBlockSeconds = 0.003125;
constexpr double HarmonicLimitOfRate = 0.45; // harmonics above this share of the rate: not probed

// The limits of the decision (see the header).
constexpr double ToleranceShare = 0.025;   // measured offset, share of the nominal frequency
constexpr double TrackShare = 0.03;        // largest offset undone before summing
constexpr double MinAmplitude = 0.00316;   // -50 dBFS
constexpr double MaxTwistDb = 10;          // either way
constexpr double RelativePeakDb = 8;       // over the other tones of the group
constexpr double MinToneShare = 0.12;      // of the span's energy
constexpr double HarmonicDb = 15;          // below the tone
constexpr double HarmonicOverNoise = 8;    // a harmonic weaker than this times the noise is noise
constexpr double MinSeconds = 0.026;       // tone pair length for a key
constexpr float SoundingShare = 0.5f;      // a sub-block sounds when its pair reaches this share
constexpr int MissesToEnd = 2;

float DbPower(double db)
{
    return float(std::pow(10.0, db / 10));
}

#if defined(__GNUC__)
using v8f = float __attribute__((vector_size(32)));
#endif
} // namespace

DtmfFilterBank::DtmfFilterBank(double sampleRate) : rate_(std::max(sampleRate, MinSampleRate))
{
    length_ = std::max(1, int(std::lround(rate_ * SubBlockSeconds)));
    for (int t = 0; t < 8; ++t) {
        const double f = t < 4 ? DtmfRowTonesHz[std::size_t(t)] : DtmfColumnTonesHz[std::size_t(t - 4)];
        for (int h = 1; h <= 3; ++h) {
            const double hz = f * h;
            hz_[std::size_t((h - 1) * 8 + t)] = h == 1 || hz < HarmonicLimitOfRate * rate_ ? hz : 0;
        }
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
    float s1[DtmfProbeCount], s2[DtmfProbeCount];
    for (std::size_t b = 0; b < count; ++b) {
        const float* x = samples + b * std::size_t(L);
        float sum = 0, energy = 0;
#if defined(__GNUC__)
        // Goertzel recurrences of all probes side by side: s = x + 2 cos w s1 - s2.
        v8f c0, c1, c2;
        __builtin_memcpy(&c0, coef_.data(), sizeof c0);
        __builtin_memcpy(&c1, coef_.data() + 8, sizeof c1);
        __builtin_memcpy(&c2, coef_.data() + 16, sizeof c2);
        v8f a1 = {}, a2 = {}, b1 = {}, b2 = {}, d1 = {}, d2 = {};
        for (int n = 0; n < L; ++n) {
            const float v = x[n];
            const v8f na = c0 * a1 + (v - a2);
            const v8f nb = c1 * b1 + (v - b2);
            const v8f nd = c2 * d1 + (v - d2);
            a2 = a1;
            a1 = na;
            b2 = b1;
            b1 = nb;
            d2 = d1;
            d1 = nd;
            sum += v;
            energy += v * v;
        }
        __builtin_memcpy(s1, &a1, sizeof a1);
        __builtin_memcpy(s1 + 8, &b1, sizeof b1);
        __builtin_memcpy(s1 + 16, &d1, sizeof d1);
        __builtin_memcpy(s2, &a2, sizeof a2);
        __builtin_memcpy(s2 + 8, &b2, sizeof b2);
        __builtin_memcpy(s2 + 16, &d2, sizeof d2);
#else
        std::fill(std::begin(s1), std::end(s1), 0.0f);
        std::fill(std::begin(s2), std::end(s2), 0.0f);
        for (int n = 0; n < L; ++n) {
            const float v = x[n];
            for (int p = 0; p < DtmfProbeCount; ++p) {
                const float s = coef_[std::size_t(p)] * s1[p] + (v - s2[p]);
                s2[p] = s1[p];
                s1[p] = s;
            }
            sum += v;
            energy += v * v;
        }
#endif
        DtmfSubBlock& o = out[b];
        for (std::size_t p = 0; p < std::size_t(DtmfProbeCount); ++p) {
            // y = s1 - e^{-iw} s2 = sum x[n] e^{iw(L-1-n)}; times e^{-iw(L-1)} gives the DFT.
            const float yr = s1[p] - cos_[p] * s2[p], yi = sin_[p] * s2[p];
            o.re[p] = yr * finishRe_[p] - yi * finishIm_[p];
            o.im[p] = yr * finishIm_[p] + yi * finishRe_[p];
        }
        o.sum = sum;
        o.energy = energy;
    }
}

// --- decision -----------------------------------------------------------------------------

namespace {
constexpr int Span = DtmfDecision::Span;

// Angle to (-pi, pi].
float Wrap(float a)
{
    constexpr float Pi = std::numbers::pi_v<float>, TwoPi = 2 * std::numbers::pi_v<float>;
    return a - TwoPi * std::floor((a + Pi) / TwoPi);
}
} // namespace

DtmfDecision::DtmfDecision(const DtmfFilterBank& bank) : length_(bank.subBlockLength()), rate_(bank.sampleRate())
{
    for (int p = 0; p < DtmfProbeCount; ++p) {
        const double hz = bank.probeHz(p);
        hz_[std::size_t(p)] = hz;
        const double w = 2 * std::numbers::pi * hz / rate_;
        stepRe_[std::size_t(p)] = float(std::cos(w * length_));
        stepIm_[std::size_t(p)] = float(-std::sin(w * length_));
        maxTurn_[std::size_t(p)] = float(2 * std::numbers::pi * TrackShare * hz * length_ / rate_);
    }
    levels_.reserve(64);
}

DtmfDecision::Aligned DtmfDecision::align(const DtmfSubBlock* span, int probe) const
{
    const std::size_t p = std::size_t(probe);
    Aligned a;
    float rr = 1, ri = 0;
    for (int k = 0; k < Span; ++k) {
        const float cr = span[k].re[p], ci = span[k].im[p];
        a.re[k] = cr * rr - ci * ri;
        a.im[k] = cr * ri + ci * rr;
        const float nr = rr * stepRe_[p] - ri * stepIm_[p];
        ri = rr * stepIm_[p] + ri * stepRe_[p];
        rr = nr;
    }
    return a;
}

DtmfDecision::Tone DtmfDecision::measure(const Aligned& a, int probe, const Tone* tone, int harmonic) const
{
    const std::size_t p = std::size_t(probe);
    const float* ar = a.re;
    const float* ai = a.im;
    Tone t;
    if (tone) {
        t.turn = tone->turn * float(harmonic);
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
        const float coarse = std::atan2(zi, zr);
        const float half = std::atan2(h2i * h1r - h2r * h1i, h2r * h1r + h2i * h1i);
        const float turn = coarse + Wrap(half - coarse * (Span / 2)) / (Span / 2);
        t.offsetHz = float(turn * rate_ / (2 * std::numbers::pi * length_));
        t.turn = std::clamp(turn, -maxTurn_[p], maxTurn_[p]);
    }
    // Sum with the offset undone; a harmonic lies near a column tone (2 x 697 = 1394 by
    // 1336), and tapering its span keeps that tone's leakage down.
    static constexpr float Taper[Span] = {0.25f, 0.75f, 1.25f, 1.75f, 1.75f, 1.25f, 0.75f, 0.25f};
    const float vr = std::cos(t.turn), vi = -std::sin(t.turn);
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
    return t;
}

DtmfDecision::Hit DtmfDecision::judge(const DtmfSubBlock* span) const
{
    const float n = float(Span * length_);
    // |X| of a tone of amplitude a over n samples is a n / 2.
    const float minEnergy = float(MinAmplitude * MinAmplitude) * n * n / 4;
    // The strongest of each group at its nominal frequency over the span (25 ms: the
    // neighbour of a tone is at least 20 dB down). Most spans (silence, weak sound) end here.
    Aligned aligned[8];
    float nominal[8];
    int row = 0, column = 4;
    for (int p = 0; p < 8; ++p) {
        aligned[p] = align(span, p);
        float xr = 0, xi = 0;
        for (int k = 0; k < Span; ++k) {
            xr += aligned[p].re[k];
            xi += aligned[p].im[k];
        }
        nominal[p] = xr * xr + xi * xi;
        if (p < 4 && nominal[p] > nominal[row])
            row = p;
        if (p >= 4 && nominal[p] > nominal[column])
            column = p;
    }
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
    tones[row] = measure(aligned[row], row);
    tones[column] = measure(aligned[column], column);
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
    const float peak = DbPower(RelativePeakDb);
    for (int p = 0; p < 8; ++p)
        if (p != row && p != column && nominal[p] * peak > (p < 4 ? er : ec))
            return {};
    // White noise of the rest's energy would give |X|^2 of that energy at any frequency; a
    // harmonic must stand out of it to count.
    const float noise = float(std::max(0.0, energy - tonesEnergy)) * HarmonicOverNoise;
    const float harmonic = DbPower(-HarmonicDb);
    for (int p : {row, column}) {
        for (int h = 1; h <= 2; ++h) {
            const int q = p + 8 * h;
            // The second harmonics of 697, 770 and 852 Hz lie 4.3 % above the column tones
            // of keys 2, 6 and c, too near to tell apart in 25 ms.
            const int other = p == row ? column : row;
            if (hz_[std::size_t(q)] <= 0 || std::fabs(hz_[std::size_t(q)] / hz_[std::size_t(other)] - 1) < 0.05)
                continue;
            const float eh = measure(align(span, q), q, &tones[p], h + 1).energy;
            if (eh > tones[p].energy * harmonic && eh > noise)
                return {};
        }
    }
    Hit hit;
    hit.key = DtmfKeypad[std::size_t(row)][column - 4];
    hit.row = row;
    hit.column = column - 4;
    // |X| over the span is Span times a sub-block's |C| for a steady tone.
    hit.level = std::sqrt(std::sqrt(er) * std::sqrt(ec)) / Span;
    return hit;
}

float DtmfDecision::pairAmplitude(const DtmfSubBlock& b) const
{
    const std::size_t r = std::size_t(runRow_), c = std::size_t(runColumn_ + 4);
    const float ar = std::sqrt(b.re[r] * b.re[r] + b.im[r] * b.im[r]);
    const float ac = std::sqrt(b.re[c] * b.re[c] + b.im[c] * b.im[c]);
    return std::sqrt(ar * ac);
}

void DtmfDecision::endRun(std::vector<DtmfEvent>& events)
{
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
    if (!EndsSpan(pushed_)) {
        ++pushed_;
        return;
    }
    // The span ends at `at`: it starts right after it in the doubled ring.
    const Hit hit = judge(&ring_[at + 1]);
    ++pushed_;
    track(hit, events);
}

void DtmfDecision::push(const DtmfSubBlock& block, const Hit& judged, std::vector<DtmfEvent>& events)
{
    const std::size_t at = std::size_t(pushed_ % Span);
    ring_[at] = block;
    ring_[at + Span] = block;
    const bool ends = EndsSpan(pushed_);
    ++pushed_;
    if (ends)
        track(judged, events);
}

void DtmfDecision::track(const Hit& hit, std::vector<DtmfEvent>& events)
{
    const long long spanFirst = pushed_ - Span;
    lastHit_ = hit.key;
    if (runKey_ != 0 && hit.key != runKey_) {
        // Another key ends the run at once; silence only after MissesToEnd spans.
        if (hit.key != 0 || ++misses_ >= MissesToEnd)
            endRun(events);
    }
    if (hit.key == 0)
        return;
    if (runKey_ == 0) {
        runKey_ = hit.key;
        runRow_ = hit.row;
        runColumn_ = hit.column;
        runFirst_ = runEnd_ = spanFirst;
        reference_ = 0;
    }
    misses_ = 0;
    reference_ = std::max(reference_, hit.level);
    // The sub-blocks not yet in the run (after a miss, those of the failed span too).
    for (long long s = std::max(runEnd_, spanFirst); s < pushed_; ++s) {
        const float a = pairAmplitude(ring_[std::size_t(s % Span)]);
        if (!down_)
            levels_.push_back(a);
        const float share = a / reference_;
        if (share >= SoundingShare) {
            lastOn_ = s;
            lastOnShare_ = share;
        }
    }
    runEnd_ = pushed_;
    if (down_)
        return;
    // How long the pair has sounded, each sub-block with its share of the key's level.
    double sounded = 0;
    long long firstOn = -1;
    float firstShare = 0;
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        const float share = levels_[i] / reference_;
        if (share < SoundingShare)
            continue;
        if (firstOn < 0) {
            firstOn = runFirst_ + (long long)i;
            firstShare = share;
        }
        sounded += std::min(1.0f, share);
    }
    if (firstOn >= 0 && sounded * length_ >= MinSeconds * rate_) {
        down_ = true;
        levels_.clear();
        const double start = (double(firstOn) + 1 - std::min(1.0f, firstShare)) * length_;
        events.push_back({true, runKey_, std::llround(start)});
    }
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
        bank_.analyse(pending_.data(), 1, &block_);
        decision_.push(block_, events);
        pending_.clear();
    }
    for (; count - i >= L; i += L) {
        bank_.analyse(samples + i, 1, &block_);
        decision_.push(block_, events);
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
        bank_.analyse(pending_.data() + b * L, 1, &block_);
        decision_.push(block_, events);
    }
    pending_.clear();
    decision_.finish(events);
}
