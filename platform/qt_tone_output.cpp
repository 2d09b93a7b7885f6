#include "platform/qt_tone_output.h"
#include "platform/pcm_format.h"
#include "platform/qt_device_choice.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

QtToneOutput::~QtToneOutput()
{
    stop();
}

bool QtToneOutput::play(int sampleRate, int bitsPerSample, const std::vector<std::uint8_t>& samples)
{
    // Only one buffer sounds at a time. The old sink goes later: deleting a Qt sink runs
    // pending events, which must not happen inside the caller's timer tick.
    if (sink_) {
        sink_->stop();
        sink_->deleteLater();
        sink_ = nullptr;
    }
    if (samples.empty())
        return true;
    if (sampleRate <= 0 || (bitsPerSample != 8 && bitsPerSample != 16))
        return false;

    const QAudioDevice device = QtAudioDeviceNamed(AudioDirection::Playback, deviceName(), nullptr);
    if (device.isNull())
        return false;
    const QAudioFormat format = MonoPcmFormat(sampleRate, bitsPerSample);

    auto* sink = new QAudioSink(device, format);
    auto* buffer = new QBuffer(sink);
    buffer->setData(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size()));
    buffer->open(QIODevice::ReadOnly);
    sink->start(buffer);
    if (sink->error() != QAudio::NoError || sink->state() == QAudio::StoppedState) {
        delete sink;
        return false;
    }
    sink_ = sink;
    return true;
}

void QtToneOutput::stop()
{
    if (!sink_)
        return;
    sink_->stop();
    delete sink_;
    sink_ = nullptr;
}

bool QtToneOutput::isOpen() const
{
    return sink_ != nullptr;
}

std::unique_ptr<ToneOutput> makeQtToneOutput()
{
    return std::make_unique<QtToneOutput>();
}
