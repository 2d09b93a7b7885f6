#include "platform/qt_audio_input.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>

#include "platform/qt_device_choice.h"

#include <cstring>

QtAudioInput::QtAudioInput() = default;

QtAudioInput::~QtAudioInput()
{
    close();
}

bool QtAudioInput::open(BlockHandler onBlock, ErrorHandler onError)
{
    close();
    onBlock_ = std::move(onBlock);
    onError_ = std::move(onError);
    errorReported_ = false;

    // A caller's fault: say so rather than open at some rate.
    if (format().sampleRate <= 0 || format().blockSamples == 0 || !onBlock_) {
        if (onError_)
            onError_(tr("No capture format was given: live analysis is off."));
        return false;
    }
    QString notice;
    const QAudioDevice device = QtAudioDeviceNamed(AudioDirection::Recording, deviceName(), &notice);
    if (!notice.isEmpty() && onError_)
        onError_(notice);
    if (device.isNull()) {
        if (onError_)
            onError_(tr("No recording device found: live analysis is off."));
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(this->format().sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);

    source_ = std::make_unique<QAudioSource>(device, format);
    if (this->format().wakeSamples > 0)
        source_->setBufferSize(qsizetype(this->format().wakeSamples * 2));
    gatherer_.resize(this->format().blockSamples);
    connect(source_.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && source_ && source_->error() != QAudio::NoError &&
            !errorReported_) {
            errorReported_ = true;
            if (onError_)
                onError_(tr("The recording device stopped with an error (%1).").arg(int(source_->error())));
        }
    });
    stream_ = source_->start();
    if (!stream_ || source_->error() != QAudio::NoError) {
        const QString message =
            tr("The recording device \"%1\" could not be opened.").arg(device.description());
        source_.reset();
        stream_ = nullptr;
        if (onError_)
            onError_(message);
        return false;
    }
    connect(stream_, &QIODevice::readyRead, this, &QtAudioInput::readAvailable);
    return true;
}

void QtAudioInput::readAvailable()
{
    // readyRead also fires with nothing to read, and the PulseAudio backend's bytesAvailable()
    // stays 0 while data waits: read until the device has no more.
    constexpr qint64 chunk = 16384;
    buffer_.resize(chunk);
    while (stream_) {
        const qint64 got = stream_->read(buffer_.data(), chunk);
        if (got <= 0)
            break;
        noteArrival();
        // An odd byte waits for its partner (the device reads bytes, not samples).
        odd_.append(buffer_.constData(), got);
        const std::size_t n = std::size_t(odd_.size()) / 2;
        samples_.resize(n);
        std::memcpy(samples_.data(), odd_.constData(), n * 2);
        odd_.remove(0, qsizetype(n * 2));
        gatherer_.push(samples_.data(), n, [this](const std::int16_t* block, std::size_t count) {
            if (onBlock_)
                onBlock_(block, count);
        });
    }
}

void QtAudioInput::close()
{
    if (source_) {
        if (stream_)
            disconnect(stream_, nullptr, this, nullptr);
        source_->disconnect(this);
        source_->stop();
        source_.reset();
    }
    stream_ = nullptr;
    odd_.clear();
    gatherer_.reset();
}

bool QtAudioInput::isOpen() const
{
    return source_ != nullptr;
}
