#include "platform/qt_stream_output.h"
#include "platform/pcm_format.h"
#include "platform/qt_device_choice.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

namespace {

// An endless read-only stream whose bytes come from the pull callback.
class PullDevice : public QIODevice {
public:
    explicit PullDevice(StreamOutput::Pull pull) : pull_(std::move(pull)) {}

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return (qint64(1) << 20) + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (maxSize <= 0)
            return 0;
        return qint64(pull_(reinterpret_cast<std::uint8_t*>(data), std::size_t(maxSize)));
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    StreamOutput::Pull pull_;
};

} // namespace

QtStreamOutput::QtStreamOutput() = default;

QtStreamOutput::~QtStreamOutput()
{
    stop();
}

bool QtStreamOutput::start(int sampleRate, int bitsPerSample, Pull pull)
{
    if (thread_)
        return true;
    if (sampleRate <= 0 || (bitsPerSample != 8 && bitsPerSample != 16) || !pull)
        return false;
    const QAudioDevice device = QtAudioDeviceNamed(AudioDirection::Playback, deviceName(), nullptr);
    if (device.isNull())
        return false;
    const QAudioFormat format = MonoPcmFormat(sampleRate, bitsPerSample);

    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("stream-output"));
    context_ = new QObject;
    context_->moveToThread(thread_.get());
    thread_->start();

    bool ok = false;
    QMetaObject::invokeMethod(
        context_,
        [&] {
            source_ = new PullDevice(std::move(pull));
            source_->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
            sink_ = new QAudioSink(device, format);
            sink_->setBufferSize(qsizetype(format.bytesForDuration(qint64(QueuedMs) * 1000)));
            sink_->start(source_);
            ok = sink_->error() == QAudio::NoError && sink_->state() != QAudio::StoppedState;
        },
        Qt::BlockingQueuedConnection);
    if (!ok) {
        stop();
        return false;
    }
    return true;
}

void QtStreamOutput::stop()
{
    if (!thread_)
        return;
    // The sink's timers belong to the audio thread: it is stopped and deleted there.
    QMetaObject::invokeMethod(
        context_,
        [this] {
            if (sink_)
                sink_->stop();
            delete sink_;
            sink_ = nullptr;
            delete source_;
            source_ = nullptr;
        },
        Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete context_;
    context_ = nullptr;
    thread_.reset();
}

bool QtStreamOutput::isRunning() const
{
    return thread_ != nullptr;
}

std::unique_ptr<StreamOutput> makeQtStreamOutput()
{
    return std::make_unique<QtStreamOutput>();
}
