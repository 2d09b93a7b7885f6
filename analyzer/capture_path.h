#pragma once
// The capture path: every captured block becomes the 8-bit block the analysis works on, is
// analysed, goes into the recording while the level trigger is on (or into the pre-roll while
// it is off), and once per 100 ms of sound the level trigger takes a step. It runs on the thread
// that hands it the blocks: the device's own, which never waits for the window, so a busy window
// loses no sound. What happened comes out as events, in order, for the component to raise on its
// own thread.
//
// The trigger's steps (one per 100 ms; "count" is BelowThresholdCount, Limit = time / 100):
//   off, level >= threshold            -> count 0, start a recording if enabled, TriggerOff(true), on
//   off, level <  threshold            -> count + 1 (reset to 0 past Limit), off
//   on,  level >= threshold            -> count 0, on
//   on,  level <  threshold, count + 1 <= Limit -> on
//   on,  level <  threshold, count + 1 >  Limit -> count 0, TriggerOff(false), finish the
//                                                 recording (recognised if enabled), off
// A recording that finds "record sound" or live analysis off at trigger-off stays open and
// takes the next passages too, until a trigger-off finds both on.
//
// A passage is recorded from its first loud block. The level is looked at once per step, after
// the blocks that made it loud have been analysed, so while "record sound" is on and nothing is
// recorded the latest blocks (TriggerRecorder::PreRollBytes, about 0.2 s) are kept, and a
// trigger-on writes them first. The file thus begins up to 0.2 s before the passage.
#include "analysis_state.h"
#include "trigger_recorder.h"
#include "trigger_state.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class Clock;

// One block as the capture path analysed it, for the component to show.
struct CapturedBlock {
    std::vector<std::uint8_t> bytes; // the 8-bit block, as analysed and recorded
    int level = 0;                   // peak level in percent
    std::vector<double> frame;       // the samples centred on 0 (this and the spectrum's series
                                     // empty when the window was too far behind to show them)
    std::vector<double> levels;      // dB per bin
    TXYSeries spectrum;
    SpectrumPeaks peaks;
};

struct CaptureEvent {
    enum Kind {
        Analysed,          // a block was analysed (block)
        Recorded,          // the same block went by the recorder: BlockCaptured, GetTone, Key (block)
        RecordSound,       // number: kilobytes recorded, text: "Start record" / "Stop record"
        TriggerOff,        // on
        RecordingFinished, // text: the file as named, path: absolute
        Failure,           // text
        BlockFailure,      // text: the analysis of a block failed (said once while it repeats)
    };
    Kind kind = Failure;
    std::shared_ptr<CapturedBlock> block; // its series are taken by the component
    int number = 0;
    bool on = false;
    QString text;
    QString path;
};
using CaptureEvents = std::vector<CaptureEvent>;

// What the device's thread hands to the component about every 100 ms of sound.
struct CaptureBatch {
    CaptureEvents events;
    std::vector<std::int16_t> sound; // the delivery at full resolution
    TriggerState trigger;            // as it is after the events
};

class CapturePath {
public:
    struct Settings {
        BlockSettings analysis;
        int threshold = 0;
        int timeMs = 0;
        bool record = false;
        bool live = false; // StartRealTime: blocks are analysed and recorded
    };
    using Post = std::function<void(CaptureBatch&&)>;

    static constexpr int StepSamples = CaptureSampleRate / 10; // the trigger's pace: 100 ms of sound

    // `clock` names the recordings (null: the system's clock); it must outlive the path.
    explicit CapturePath(const Clock* clock);
    ~CapturePath();
    CapturePath(const CapturePath&) = delete;
    CapturePath& operator=(const CapturePath&) = delete;

    // Any thread; taken from the next block or step on.
    void setSettings(const Settings& settings);
    // Old sound must not open a later passage ("record sound" switched off).
    void forgetPreRoll();

    // A second of sound waits for the window: the blocks after that come without their series
    // (it would not show them), so that a window that hangs costs little memory (sound only,
    // about 6 kB per block).
    static constexpr int MaxBatchesWithPictures = 10;

    // The device's thread, while it delivers: one block of 16-bit samples (CaptureBlockSize).
    // Once per StepSamples of sound the trigger takes a step with the latest block's level and
    // `post` gets everything since the step before.
    void takeSamples(const std::int16_t* samples, std::size_t count, const Post& post);
    // The device was closed (its thread has stopped): what it delivered since the last step goes
    // to `post` now, so that no block's events are lost and none comes after later ones.
    void flush(const Post& post);

    // The component's thread, while no device thread delivers: a block analysed there goes by
    // the recorder; a step of the trigger at `level`; the end of an open recording.
    void recordBlock(const std::uint8_t* data, std::size_t count, CaptureEvents& events);
    void stepTrigger(int level, CaptureEvents& events);
    void finishOpenRecording(CaptureEvents& events);
    // The level the next sound-paced step uses (0 when the device is lost).
    void setLevel(int level) { level_ = level; }

    // The component's thread: the trigger as the events raised there so far leave it (the
    // batches taken, and the blocks and steps handled on that thread).
    const TriggerState& trigger() const { return told_; }
    // A posted batch is taken. True when more wait behind it (the window is behind).
    bool batchTaken() { return posted_.fetch_sub(1, std::memory_order_relaxed) > 1; }
    // Its events are raised from now on.
    void raisingBatch(const CaptureBatch& batch) { told_ = batch.trigger; }

private:
    Settings settings() const;
    void honourForget();
    void postBatch(const Post& post);
    void record(const std::uint8_t* data, std::size_t count, const Settings& s, CaptureEvents& events);
    void step(int level, const Settings& s, CaptureEvents& events);
    void startRecording(CaptureEvents& events);
    void writePreRoll(CaptureEvents& events);
    bool finishRecording(CaptureEvents& events);
    static void fail(CaptureEvents& events, const QString& message);

    const Clock* clock_;
    mutable std::mutex mutex_; // guards settings_ and forgetPreRoll_
    Settings settings_;
    bool forgetPreRoll_ = false;

    TriggerState trigger_;       // the thread that runs the trigger
    TriggerState told_;          // the component's thread
    std::atomic<int> posted_{0}; // batches posted and not yet taken
    TriggerRecorder recorder_;
    int level_ = 0;

    // Sound-paced delivery (the device's thread).
    std::size_t sinceStep_ = 0;
    CaptureBatch batch_;
    SpectrumPeaks peaks_; // kept from block to block, as the analysis wants
    std::string summary_; // the spectrum's summary line, likewise
};
