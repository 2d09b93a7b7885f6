#pragma once
// Capture through Qt Multimedia (QAudioSource, push mode), where PulseAudio's own library is not
// used. The source lives on a capture thread with its own event loop, shared by every Qt capture
// of the program: the blocks are handed on there, so a busy main thread loses no sound; failures
// reach the thread that opened it.
#include "audio_input.h"
#include "block_gatherer.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QAudioSource;
class QIODevice;

class QtAudioInput : public QObject, public AudioInput {
    Q_OBJECT
public:
    QtAudioInput();
    ~QtAudioInput() override;

    bool open(BlockHandler onBlock, ErrorHandler onError) override;
    void close() override;
    bool isOpen() const override;
    bool deliversOnOwnThread() const override { return true; }

private:
    // The capture thread's side: the source, what it read and the gatherer.
    struct Capture;
    void reportError(const QString& message);

    QObject* home_ = nullptr;    // on the capture thread: what runs there is handed to it
    Capture* capture_ = nullptr; // made and deleted on the capture thread
    BlockHandler onBlock_;
    ErrorHandler onError_;
    quint64 generation_ = 0; // what a closed source still had queued for this thread is dropped
};
