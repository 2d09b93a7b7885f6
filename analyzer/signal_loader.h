#pragma once
// Reads and decodes a signal file on a worker thread, so that the window never waits for a long
// file. What comes back is handed to the thread that asked (the component's, through a queued
// call), where the component puts it into its analysis state and raises its events; the loader
// keeps the hex dump loaded last. One load at
// a time: a new start cancels the one under way, whose result is then dropped; so does cancel()
// and the destructor, which waits for the worker (it stops within one piece of the file).
#include "series.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// A hex dump as read: its text lines (the header removed), their centred readings, and the levels
// of their transform by index (entry 0 unused) with the strongest index.
struct HexDump {
    std::vector<std::string> lines;
    std::vector<double> values;
    std::vector<double> levels;
    int peakIndex = 0;
};

struct LoadedSignal {
    enum class Kind { Sound, HexDump };
    Kind kind = Kind::Sound;
    QString path;
    std::size_t maxSamples = SIZE_MAX; // of a sound file, read from its start
    bool ok = false;
    std::string error; // why not ok, for the user

    // Sound files: the samples on the live scale with their envelope (a WAV file longer than
    // EnvelopeFrom samples held at 16 bits, see TYSeries), and the rate and channel count the
    // bin width is made from.
    TYSeries samples;
    double sampleRate = 0;
    double channels = 0;

    // Hex dumps: the dump (its readings also in `samples`) and the spectrum of the readings.
    HexDump dump;
    double noiseLevel = 0;
    std::vector<double> spectrumX, spectrumY;
};

class SignalLoader {
public:
    using Progress = std::function<void(int percent)>;
    using Done = std::function<void(LoadedSignal&)>;

    // `context` is the object whose thread receives progress and results.
    SignalLoader(QObject* context, Progress progress, Done done);
    ~SignalLoader();
    SignalLoader(const SignalLoader&) = delete;
    SignalLoader& operator=(const SignalLoader&) = delete;

    // `maxSamples`: a sound file is read only up to this many samples (all channels counted).
    void start(const QString& path, LoadedSignal::Kind kind, std::size_t maxSamples = SIZE_MAX);
    void cancel();
    bool busy() const { return busy_; }
    // The hex dump loaded last; emptied by a hex-dump load that failed.
    const HexDump& dump() const { return dump_; }

    // Series longer than this get their envelope made by the worker.
    static constexpr std::size_t EnvelopeFrom = 1 << 16;
    static constexpr int EnvelopeBlockShift = 10;

private:
    static void Load(LoadedSignal& r, const std::atomic<bool>& cancelled,
                     const std::function<void(double)>& tell);

    QObject* context_;
    Progress progress_;
    Done done_;
    std::thread worker_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    std::uint64_t generation_ = 0;
    bool busy_ = false;
    HexDump dump_;
};
