#pragma once
// Capture and playback through PulseAudio's own library: the devices the program uses where
// that library is there (see pulse_stream.h for why not Qt Multimedia's).
#include "audio_input.h"
#include "block_gatherer.h"
#include "stream_output.h"
#include "tone_output.h"

#include <QMutex>
#include <QObject>

#include <memory>
#include <vector>

class PulseStream;

// Capture; the blocks are handed on on the stream's own thread, the failure to the thread that
// opened it (the main thread).
class PulseAudioInput : public QObject, public AudioInput {
    Q_OBJECT
public:
    PulseAudioInput();
    ~PulseAudioInput() override;

    bool open(BlockHandler onBlock, ErrorHandler onError) override;
    void close() override;
    bool isOpen() const override;
    bool deliversOnOwnThread() const override { return true; }

private:
    std::unique_ptr<PulseStream> stream_;
    BlockGatherer gatherer_;            // the stream's thread only
    std::vector<std::int16_t> samples_; // the same
    BlockHandler onBlock_;
    ErrorHandler onError_;
    quint64 generation_ = 0; // what a closed stream still had in flight is dropped
};

// Continuous playback; `pull` runs on the stream's own thread.
class PulseStreamOutput : public StreamOutput {
public:
    PulseStreamOutput();
    ~PulseStreamOutput() override;

    bool start(int sampleRate, int bitsPerSample, Pull pull) override;
    void stop() override;
    bool isRunning() const override;
    QString failure() const override;

    static constexpr int QueuedMs = 300; // sound queued ahead of what is heard

private:
    std::unique_ptr<PulseStream> stream_;
    std::shared_ptr<QString> failure_ = std::make_shared<QString>();
    std::shared_ptr<QMutex> mutex_ = std::make_shared<QMutex>();
};

// One buffer at a time; each play() makes a new stream on the device chosen at that moment.
class PulseToneOutput : public ToneOutput {
public:
    PulseToneOutput();
    ~PulseToneOutput() override;

    bool play(int sampleRate, int bitsPerSample, const std::vector<std::uint8_t>& samples) override;
    void stop() override;
    bool isOpen() const override;
    QString failure() const override;

private:
    std::unique_ptr<PulseStream> stream_;
    std::shared_ptr<QString> failure_ = std::make_shared<QString>();
    std::shared_ptr<QMutex> mutex_ = std::make_shared<QMutex>();
    // The server's name for deviceName(), asked once per choice: a key must not wait for the
    // device list. Asked again after a failure, when the device may have gone or come back.
    QString resolvedFor_, resolved_;
    bool resolvedValid_ = false;
};
