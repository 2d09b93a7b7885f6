/*
 * Takes captured 16-bit samples on the device's thread, turns each block into bytes, analyses it
 * when live analysis is on, feeds the recorder and the level trigger, and gathers the resulting
 * events and the raw sound into batch_. A batch is handed to the Post callback once StepSamples
 * samples have come in since the last trigger step, or by flush. Settings and the request to
 * forget the pre-roll are the only state guarded by mutex_; they are copied or acted on by the
 * capturing side, which alone touches trigger_, recorder_ and batch_. The trigger step follows the
 * same rules as the component's level trigger.
 */
#include "capture_path.h"

#include "number_format.h"
#include "clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include <exception>

namespace {

// The component's texts, translated as its own (QT_TRANSLATE_NOOP where written: lupdate finds
// them there).
QString Tr(const char* text)
{
    // The context "TDTMF" must match the one in the QT_TRANSLATE_NOOP marks, or the lookups find
    // no translation.
    return QCoreApplication::translate("TDTMF", text);
}

// "dd.mm.yyyy_hh-mm-ss.wav" from one clock reading, so that a passage starting at midnight
// cannot get the date of one day and the time of the next.
QString RecordFileNameFor(const QDateTime& t)
{
    return t.toString(QStringLiteral("dd.MM.yyyy_HH-mm-ss")) + QStringLiteral(".wav");
}

// Tries of one name before creating fails (a folder full of them, or a name that always clashes).
constexpr int MaxNameSuffix = 10000;

// Callers set only the fields their kind uses; the rest keep these defaults.
CaptureEvent Event(CaptureEvent::Kind kind, std::shared_ptr<CapturedBlock> block = {}, int number = 0,
                   bool on = false, QString text = {}, QString path = {})
{
    CaptureEvent e;
    e.kind = kind;
    e.block = std::move(block);
    e.number = number;
    e.on = on;
    e.text = std::move(text);
    e.path = std::move(path);
    return e;
}

// Rounds bytes / 1024 with RoundHalfEven; 10240 bytes gives 10.
int SizeKb(std::int64_t bytes)
{
    return int(RoundHalfEven(double(bytes) / 1024.0));
}

} // namespace

CapturePath::CapturePath(const Clock* clock) : clock_(clock) {}

CapturePath::~CapturePath() = default;

// Settings are replaced whole under the lock, so settings() never returns a half-changed copy.
void CapturePath::setSettings(const Settings& settings)
{
    std::lock_guard<std::mutex> lock(mutex_);
    settings_ = settings;
}

// Only a flag: the recorder is cleared by honourForget at the next record or step, on the
// capturing side.
void CapturePath::forgetPreRoll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    forgetPreRoll_ = true;
}

CapturePath::Settings CapturePath::settings() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

// Restarting sinceStep_ puts the next trigger step a full StepSamples away; an empty batch is not
// posted.
void CapturePath::flush(const Post& post)
{
    sinceStep_ = 0;
    if (batch_.events.empty() && batch_.sound.empty())
        return;
    postBatch(post);
}

// Each batch carries the trigger state as it was at posting; batch_ starts empty again after the
// move.
void CapturePath::postBatch(const Post& post)
{
    batch_.trigger = trigger_;
    posted_.fetch_add(1, std::memory_order_relaxed);
    post(std::move(batch_));
    batch_ = {};
}

