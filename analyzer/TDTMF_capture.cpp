// The capture path's side of the component: its settings, the batches its device thread hands
// over and the events they carry (see capture_path.h for the trigger and the recording).
#include "TDTMF.h"

#include "capture_path.h"

#include <QMetaMethod>

void TDTMF::setTriggerOff_Record_Sound(bool v)
{
    recordSound_ = v;
    if (!v)
        capture_->forgetPreRoll(); // old sound must not open a later passage
    SyncCaptureSettings();
}

const TriggerState& TDTMF::trigger() const
{
    return capture_->trigger();
}

void TDTMF::SyncCaptureSettings()
{
    if (!capture_)
        return;
    CapturePath::Settings s;
    s.analysis = analysis().Settings;
    s.threshold = triggerThreshold_;
    s.timeMs = triggerTimeMs_;
    s.record = recordSound_;
    s.live = startRealTime_;
    capture_->setSettings(s);
}

void TDTMF::CloseInput()
{
    devices_.input->close();
    capture_->flush([this](CaptureBatch&& b) { PostCaptureBatch(std::move(b)); });
}

bool TDTMF::soundPaced() const
{
    return devices_.input && devices_.input->deliversOnOwnThread() && devices_.input->isOpen() &&
           !supervisor_.lost();
}

void TDTMF::StepTrigger()
{
    CaptureEvents events;
    capture_->stepTrigger(analysis().Last.levelPercent, events);
    RaiseCaptureEvents(events, false);
}

// The device's thread: a batch goes to the component's thread, never waiting for it.
void TDTMF::PostCaptureBatch(CaptureBatch&& batch)
{
    auto shared = std::make_shared<CaptureBatch>(std::move(batch));
    QMetaObject::invokeMethod(
        this, [this, shared] { TakeCaptureBatch(*shared); }, Qt::QueuedConnection);
}

void TDTMF::TakeCaptureBatch(CaptureBatch& batch)
{
    // More sound waits behind this: its pictures would be painted over at once, so only the
    // newest batch's are kept. Every block's events still go out.
    const bool behind = capture_->batchTaken();
    const std::size_t samples = batch.sound.size();
    NoteCapturedSound(samples);
    if (samples > 0 && isSignalConnected(QMetaMethod::fromSignal(&TDTMF::SoundCaptured)))
        emit SoundCaptured(this, std::make_shared<const std::vector<std::int16_t>>(std::move(batch.sound)));
    capture_->raisingBatch(batch);
    RaiseCaptureEvents(batch.events, behind);
    if (!behind)
        AlignFrameTick(samples);
}

void TDTMF::RaiseCaptureEvents(CaptureEvents& events, bool behind)
{
    for (CaptureEvent& e : events) {
        switch (e.kind) {
        case CaptureEvent::Analysed:
        case CaptureEvent::Recorded:
            GuardBlock([&] {
                if (e.kind == CaptureEvent::Analysed) {
                    TakeAnalysedBlock(*e.block, behind);
                } else {
                    const CapturedBlock& b = *e.block;
                    emit BlockCaptured(this, b.bytes.data(), b.bytes.size());
                    EmitToneAndKey();
                    emit BlockAnalysed(this, {b.bytes.data(), b.bytes.size(), b.level, b.peaks});
                    repeatingFailure_.clear();
                }
            });
            break;
        case CaptureEvent::RecordSound: emit RecordSound(this, e.number, e.text); break;
        case CaptureEvent::TriggerOff: emit TriggerOff(this, e.on); break;
        case CaptureEvent::RecordingFinished:
            emit RecordingFinished(this, e.path);
            recognizer_.recordingFinished(e.text);
            break;
        case CaptureEvent::Failure: reportFailure(e.text); break;
        case CaptureEvent::BlockFailure: reportRepeatingFailure(e.text); break;
        }
    }
}

void TDTMF::TakeAnalysedBlock(CapturedBlock& block, bool behind)
{
    LastAnalysis& last = state().Last;
    last.levelPercent = block.level;
    last.peaks = block.peaks;
    if (!behind && !block.frame.empty()) {
        last.frame.refill().Y = std::move(block.frame);
        last.levels.Y = std::move(block.levels);
        TXYSeries& spectrum = last.spectrum.refill();
        spectrum.X = std::move(block.spectrum.X);
        spectrum.Y = std::move(block.spectrum.Y);
        spectrum.Text = std::move(block.spectrum.Text);
    }
    noise_.harvest(block.bytes.data(), block.bytes.size(), analysis().Settings.separators);
}
