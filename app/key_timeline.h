#pragma once
// The DTMF keys of what the window analyses, on a time axis: those of a loaded sound file, found
// on a worker thread by the telephone receiver that `dtmfscope-cli decode` uses (same reader,
// same receiver, so the window's keys are decode's), or those of live sound as it is captured.
// The file's scan also measures the file's level (peak and RMS of the sound as analysed).
//
// One source at a time: a new file scan cancels the one under way (its results are dropped),
// listen() and clear() cancel it too. Changed() says that keys() changed; a file's keys come in
// batches while the scan goes on, so the list grows without waiting for the end; a new source
// says so too.
#include "marks_layer.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

struct TimelineKey {
    double start = 0;    // seconds from the start of the file (live: since listen())
    double duration = 0; // seconds; 0 while a live key still sounds
    char key = 0;        // 0-9, *, #, A-D
};

// The level of a scanned file: peak and RMS of its samples (channels mixed), dB of full scale.
struct FileLevel {
    bool known = false;
    double peakDb = 0;
    double rmsDb = 0;
    double peak = 0; // 0 ... 1 of full scale
};

class KeyTimeline : public QObject {
    Q_OBJECT
public:
    enum class Source { None, File, Live };

    explicit KeyTimeline(QObject* parent = nullptr);
    ~KeyTimeline() override;

    // Scans a sound file (WAV, FLAC, OGG, MP3) in the background; the keys of the last source
    // go at once.
    void scanFile(const QString& path);
    // Keys of live sound from now on (times from 0 at this call); feed() hands the sound in.
    void listen();
    // 16-bit mono pieces at the capture rate, in the order captured; ignored unless listening.
    void feed(const std::vector<std::int16_t>& samples);
    // Nothing: no source, no keys, a scan under way cancelled.
    void clear();

    Source source() const { return source_; }
    bool scanning() const { return scanning_; }
    QString path() const { return path_; }
    const std::vector<TimelineKey>& keys() const { return keys_; }
    // The keys as labelled spans in seconds (a live key still sounding reaches to now).
    std::vector<GraphMark> marks() const;
    // Live: seconds of sound heard since listen(), on the clock of the keys' times (a rolling
    // view puts its right edge here). 0 otherwise.
    double now() const;
    // The file's own level, known once its scan has ended well.
    const FileLevel& level() const { return level_; }
    // The file's rate and channel count as read (for the oscillogram's sample axis), known
    // before its first keys come.
    double fileRate() const { return fileRate_; }
    int fileChannels() const { return fileChannels_; }
    // Why the last scan failed (empty when it did not).
    QString failure() const { return failure_; }

    // A live timeline keeps at most this many keys (the oldest go).
    static constexpr std::size_t MaxLiveKeys = 1000;

signals:
    void Changed();
    // A file's scan ended (`ok` false: failure() says why); level() is known after a good one.
    void Finished(bool ok);

private:
    struct Live;
    struct Scan;
    void cancelScan();
    void takeFormat(std::uint64_t generation, double rate, int channels);
    void takeBatch(std::uint64_t generation, std::vector<TimelineKey> keys);
    void takeEnd(std::uint64_t generation, bool ok, const QString& error, FileLevel level);

    Source source_ = Source::None;
    QString path_;
    std::vector<TimelineKey> keys_;
    FileLevel level_;
    double fileRate_ = 0;
    int fileChannels_ = 0;
    QString failure_;

    bool scanning_ = false;
    std::uint64_t generation_ = 0;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    std::thread worker_;
    std::unique_ptr<Live> live_;
};
