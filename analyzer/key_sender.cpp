#include "key_sender.h"

#include "dtmf_keys.h"
#include "tone_synth.h"

#include "tone_output.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

constexpr int ToneRate = 22050;
constexpr int ToneBits = 8;
// A negative length gives a silent slot; a huge one is cut to a minute, which is still far
// beyond the 310 ms slot and keeps the buffer small.
constexpr int MaxToneMs = 60000;

// The component's texts, translated as its own (QT_TRANSLATE_NOOP where written: lupdate finds
// them there).
QString Text(const char* text)
{
    return QCoreApplication::translate("TDTMF", text);
}

} // namespace

KeySender::KeySender(ToneOutput* tone, FeatureReports reports) : tone_(tone), reports_(std::move(reports)) {}

void KeySender::setKeys(const QString& keys)
{
    keys_ = keys;
    if (!keys_.isEmpty()) {
        if (!pending_)
            failureReported_ = false;
        pending_ = true;
    }
}

void KeySender::tick()
{
    if (!pending_)
        return;
    ++position_;
    if (keys_.size() < position_) {
        position_ = 0;
        pending_ = false;
        keys_.clear();
        return;
    }

    const QChar c = keys_.at(position_ - 1);
    const DtmfKey* row = c.unicode() < 128 ? FindDtmfKey(char(c.unicode())) : nullptr;
    if (!row)
        return; // not a key: a silent slot

    const double amplitude = volume_ / 100.0;
    const double seconds = std::clamp(durationMs_, 0, MaxToneMs) / 1000.0;
    play(ToneRate, ToneBits,
         SynthesizeTones(ToneRate, ToneBits, {amplitude, amplitude},
                         {std::int16_t(row->low), std::int16_t(row->high)}, seconds));
}

void KeySender::play(int sampleRate, int bitsPerSample, const std::vector<std::uint8_t>& samples)
{
    // The sequence goes on without the device; the user hears of it once per sequence.
    if (!tone_) {
        if (!failureReported_)
            reports_.failure(Text(QT_TRANSLATE_NOOP("TDTMF", "No playback device: DTMF keys are not sent.")));
        failureReported_ = true;
        return;
    }
    if (!tone_->play(sampleRate, bitsPerSample, samples)) {
        if (!failureReported_)
            reports_.failure(Text(QT_TRANSLATE_NOOP(
                "TDTMF", "The playback device could not be opened: DTMF keys are not sent.")));
        failureReported_ = true;
        lost_ = true;
    } else if (lost_) {
        lost_ = false;
        reports_.notice(
            Text(QT_TRANSLATE_NOOP("TDTMF", "The playback device is back: DTMF keys are sent again.")));
    }
}

void KeySender::watch()
{
    if (!tone_ || !pending_ || lost_)
        return;
    const QString why = tone_->failure();
    if (why.isEmpty())
        return;
    lost_ = true;
    tone_->stop();
    reports_.failure(
        Text(QT_TRANSLATE_NOOP("TDTMF", "The playback device stopped: %1. DTMF keys are not sent."))
            .arg(why));
}

void KeySender::stop()
{
    if (tone_)
        tone_->stop();
}
