#pragma once
// Continuous playback on the system's default output device through Qt Multimedia. The
// QAudioSink runs on a thread of its own with its own event loop and pulls the samples from
// the callback there, so a busy main thread never starves it.
#include "stream_output.h"

#include <memory>
#include <mutex>

class QAudioSink;
class QIODevice;
class QObject;
class QThread;

class QtStreamOutput : public StreamOutput {
public:
    // `queuedMs`: how much sound is queued ahead of what is heard.
    explicit QtStreamOutput(int queuedMs = QueuedMs);
    ~QtStreamOutput() override;
    QtStreamOutput(const QtStreamOutput&) = delete;
    QtStreamOutput& operator=(const QtStreamOutput&) = delete;

    // Call start and stop from one thread (the main thread). Starting while running changes
    // nothing and returns true.
    bool start(int sampleRate, int bitsPerSample, Pull pull) override;
    void stop() override;
    bool isRunning() const override;
    // Why the sink stopped on its own (the device or the server went away).
    QString failure() const override;

    static constexpr int QueuedMs = 300;

private:
    int queuedMs_;
    std::unique_ptr<QThread> thread_;
    QObject* context_ = nullptr; // lives on thread_; the sink and its source are made there
    QAudioSink* sink_ = nullptr;
    QIODevice* source_ = nullptr;
    mutable std::mutex failureMutex_;
    QString failure_; // written on thread_
};

std::unique_ptr<StreamOutput> makeQtStreamOutput();
