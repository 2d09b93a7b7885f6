// DTMF sender: one key per KeyTimer tick.
#include "TDTMF.h"

#include "dtmf_keys.h"
#include "tone_synth.h"

#include <algorithm>

namespace {

constexpr int ToneRate = 22050;
constexpr int ToneBits = 8;
// A negative length gives a silent slot; a huge one is cut to a minute, which is still far
// beyond the 310 ms slot and keeps the buffer small.
constexpr int MaxToneMs = 60000;

} // namespace

void TDTMF::setDTMF_keys(const QString& keys)
{
    dtmfKeys_ = keys;
    if (!dtmfKeys_.isEmpty()) {
        if (!KeysPending)
            toneFailureReported_ = false;
        KeysPending = true;
    }
}

void TDTMF::KeyTimerTick()
{
    if (!KeysPending)
        return;
    AnalysisState& st = state();
    ++st.KeyPosition;
    if (dtmfKeys_.size() < st.KeyPosition) {
        st.KeyPosition = 0;
        KeysPending = false;
        dtmfKeys_.clear();
        return;
    }

    const QChar c = dtmfKeys_.at(st.KeyPosition - 1);
    const DtmfKey* row = c.unicode() < 128 ? FindDtmfKey(char(c.unicode())) : nullptr;
    if (!row)
        return; // not a key: a silent slot

    const double amplitude = dtmfVolume_ / 100.0;
    const double seconds = std::clamp(dtmfDurationMs_, 0, MaxToneMs) / 1000.0;
    PlayToneBuffer(ToneRate, ToneBits,
                   SynthesizeTones(ToneRate, ToneBits, {amplitude, amplitude},
                                   {std::int16_t(row->low), std::int16_t(row->high)}, seconds));
}

void TDTMF::PlayToneBuffer(int sampleRate, int bitsPerSample, const std::vector<std::uint8_t>& samples)
{
    // The sequence goes on without the device; the user hears of it once per sequence.
    if (!devices_.tone) {
        if (!toneFailureReported_)
            reportFailure(tr("No playback device: DTMF keys are not sent."));
        toneFailureReported_ = true;
        return;
    }
    if (!devices_.tone->play(sampleRate, bitsPerSample, samples)) {
        if (!toneFailureReported_)
            reportFailure(tr("The playback device could not be opened: DTMF keys are not sent."));
        toneFailureReported_ = true;
        toneLost_ = true;
    } else if (toneLost_) {
        toneLost_ = false;
        reportNotice(tr("The playback device is back: DTMF keys are sent again."));
    }
}

void TDTMF::StopTone()
{
    if (devices_.tone)
        devices_.tone->stop();
}
