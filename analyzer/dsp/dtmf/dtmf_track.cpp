// The run of spans that found one key: when it goes down and up, and what it must have shown.
#include "dtmf_receiver.h"
#include "dtmf_receiver_limits.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

using namespace dtmf_receiver_limits;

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

DtmfDecision::Line DtmfDecision::lineBefore(long long start, int margin, int count) const
{
    // Tones that began longer ago than is kept are compared with the oldest kept: they have
    // sounded for that long without becoming a key.
    const long long from = std::max(start - margin - count, pushed_ - History);
    Line line;
    if (from < 0)
        return line; // the stream begins with the key: nothing to compare
    double energy = 0, keypad = 0;
    for (long long s = from; s < from + count; ++s) {
        const Past& past = past_[std::size_t(s % History)];
        energy += past.energy;
        for (float tone : past.tone)
            keypad += tone;
    }
    line.power = energy / (double(count) * length_);
    line.keypad = keypad / (double(count) * 8);
    return line;
}

bool DtmfDecision::noiseWasThereBefore(long long start) const
{
    if (excusedSpans_ == 0)
        return true;
    const double before = lineBefore(start, LineNoiseMargin, LineNoiseSubBlocks).power;
    const double under = excusedNoise_ / excusedSpans_;
    return before < 0 || before <= under * DbPower(LineNoiseDb);
}

DtmfDecision::Before DtmfDecision::lineBeforeTones(long long start) const
{
    // The quietest of the stretches: a codec brings a tone in over up to a frame (20 to 30 ms)
    // before its pair is seen, and the stretches nearest the tones may hold that; a key 40 ms
    // after another leaves them clear of the one before.
    Line quietest;
    for (int margin = LineNoiseMargin; margin <= QuietFarthest; ++margin) {
        const Line line = lineBefore(start, margin, QuietSubBlocks);
        if (line.power < 0)
            break; // and so are those further back
        const bool first = quietest.power < 0;
        quietest.power = first ? line.power : std::min(quietest.power, line.power);
        quietest.keypad = first ? line.keypad : std::min(quietest.keypad, line.keypad);
    }
    if (quietest.power < 0)
        return Before::Quiet;
    if (quietest.keypad <= double(reference_) * reference_ * DbPower(-QuietUnderToneDb))
        return Before::Quiet;
    const double under = restSpans_ > 0 ? restSum_ / restSpans_ : 0;
    return quietest.power <= under * DbPower(LineNoiseDb) ? Before::Noise : Before::Busy;
}

bool DtmfDecision::toneGoesOn(const DtmfSubBlock* span) const
{
    // White noise of power s^2 per sample gives a tone's sum over the span n s^2.
    const float noise = restSpans_ > 0 ? float(restSum_ / restSpans_) * float(Span * length_) : 0.0f;
    for (int i = 0; i < 2; ++i) {
        const std::size_t p = std::size_t(i == 0 ? runRow_ : runColumn_ + 4);
        float xr = 0, xi = 0;
        for (int k = 0; k < Span; ++k) {
            const float cr = span[k].re[p], ci = span[k].im[p];
            const float rr = turnRe_[std::size_t(k)][p], ri = turnIm_[std::size_t(k)][p];
            xr += cr * rr - ci * ri;
            xi += cr * ri + ci * rr;
        }
        const float energy = xr * xr + xi * xi;
        if (energy >= toneEnergy_[i] * DbPower(-GoesOnWithinDb) &&
            energy >= noise * DbPower(GoesOnOverNoiseDb))
            return true;
    }
    return false;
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

void DtmfDecision::reportHeld(std::vector<DtmfEvent>& events)
{
    if (!heldBack_)
        return;
    heldBack_ = false;
    events.push_back({true, runKey_, heldStart_});
}

void DtmfDecision::endRun(std::vector<DtmfEvent>& events, bool refuseHeld)
{
    const bool refused = heldBack_ && refuseHeld;
    if (refused) {
        heldBack_ = false;
        down_ = false;
    }
    reportHeld(events);
    droppedKey_ = down_ || refused ? 0 : runKey_;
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
    // Spans that neither count for a key that is not down yet nor against it: a packet lost, or
    // one of its tones shifted for a codec's frame.
    const bool drifted =
        runKey_ != 0 && !down_ && hit.drifted && hit.row == runRow_ && hit.column == runColumn_;
    const bool lost =
        drifted || (runKey_ != 0 && !down_ && (hit.key == 0 || hit.key == runKey_) && packetLost(span));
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
        for (int i = 0; i < 2; ++i)
            toneEnergy_[i] = std::max(toneEnergy_[i], hit.re[i] * hit.re[i] + hit.im[i] * hit.im[i]);
        lastHitEnd_ = pushed_;
        tonesStopped_ = false;
    } else if (!lost) {
        ++misses_;
        if (heldBack_ && spanFirst >= lastHitEnd_ + StopSubBlocks && !toneGoesOn(span))
            tonesStopped_ = true;
    }
    followPair(spanFirst);
    const bool silent = std::popcount(quiet_ & QuietWindow) >= QuietToEnd;
    const bool ended = down_ ? silent || misses_ >= MissesToEnd : misses_ >= MissesToDrop;
    if (ended) {
        // Spans that fail while the pair is not silent: its tones have stopped together, or
        // this was no key.
        endRun(events, !silent && !tonesStopped_);
        return;
    }
    if (double(pushed_ - downAt_) * length_ >= HoldBackSeconds * rate_)
        reportHeld(events);
    if (down_ || (hit.key != runKey_ && !lost) || drifted)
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
        const Before before = lineBeforeTones(tonesBegan(toneStart_));
        if (before == Before::Busy)
            return;
        down_ = true;
        levels_.clear();
        const double start = (double(sounded.firstOn) + 1 - std::min(1.0f, sounded.firstShare)) * length_;
        if (before == Before::Noise) {
            heldBack_ = true;
            heldStart_ = std::llround(start);
            downAt_ = pushed_;
        } else {
            events.push_back({true, runKey_, std::llround(start)});
        }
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
    toneEnergy_[0] = toneEnergy_[1] = 0;
    tonesStopped_ = false;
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
    //
    // A codec brings a key in over a frame (30 ms in G.723.1), and the pair rises toward its
    // level: the sub-blocks of that rise, each at least as strong as the one that sounded before
    // it and under the key's level, count whole. The first, the key's edge, counts with its
    // share; the rise is over at the key's level or at the first sub-block that falls.
    Sounded sounded;
    const float noise = restSpans_ > 0 ? float(NoiseTakenOff * length_ * restSum_ / restSpans_) : 0.0f;
    bool counted = false, risen = false; // a sub-block counted yet; the rise is over
    float before = 0;                    // the share of the last sub-block counted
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
        if (clean < SoundingShare)
            continue;
        const bool rises = counted && !risen && clean < 1 && clean >= before;
        risen = !rises && (counted || clean >= 1);
        sounded.subBlocks += rises ? 1.0f : std::min(1.0f, clean);
        counted = true;
        before = clean;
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
