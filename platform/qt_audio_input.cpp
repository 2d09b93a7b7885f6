#include "qt_audio_input.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QThread>

#include "qt_device_choice.h"

#include <algorithm>
#include <cstring>

// Everything here is made, used and deleted on the capture thread.
struct QtAudioInput::Capture {
    QObject context; // moved to the capture thread: the receiver of the source's signals
    std::unique_ptr<QAudioSource> source;
    // Owned by source, which deletes it by itself when the device fails.
    QPointer<QIODevice> stream;
    QByteArray buffer;
    QByteArray odd; // a byte of a sample whose other byte has not come yet
    std::vector<std::int16_t> samples;
    BlockGatherer gatherer;
    bool errorReported = false;
};

namespace {

// The thread every Qt capture of the program runs on. Qt Multimedia makes some objects of its own
// on the thread that first opens a source, and they keep working only while that thread runs (a
// second source heard nothing of a lost server once the first one's thread had ended): so there is
// one, from the first capture until the application goes. `home` lives there.
struct CaptureThread {
    QThread* thread = nullptr;
    QObject* home = nullptr;
};

CaptureThread& SharedCaptureThread()
{
    static CaptureThread shared;
    if (!shared.thread) {
        shared.thread = new QThread;
        shared.thread->setObjectName(QStringLiteral("qt-capture"));
        shared.home = new QObject;
        shared.home->moveToThread(shared.thread);
        shared.thread->start();
        qAddPostRoutine([] {
            QMetaObject::invokeMethod(shared.home, [] { delete shared.home; }, Qt::BlockingQueuedConnection);
            shared.thread->quit();
            shared.thread->wait();
            delete shared.thread;
            shared = {};
        });
    }
    return shared;
}

} // namespace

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
    QAudioFormat audioFormat;
    audioFormat.setSampleRate(format().sampleRate);
    audioFormat.setChannelCount(1);
    audioFormat.setSampleFormat(QAudioFormat::Int16);

    const quint64 generation = ++generation_;
    CaptureThread& thread = SharedCaptureThread();
    home_ = thread.home;
    capture_ = new Capture;
    Capture* c = capture_;
    c->context.moveToThread(thread.thread);

    bool ok = false;
    QMetaObject::invokeMethod(
        home_,
        [&, c, generation] {
            c->source = std::make_unique<QAudioSource>(device, audioFormat);
            // Qt reads the server on a timer at the pace of this fragment; with a whole wake per
            // fragment a piece of sound went missing on PipeWire now and then. A fifth of it is
            // read five times as often; the gatherer makes the blocks all the same.
            if (format().wakeSamples > 0)
                c->source->setBufferSize(qsizetype(std::max<std::size_t>(format().wakeSamples / 5, 64) * 2));
            c->gatherer.resize(format().blockSamples);
            QObject::connect(c->source.get(), &QAudioSource::stateChanged, &c->context,
                             [this, c, generation](QAudio::State state) {
                                 if (state != QAudio::StoppedState || !c->source ||
                                     c->source->error() == QAudio::NoError || c->errorReported)
                                     return;
                                 c->errorReported = true;
                                 const QString message = tr("The recording device stopped with an error (%1).")
                                                             .arg(int(c->source->error()));
                                 QMetaObject::invokeMethod(
                                     this,
                                     [this, generation, message] {
                                         if (generation == generation_)
                                             reportError(message);
                                     },
                                     Qt::QueuedConnection);
                             });
            c->stream = c->source->start();
            ok = c->stream && c->source->error() == QAudio::NoError;
            if (!ok)
                return;
            // readyRead also fires with nothing to read, and the PulseAudio backend's
            // bytesAvailable() stays 0 while data waits: read until the device has no more.
            QObject::connect(c->stream, &QIODevice::readyRead, &c->context, [this, c] {
                constexpr qint64 chunk = 16384;
                c->buffer.resize(chunk);
                while (c->stream) {
                    const qint64 got = c->stream->read(c->buffer.data(), chunk);
                    if (got <= 0)
                        break;
                    noteArrival();
                    // An odd byte waits for its partner (the device reads bytes, not samples).
                    c->odd.append(c->buffer.constData(), got);
                    const std::size_t n = std::size_t(c->odd.size()) / 2;
                    c->samples.resize(n);
                    std::memcpy(c->samples.data(), c->odd.constData(), n * 2);
                    c->odd.remove(0, qsizetype(n * 2));
                    c->gatherer.push(c->samples.data(), n, [this](const std::int16_t* block, std::size_t count) {
                        onBlock_(block, count);
                    });
                }
            });
        },
        Qt::BlockingQueuedConnection);
    if (!ok) {
        close();
        if (onError_)
            onError_(tr("The recording device \"%1\" could not be opened.").arg(device.description()));
        return false;
    }
    return true;
}

void QtAudioInput::reportError(const QString& message)
{
    if (onError_)
        onError_(message);
}

void QtAudioInput::close()
{
    ++generation_;
    if (!capture_)
        return;
    // The source, its timers and its stream belong to the capture thread: they go there, and no
    // block is handed on once this returns.
    Capture* c = capture_;
    capture_ = nullptr;
    QMetaObject::invokeMethod(
        home_,
        [c] {
            if (c->source) {
                c->source->disconnect(&c->context);
                if (c->stream)
                    c->stream->disconnect(&c->context);
                c->source->stop();
                c->source.reset();
            }
            delete c;
        },
        Qt::BlockingQueuedConnection);
}

bool QtAudioInput::isOpen() const
{
    return capture_ != nullptr;
}
