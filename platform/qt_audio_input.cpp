#include "platform/qt_audio_input.h"


#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>

#include "platform/qt_device_choice.h"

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

    if (format().sampleRate <= 0) { // a caller's fault: say so rather than open at some rate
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
    format.setSampleFormat(QAudioFormat::UInt8);

    source_ = std::make_unique<QAudioSource>(device, format);
    if (this->format().deliveryBytes > 0)
        source_->setBufferSize(qsizetype(this->format().deliveryBytes));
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
        if (onBlock_)
            onBlock_(reinterpret_cast<const std::uint8_t*>(buffer_.constData()), std::size_t(got));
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
}

bool QtAudioInput::isOpen() const
{
    return source_ != nullptr;
}
