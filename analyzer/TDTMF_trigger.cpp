// Level trigger and recording of triggered sound.
//
// One step per 100 ms tick; "count" is BelowThresholdCount, Limit = TriggerOff_Time_ms div 100:
//   off, level >= threshold            -> count 0, start a recording if enabled, TriggerOff(true), on
//   off, level <  threshold            -> count + 1 (reset to 0 past Limit), off
//   on,  level >= threshold            -> count 0, on
//   on,  level <  threshold, count + 1 <= Limit -> on
//   on,  level <  threshold, count + 1 >  Limit -> count 0, TriggerOff(false), finish the
//                                                 recording and recognise it if enabled, off
// A recording that finds "record sound" or live analysis off at trigger-off stays open and
// takes the next passages too, until a trigger-off finds both on.
//
// Settled here: a passage is recorded from its first loud block. The level is looked at once per
// tick, after the blocks that made it loud have been analysed, so while "record sound" is on and
// nothing is recorded the latest blocks (TriggerRecorder::PreRollBytes, about 0.2 s) are kept, and
// a trigger-on writes them first. The file thus begins up to 0.2 s before the passage.
#include "TDTMF.h"

#include "number_format.h"
#include "trigger_recorder.h"

#include <QFileInfo>

namespace {

// "dd.mm.yyyy_hh-mm-ss.wav" from one clock reading, so that a passage starting at midnight
// cannot get the date of one day and the time of the next.
QString RecordFileNameFor(const QDateTime& t)
{
    return t.toString(QStringLiteral("dd.MM.yyyy_HH-mm-ss")) + QStringLiteral(".wav");
}

// Tries of one name before creating fails (a folder full of them, or a name that always clashes).
constexpr int MaxNameSuffix = 10000;

int SizeKb(std::int64_t bytes)
{
    return int(RoundHalfEven(double(bytes) / 1024.0));
}

} // namespace

void TDTMF::setTriggerOff_Record_Sound(bool v)
{
    recordSound_ = v;
    if (!v && recorder_)
        recorder_->forgetPreRoll(); // old sound must not open a later passage
}

void TDTMF::CheckLevelTrigger()
{
    AnalysisState& st = state();
    TriggerState& t = st.Trigger;

    if (st.LevelPercent < triggerThreshold_) {
        ++t.BelowThresholdCount;
    } else {
        t.BelowThresholdCount = 0;
        if (!t.TriggerOn) {
            if (startRealTime_ && recordSound_ && !t.RecordingOpen)
                StartRecording();
            else if (startRealTime_ && recordSound_)
                WritePreRoll(); // a recording left open takes this passage too, from its start
            t.TriggerOn = true;
            emit TriggerOff(this, true);
        }
    }

    const int limit = triggerTimeMs_ / FrameIntervalMs;
    if (t.BelowThresholdCount > limit) {
        t.BelowThresholdCount = 0;
        if (t.TriggerOn) {
            t.TriggerOn = false;
            emit TriggerOff(this, false);
            if (startRealTime_ && recordSound_ && t.RecordingOpen) {
                const bool finished = FinishRecording();
                t.RecordingOpen = false;
                if (finished)
                    emit RecordingFinished(
                        this, QFileInfo(QString::fromStdString(t.RecordFileName)).absoluteFilePath());
                if (finished && recognize_)
                    RecognizeRecording(QString::fromStdString(t.RecordFileName));
            }
        }
    }
}

void TDTMF::StartRecording()
{
    TriggerState& t = state().Trigger;
    t.RecordedBytes = 0;
    const QDateTime now = devices_.clock ? devices_.clock->now() : QDateTime::currentDateTime();
    if (!recorder_)
        recorder_ = std::make_unique<TriggerRecorder>();
    // Never over an earlier recording (two passages in one second, two recorders in one folder,
    // the clock set back): the file is created only if the name is free, else _2, _3...
    const QString base = RecordFileNameFor(now);
    QString name = base;
    QString error;
    for (int n = 2; !recorder_->create(name, error); ++n) {
        if (!recorder_->nameTaken() || n > MaxNameSuffix) {
            t.RecordFileName = name.toStdString();
            recorder_->forgetPreRoll();
            // The trigger still switches on; the next passage tries again with a new file.
            reportFailure(tr("Cannot create the recording %1").arg(error));
            return;
        }
        name = base.chopped(4) + QStringLiteral("_%1.wav").arg(n);
    }
    t.RecordFileName = name.toStdString();
    t.RecordingOpen = true;
    WritePreRoll();
}

void TDTMF::WritePreRoll()
{
    TriggerState& t = state().Trigger;
    if (!recorder_ || !t.RecordingOpen)
        return;
    QString error;
    std::size_t bytes = 0;
    const bool ok = recorder_->appendPreRoll(bytes, error);
    t.RecordedBytes += std::int64_t(bytes);
    if (ok)
        return;
    recorder_->abandon();
    t.RecordingOpen = false;
    reportFailure(tr("Recording stopped: cannot write %1")
                      .arg(error.isEmpty() ? QString::fromStdString(t.RecordFileName) : error));
}

void TDTMF::RecordCapturedBlock(const std::uint8_t* data, std::size_t count)
{
    TriggerState& t = state().Trigger;
    const bool recording = t.TriggerOn && recordSound_ && t.RecordingOpen;
    if (!t.TriggerOn && recordSound_) {
        if (!recorder_)
            recorder_ = std::make_unique<TriggerRecorder>();
        recorder_->keep(data, count);
    }
    if (recording) {
        QString error;
        if (recorder_ && recorder_->append(data, count, error)) {
            t.RecordedBytes += std::int64_t(count);
            emit RecordSound(this, SizeKb(t.RecordedBytes), QStringLiteral("Start record"));
        } else {
            // What was written stays a playable file; the rest of the passage is not recorded.
            if (recorder_)
                recorder_->abandon();
            t.RecordingOpen = false;
            reportFailure(tr("Recording stopped: cannot write %1")
                              .arg(error.isEmpty() ? QString::fromStdString(t.RecordFileName) : error));
        }
    }
    if (!t.TriggerOn && recordSound_)
        emit RecordSound(this, SizeKb(t.RecordedBytes), QStringLiteral("Stop record"));
}

bool TDTMF::FinishRecording()
{
    QString error;
    if (recorder_ && recorder_->finish(error))
        return true;
    if (recorder_)
        recorder_->abandon();
    reportFailure(tr("Cannot finish the recording %1")
                      .arg(error.isEmpty() ? QString::fromStdString(state().Trigger.RecordFileName) : error));
    return false;
}

void TDTMF::FinishOpenRecordingOnDestroy()
{
    TriggerState& t = state().Trigger;
    if (!t.RecordingOpen)
        return;
    t.TriggerOn = false;
    t.RecordingOpen = false;
    FinishRecording();
}
