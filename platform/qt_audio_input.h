#pragma once
// Capture from the default recording device through Qt Multimedia (QAudioSource, push mode).
#include "platform/audio_input.h"

#include <QObject>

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
    QIODevice* stream_ = nullptr; // owned by source_
    BlockHandler onBlock_;
    ErrorHandler onError_;
    QByteArray buffer_;
    bool errorReported_ = false;
};
