/*
 * Adapts PulseStream to the program's three audio interfaces. Capture cuts the stream into fixed
 * blocks on the stream's thread, continuous playback pulls bytes from the caller, and tone
 * playback plays one copied buffer. Each object owns at most one PulseStream, and destroying that
 * stream stops its thread, so close() and stop() only reset the pointer. Capture posts stream
 * failures back to its own thread and drops those from a stream that is already closed; the
 * outputs keep the first reason under a shared mutex for failure().
 */
#include "pulse_audio.h"

#include "pulse_stream.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMutexLocker>

#include <algorithm>
#include <cstring>

namespace {

// A failure callback that keeps the first reason for the main thread to ask about.
std::function<void(const QString&)> KeepFailure(std::shared_ptr<QString> failure,
                                                std::shared_ptr<QMutex> mutex)
{
    // Holds the string and mutex by shared pointer, so they stay valid for as long as the stream
    // keeps this callback, even after the owner has released its own copies.
    return [failure, mutex](const QString& why) {
        QMutexLocker lock(mutex.get());
        // Only the first reason is kept; later ones are dropped until start() or play() clears it.
        if (failure->isEmpty())
            *failure = why;
    };
}

} // namespace

// --- capture ---------------------------------------------------------------------------------

PulseAudioInput::PulseAudioInput() = default;

PulseAudioInput::~PulseAudioInput()
{
    close();
}

bool PulseAudioInput::open(BlockHandler onBlock, ErrorHandler onError)
{
    // Closing first bumps the generation and destroys any earlier stream, so two streams never
    // feed the same gatherer.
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
    const QString device = ResolveAudioDevice(AudioDirection::Recording, deviceName(), &notice);
    if (!notice.isEmpty() && onError_)
        onError_(notice);

    // A queued failure carries this number and is ignored once close() or a later open() has moved
    // generation_ on; for example, open gives 1 and close makes it 2, so a failure tagged 1 is
    // dropped.
    const quint64 generation = ++generation_;
    // Resizing also drops any half block left over from an earlier stream.
    gatherer_.resize(format().blockSamples);
    PulseStream::Callbacks callbacks;
    // On the stream's thread, which close() stops before the handler or the gatherer go.
    callbacks.captured = [this](const std::uint8_t* data, std::size_t count) {
        if (count > 0)
            noteArrival();
        // The count is in bytes, so an odd trailing byte is lost; for example, 7 bytes give 3
        // samples. samples_ is reused, so it stops allocating once it has grown.
        samples_.resize(count / 2);
        std::memcpy(samples_.data(), data, samples_.size() * 2); // signed 16-bit, little-endian
        gatherer_.push(samples_.data(), samples_.size(),
                       [this](const std::int16_t* block, std::size_t n) { onBlock_(block, n); });
    };
    callbacks.failed = [this, generation](const QString& why) {
        // The failure comes in on the stream's thread; the queued call runs the handler on the
        // thread this object lives in.
        QMetaObject::invokeMethod(
            this,
            [this, generation, why] {
                if (generation == generation_ && onError_)
                    onError_(tr("The recording device stopped: %1.").arg(why));
            },
            Qt::QueuedConnection);
    };
    PulseStream::Format format;
    format.sampleRate = this->format().sampleRate;
    format.bitsPerSample = 16;
    // A wakeSamples of 0 gives 0 bytes, which createStream leaves at the server's default; 480
    // samples ask for a 960-byte fragment.
    format.bufferBytes = this->format().wakeSamples * 2;
    QString error;
    stream_ = PulseStream::open(AudioDirection::Recording, device, format, std::move(callbacks), error);
    if (!stream_) {
        if (onError_)
            onError_(tr("No recording device could be opened: %1.").arg(error));
        return false;
    }
    return true;
}

void PulseAudioInput::close()
{
    // The generation is bumped before the reset, so a failure already queued from the old stream
    // no longer matches.
    ++generation_;
    stream_.reset();
}

bool PulseAudioInput::isOpen() const
{
    return stream_ != nullptr;
}

// --- continuous playback ---------------------------------------------------------------------

PulseStreamOutput::PulseStreamOutput() = default;

PulseStreamOutput::~PulseStreamOutput()
{
    stop();
}

