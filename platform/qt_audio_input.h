#pragma once
// Capture through Qt Multimedia (QAudioSource, push mode), where PulseAudio's own library is not
// used.
#include "platform/audio_input.h"
#include "platform/block_gatherer.h"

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

private:
    void readAvailable();

    std::unique_ptr<QAudioSource> source_;
    // Owned by source_, which deletes it by itself when the device fails.
    QPointer<QIODevice> stream_;
    BlockHandler onBlock_;
    ErrorHandler onError_;
    QByteArray buffer_;
    QByteArray odd_; // a byte of a sample whose other byte has not come yet
    std::vector<std::int16_t> samples_;
    BlockGatherer gatherer_;
    bool errorReported_ = false;
};