void CapturePath::takeSamples(const std::int16_t* samples, std::size_t count, const Post& post)
{
    // One copy of the settings serves the whole block, so a change made meanwhile cannot split it.
    const Settings s = settings();
    // Once posted_ reaches MaxBatchesWithPictures, blocks go without their series.
    const bool pictures = posted_.load(std::memory_order_relaxed) < MaxBatchesWithPictures;
    batch_.sound.insert(batch_.sound.end(), samples, samples + count);
    // The raw samples join the batch even when nothing is analysed; a block of one sample or none
    // is not analysed.
    if (s.live && count > 1) {
        try {
            auto block = std::make_shared<CapturedBlock>();
            block->bytes.resize(count);
            for (std::size_t i = 0; i < count; ++i)
                block->bytes[i] = CaptureByteOf(samples[i]);
            // The spectrum text is carried from block to block through summary_.
            block->spectrum.Text = summary_;
            block->level = AnalyseBlock(block->bytes.data(), count, s.analysis, block->frame,
                                        {block->levels, block->spectrum, peaks_});
            summary_ = block->spectrum.Text;
            block->peaks = peaks_;
            level_ = block->level;
            if (!pictures) { // a window that is far behind holds sound only
                block->frame = {};
                block->levels = {};
                block->spectrum.X = {};
                block->spectrum.Y = {};
            }
            // The Analysed event comes before the block's recorder events, and the Recorded event
            // after them.
            batch_.events.push_back(Event(CaptureEvent::Analysed, block));
            record(block->bytes.data(), count, s, batch_.events);
            batch_.events.push_back(Event(CaptureEvent::Recorded, std::move(block)));
        } catch (const std::exception& e) {
            // Capture goes on with the next block: nothing may escape into the device's thread.
            batch_.events.push_back(
                Event(CaptureEvent::BlockFailure, {}, 0, false,
                      Tr(QT_TRANSLATE_NOOP("TDTMF", "Analysis of a captured block failed: %1"))
                          .arg(QString::fromUtf8(e.what()))));
        } catch (...) {
            // Exceptions of any other type end up here, so none leaves this call.
            batch_.events.push_back(
                Event(CaptureEvent::BlockFailure, {}, 0, false,
                      Tr(QT_TRANSLATE_NOOP("TDTMF", "Analysis of a captured block failed."))));
        }
    }
    // Only one step per call, with the excess kept: with a step of 2500 and blocks of 1000, the
    // third block leaves 3000, steps once and keeps 500.
    sinceStep_ += count;
    if (sinceStep_ < std::size_t(StepSamples))
        return;
    sinceStep_ -= std::size_t(StepSamples);
    step(level_, s, batch_.events);
    postBatch(post);
}

// Lets the caller record or step outside takeSamples; told_ then holds the trigger state just
// reached.
void CapturePath::recordBlock(const std::uint8_t* data, std::size_t count, CaptureEvents& events)
{
    record(data, count, settings(), events);
    told_ = trigger_;
}

void CapturePath::stepTrigger(int level, CaptureEvents& events)
{
    step(level, settings(), events);
    told_ = trigger_;
}

// The flag is read and cleared under the lock, and the pre-roll is dropped here on the capturing
// side.
void CapturePath::honourForget()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (forgetPreRoll_)
        recorder_.forgetPreRoll();
    forgetPreRoll_ = false;
}

// While the trigger is off and recording is asked for, blocks are kept as pre-roll; while it is on
// with a file open, they are appended, and either way a RecordSound event gives the size in KB.
void CapturePath::record(const std::uint8_t* data, std::size_t count, const Settings& s,
                         CaptureEvents& events)
{
    honourForget();
    TriggerState& t = trigger_;
    const bool recording = t.TriggerOn && s.record && t.RecordingOpen;
    if (!t.TriggerOn && s.record)
        recorder_.keep(data, count);
    if (recording) {
        QString error;
        if (recorder_.append(data, count, error)) {
            t.RecordedBytes += std::int64_t(count);
            events.push_back(Event(CaptureEvent::RecordSound, {}, SizeKb(t.RecordedBytes), false,
                                   QStringLiteral("Start record")));
        } else {
            // What was written stays a playable file; the rest of the passage is not recorded.
            recorder_.abandon();
            t.RecordingOpen = false;
            fail(events, Tr(QT_TRANSLATE_NOOP("TDTMF", "Recording stopped: cannot write %1"))
                             .arg(error.isEmpty() ? QString::fromStdString(t.RecordFileName) : error));
        }
    }
    if (!t.TriggerOn && s.record)
        events.push_back(Event(CaptureEvent::RecordSound, {}, SizeKb(t.RecordedBytes), false,
                               QStringLiteral("Stop record")));
}

