#pragma once
// Capture through Qt Multimedia (QAudioSource, push mode), where PulseAudio's own library is not
// used.
#include "platform/audio_input.h"

#include <QObject>
#include <QPointer>

#include <memory>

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

private:
    void readAvailable();

    std::unique_ptr<QAudioSource> source_;
    // Owned by source_, which deletes it by itself when the device fails.
    QPointer<QIODevice> stream_;
    BlockHandler onBlock_;
    ErrorHandler onError_;
    QByteArray buffer_;
    bool errorReported_ = false;
};
