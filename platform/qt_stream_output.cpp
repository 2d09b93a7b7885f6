/*
 * Plays a mono 8- or 16-bit stream through Qt Multimedia on a thread of its own. start() makes
 * that thread and, blocking until it is done, builds there a QtPullDevice over the caller's pull
 * callback and a QAudioSink reading from it. stop() deletes both on that thread, then ends and
 * joins the thread. A sink that stops with an error leaves its message in failure_, under a mutex,
 * where failure() can read it from any thread.
 */
#include "qt_stream_output.h"
#include "pcm_format.h"
#include "qt_device_choice.h"
#include "qt_pull_device.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

QtStreamOutput::QtStreamOutput(int queuedMs) : queuedMs_(queuedMs) {}

QtStreamOutput::~QtStreamOutput()
{
    stop();
}

bool QtStreamOutput::start(int sampleRate, int bitsPerSample, Pull pull)
{
    // Already running: the first call's format and callback stay, and this one still reports
    // success.
    if (thread_)
        return true;
    if (sampleRate <= 0 || (bitsPerSample != 8 && bitsPerSample != 16) || !pull)
        return false;
    {
        // A failure from an earlier run is cleared before the new one starts.
        std::lock_guard lock(failureMutex_);
        failure_.clear();
    }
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
            source_ = new QtPullDevice(std::move(pull));
            source_->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
            sink_ = new QAudioSink(device, format);
            // The sink's buffer holds queuedMs_ of sound: at 44100 Hz, 16 bits and 100 ms, 4410
            // frames of 2 bytes make 8820 bytes.
            sink_->setBufferSize(qsizetype(format.bytesForDuration(qint64(queuedMs_) * 1000)));
            QObject::connect(sink_, &QAudioSink::stateChanged, context_, [this](QAudio::State state) {
                if (state != QAudio::StoppedState || !sink_ || sink_->error() == QAudio::NoError)
                    return;
                std::lock_guard lock(failureMutex_);
                // Only the first error is kept until the next start.
                if (failure_.isEmpty())
                    failure_ = QCoreApplication::translate("QtStreamOutput", "the playback device stopped (error %1)")
                                   .arg(int(sink_->error()));
            });
            sink_->start(source_);
            // `ok` and the captured `pull` are safe to use by reference because the call blocks
            // until this lambda returns.
            ok = sink_->error() == QAudio::NoError && sink_->state() != QAudio::StoppedState;
        },
        Qt::BlockingQueuedConnection);
    if (!ok) {
        // Undoes the half-made thread, sink and source.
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
            if (sink_) {
                // Disconnected first, so stopping the sink here cannot record a failure.
                sink_->disconnect(context_);
                sink_->stop();
            }
            delete sink_;
            sink_ = nullptr;
            delete source_;
            source_ = nullptr;
        },
        Qt::BlockingQueuedConnection);
    // The thread is ended only after its sink and source are gone, and context_ is deleted once
    // the thread has stopped.
    thread_->quit();
    thread_->wait();
    delete context_;
    context_ = nullptr;
    thread_.reset();
}

QString QtStreamOutput::failure() const
{
    std::lock_guard lock(failureMutex_);
    return failure_;
}

bool QtStreamOutput::isRunning() const
{
    return thread_ != nullptr;
}

std::unique_ptr<StreamOutput> makeQtStreamOutput()
{
    return std::make_unique<QtStreamOutput>();
}