bool PulseStreamOutput::start(int sampleRate, int bitsPerSample, Pull pull)
{
    // If the output is already running, the new rate, width and pull are ignored.
    if (stream_)
        return true;
    if (sampleRate <= 0 || (bitsPerSample != 8 && bitsPerSample != 16) || !pull)
        return false;
    {
        QMutexLocker lock(mutex_.get());
        // A reason left from an earlier run is cleared, so failure() only speaks of this run.
        failure_->clear();
    }
    // The chosen device, or none: the tone must not slip onto the default device, which may be
    // the one being analysed. It waits for the chosen one (the caller tries again).
    QString missing;
    const QString device = ResolveAudioDevice(AudioDirection::Playback, deviceName(), &missing);
    // Any notice counts as missing here, whereas capture goes on with the default device.
    if (!missing.isEmpty()) {
        QMutexLocker lock(mutex_.get());
        *failure_ =
            QCoreApplication::translate("PulseAudio", "the device \"%1\" is not there").arg(deviceName());
        return false;
    }
    PulseStream::Callbacks callbacks;
    callbacks.pull = std::move(pull);
    callbacks.failed = KeepFailure(failure_, mutex_);
    PulseStream::Format format;
    format.sampleRate = sampleRate;
    format.bitsPerSample = bitsPerSample;
    // This is QueuedMs worth of sound; for example, 8000 Hz at 16 bits gives 8000 * 2 * 300 / 1000
    // = 4800 bytes.
    format.bufferBytes = std::size_t(sampleRate) * std::size_t(bitsPerSample / 8) * QueuedMs / 1000;
    format.stayOnDevice = true;
    QString error;
    stream_ = PulseStream::open(AudioDirection::Playback, device, format, std::move(callbacks), error);
    // open() returns before the stream is connected, so later failures show up only through
    // failure().
    return stream_ != nullptr;
}

void PulseStreamOutput::stop()
{
    stream_.reset();
}

bool PulseStreamOutput::isRunning() const
{
    return stream_ != nullptr;
}

QString PulseStreamOutput::failure() const
{
    QMutexLocker lock(mutex_.get());
    return *failure_;
}

// --- one buffer ------------------------------------------------------------------------------

PulseToneOutput::PulseToneOutput() = default;

PulseToneOutput::~PulseToneOutput()
{
    stop();
}

bool PulseToneOutput::play(int sampleRate, int bitsPerSample, const std::vector<std::uint8_t>& samples)
{
    // Any buffer still playing is cut off first; an empty buffer then counts as played with
    // nothing opened, so isOpen() is false.
    stop();
    if (samples.empty())
        return true;
    if (sampleRate <= 0 || (bitsPerSample != 8 && bitsPerSample != 16))
        return false;
    bool failedBefore = false;
    {
        QMutexLocker lock(mutex_.get());
        failedBefore = !failure_->isEmpty();
        failure_->clear();
    }
    // The name is looked up again when it was never looked up, when the last open failed, when the
    // last buffer reported a failure, or when deviceName() changed.
    if (!resolvedValid_ || failedBefore || resolvedFor_ != deviceName()) {
        resolved_ = ResolveAudioDevice(AudioDirection::Playback, deviceName(), nullptr);
        resolvedFor_ = deviceName();
        resolvedValid_ = true;
    }
    const QString& device = resolved_;
    // The pull callback owns copies of the samples and the read position, so the caller's vector
    // may go away while the sound plays.
    auto buffer = std::make_shared<std::vector<std::uint8_t>>(samples);
    auto at = std::make_shared<std::size_t>(0);
    PulseStream::Callbacks callbacks;
    callbacks.pull = [buffer, at](std::uint8_t* dst, std::size_t maxBytes) {
        // This returns 0 once the buffer is used up, and onWrite then cancels its write and stops
        // asking.
        const std::size_t n = std::min(maxBytes, buffer->size() - *at);
        std::memcpy(dst, buffer->data() + *at, n);
        *at += n;
        return n;
    };
    callbacks.failed = KeepFailure(failure_, mutex_);
    PulseStream::Format format;
    format.sampleRate = sampleRate;
    format.bitsPerSample = bitsPerSample;
    format.startAtOnce = true; // a short burst must not wait for a full buffer
    QString error;
    stream_ = PulseStream::open(AudioDirection::Playback, device, format, std::move(callbacks), error);
    // A failed open forces a fresh lookup on the next play().
    if (!stream_)
        resolvedValid_ = false;
    return stream_ != nullptr;
}

void PulseToneOutput::stop()
{
    stream_.reset();
}

bool PulseToneOutput::isOpen() const
{
    return stream_ != nullptr;
}

QString PulseToneOutput::failure() const
{
    QMutexLocker lock(mutex_.get());
    return *failure_;
}