// With timeMs 1000 the limit is 10: the trigger goes off at the eleventh step in a row below the
// threshold.
void CapturePath::step(int level, const Settings& s, CaptureEvents& events)
{
    honourForget();
    TriggerState& t = trigger_;
    if (level < s.threshold) {
        ++t.BelowThresholdCount;
    } else {
        t.BelowThresholdCount = 0;
        if (!t.TriggerOn) {
            if (s.live && s.record && !t.RecordingOpen)
                startRecording(events);
            else if (s.live && s.record)
                writePreRoll(events); // a recording left open takes this passage too, from its start
            t.TriggerOn = true;
            events.push_back(Event(CaptureEvent::TriggerOff, {}, 0, true));
        }
    }

    // Integer division: 250 ms gives a limit of 2.
    const int limit = s.timeMs / 100;
    if (t.BelowThresholdCount <= limit)
        return;
    t.BelowThresholdCount = 0;
    if (!t.TriggerOn)
        return;
    t.TriggerOn = false;
    events.push_back(Event(CaptureEvent::TriggerOff, {}, 0, false));
    // With live analysis or recording off, the file stays open and takes the next passages too.
    if (s.live && s.record && t.RecordingOpen) {
        const bool finished = finishRecording(events);
        t.RecordingOpen = false;
        if (finished) {
            const QString name = QString::fromStdString(t.RecordFileName);
            events.push_back(Event(CaptureEvent::RecordingFinished, {}, 0, false, name,
                                   QFileInfo(name).absoluteFilePath()));
        }
    }
}

void CapturePath::startRecording(CaptureEvents& events)
{
    TriggerState& t = trigger_;
    t.RecordedBytes = 0;
    const QDateTime now = clock_ ? clock_->now() : QDateTime::currentDateTime();
    // Never over an earlier recording (two passages in one second, two recorders in one folder,
    // the clock set back): the file is created only if the name is free, else _2, _3...
    const QString base = RecordFileNameFor(now);
    QString name = base;
    QString error;
    // The file name "base_2.wav", then "_3" and so on, is tried only while create fails because
    // the name is taken; chopped(4) drops ".wav".
    for (int n = 2; !recorder_.create(name, error); ++n) {
        // Any other failure, or running out of suffixes, gives up; the pre-roll is dropped so that
        // it cannot open a later passage.
        if (!recorder_.nameTaken() || n > MaxNameSuffix) {
            t.RecordFileName = name.toStdString();
            recorder_.forgetPreRoll();
            // The trigger still switches on; the next passage tries again with a new file.
            fail(events, Tr(QT_TRANSLATE_NOOP("TDTMF", "Cannot create the recording %1")).arg(error));
            return;
        }
        name = base.chopped(4) + QStringLiteral("_%1.wav").arg(n);
    }
    t.RecordFileName = name.toStdString();
    t.RecordingOpen = true;
    writePreRoll(events);
}

void CapturePath::writePreRoll(CaptureEvents& events)
{
    TriggerState& t = trigger_;
    if (!t.RecordingOpen)
        return;
    QString error;
    std::size_t bytes = 0;
    // Bytes written before a failure still count in RecordedBytes.
    const bool ok = recorder_.appendPreRoll(bytes, error);
    t.RecordedBytes += std::int64_t(bytes);
    if (ok)
        return;
    recorder_.abandon();
    t.RecordingOpen = false;
    fail(events, Tr(QT_TRANSLATE_NOOP("TDTMF", "Recording stopped: cannot write %1"))
                     .arg(error.isEmpty() ? QString::fromStdString(t.RecordFileName) : error));
}

bool CapturePath::finishRecording(CaptureEvents& events)
{
    QString error;
    if (recorder_.finish(error))
        return true;
    // A file that cannot be finished is abandoned, and no RecordingFinished follows.
    recorder_.abandon();
    fail(events, Tr(QT_TRANSLATE_NOOP("TDTMF", "Cannot finish the recording %1"))
                     .arg(error.isEmpty() ? QString::fromStdString(trigger_.RecordFileName) : error));
    return false;
}

// Ends an open recording without a trigger event; told_ is brought up to date either way.
void CapturePath::finishOpenRecording(CaptureEvents& events)
{
    TriggerState& t = trigger_;
    if (t.RecordingOpen) {
        t.TriggerOn = false;
        t.RecordingOpen = false;
        finishRecording(events);
    }
    told_ = trigger_;
}

// Failures travel as events in the batch rather than being reported from the capturing thread.
void CapturePath::fail(CaptureEvents& events, const QString& message)
{
    events.push_back(Event(CaptureEvent::Failure, {}, 0, false, message));
}
