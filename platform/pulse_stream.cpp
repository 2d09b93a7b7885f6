/*
 * Runs one PulseAudio stream, recording or playback, on a threaded main loop of its own. open()
 * makes the loop and a context and starts connecting. The stream itself is made only when the
 * context reaches READY, in onContextState on the loop's thread. Recorded data passes through
 * onRead to the captured callback, mixed down to mono when the device reports more channels, while
 * playback pulls its bytes in onWrite. Every error goes through fail(), which reports at most
 * once, and the destructor stops the loop before freeing the stream and context.
 */
#include "pulse_stream.h"

#include <QCoreApplication>

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace {

QString ErrorText(pa_context* context)
{
    return QString::fromUtf8(pa_strerror(pa_context_errno(context)));
}

// Interleaved frames of `channels` to mono, the mean of the channels (rounded down, as a sum
// shifted right would be); returns the bytes in `out`.
std::size_t MixDown(const std::uint8_t* in, std::size_t bytes, int channels, int bitsPerSample,
                    std::vector<std::uint8_t>& out)
{
    const std::size_t width = bitsPerSample == 8 ? 1 : 2;
    // A trailing partial frame is dropped; for example, 10 bytes of 16-bit stereo make 2 frames
    // and 4 bytes out.
    const std::size_t frames = bytes / (width * std::size_t(channels));
    out.resize(frames * width);
    for (std::size_t f = 0; f < frames; ++f) {
        int sum = 0;
        for (int c = 0; c < channels; ++c) {
            const std::uint8_t* at = in + (f * std::size_t(channels) + std::size_t(c)) * width;
            // 8-bit samples are centred by subtracting 128, and 16-bit ones are built
            // little-endian and read as signed.
            sum += width == 1 ? int(at[0]) - 128 : int(std::int16_t(std::uint16_t(at[0] | (at[1] << 8))));
        }
        // The division rounds toward minus infinity; for example, channels of -3 and 0 sum to -3
        // and give -2, the same as -3 >> 1.
        const int mean = sum >= 0 ? sum / channels : -((-sum + channels - 1) / channels);
        if (width == 1) {
            // A mean of in-range samples stays in range, so adding back 128 or splitting into two
            // bytes cannot overflow.
            out[f] = std::uint8_t(mean + 128);
        } else {
            out[2 * f] = std::uint8_t(mean & 0xFF);
            out[2 * f + 1] = std::uint8_t((mean >> 8) & 0xFF);
        }
    }
    return out.size();
}

} // namespace

std::unique_ptr<PulseStream> PulseStream::open(AudioDirection direction, const QString& device, Format format,
                                               Callbacks callbacks, QString& error)
{
    // On any early return, s is destroyed, and its destructor frees whatever loop and context were
    // already made.
    std::unique_ptr<PulseStream> s(new PulseStream);
    s->direction_ = direction;
    s->device_ = device.toStdString();
    s->format_ = format;
    s->callbacks_ = std::move(callbacks);

    s->loop_ = pa_threaded_mainloop_new();
    if (!s->loop_) {
        error = QCoreApplication::translate("PulseAudio", "cannot start the sound system's thread");
        return nullptr;
    }
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "dtmfscope");
    s->context_ =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(s->loop_), "dtmfscope", properties);
    pa_proplist_free(properties);
    if (!s->context_) {
        error = QCoreApplication::translate("PulseAudio", "cannot talk to the sound server");
        return nullptr;
    }
    // The callback gets the raw object, which stays reachable because the destructor stops the
    // loop before anything is freed.
    pa_context_set_state_callback(s->context_, &PulseStream::onContextState, s.get());
    // A server that is not there refuses at once: the caller learns of it here.
    if (pa_context_connect(s->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        error = QCoreApplication::translate("PulseAudio", "no sound server (%1)").arg(ErrorText(s->context_));
        return nullptr;
    }
    // Once the loop runs, later failures reach the caller only through fail(), so a non-null
    // result does not mean the stream is connected.
    if (pa_threaded_mainloop_start(s->loop_) < 0) {
        error = QCoreApplication::translate("PulseAudio", "cannot start the sound system's thread");
        return nullptr;
    }
    return s;
}

PulseStream::~PulseStream()
{
    if (loop_)
        pa_threaded_mainloop_stop(loop_); // no callback runs from here on
    // The stream is released before its context, and both are released before the loop is freed.
    if (stream_) {
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
    }
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_)
        pa_threaded_mainloop_free(loop_);
}

void PulseStream::fail(const QString& why)
{
    // exchange lets only the first caller through, so the callback runs at most once even when
    // both the context and the stream fail.
    if (!failed_.exchange(true) && callbacks_.failed)
        callbacks_.failed(why);
}

void PulseStream::onContextState(pa_context* context, void* self)
{
    auto* s = static_cast<PulseStream*>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        // The guard keeps this object to a single stream.
        if (!s->stream_)
            s->createStream();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        // TERMINATED is reported as a failure too, so the owner hears of a server that closed the
        // connection.
        s->fail(QCoreApplication::translate("PulseAudio", "the sound server went away (%1)")
                    .arg(ErrorText(context)));
        break;
    default: break;
    }
}

void PulseStream::createStream()
{
    pa_sample_spec sampleFormat{}; // mono, 8-bit unsigned or 16-bit signed
    sampleFormat.format = format_.bitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    sampleFormat.rate = std::uint32_t(format_.sampleRate);
    sampleFormat.channels = 1;
    pa_buffer_attr attr;
    // The value (uint32_t)-1 asks for the server's default in every field; only the fields below
    // are changed.
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = std::uint32_t(-1);
    attr.prebuf = std::uint32_t(-1);
    attr.minreq = std::uint32_t(-1);
    attr.fragsize = std::uint32_t(-1);
    const bool recording = direction_ == AudioDirection::Recording;
    // The size becomes fragsize when recording, meaning how much is gathered before a read
    // callback, and tlength when playing, meaning the target amount queued.
    if (format_.bufferBytes > 0)
        (recording ? attr.fragsize : attr.tlength) = std::uint32_t(format_.bufferBytes);
    // A prebuf of 0 lets playback begin with the first bytes written instead of waiting for a full
    // buffer.
    if (!recording && format_.startAtOnce)
        attr.prebuf = 0;

    stream_ = pa_stream_new(context_, recording ? "capture" : "playback", &sampleFormat, nullptr);
    if (!stream_) {
        fail(ErrorText(context_));
        return;
    }
    pa_stream_set_state_callback(stream_, &PulseStream::onStreamState, this);
    // An empty name passes null, which leaves the choice to the server's default device.
    const char* device = device_.empty() ? nullptr : device_.c_str();
    int result;
    if (recording) {
        pa_stream_set_read_callback(stream_, &PulseStream::onRead, this);
        // In the device's own channels, mixed down here: servers mix down differently (PipeWire
        // adds two equal channels at -3 dB each, 3 dB louder than PulseAudio's mean).
        result = pa_stream_connect_record(stream_, device, &attr,
                                          pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_FIX_CHANNELS));
    } else {
        pa_stream_set_write_callback(stream_, &PulseStream::onWrite, this);
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY |
                                             (device && format_.stayOnDevice ? PA_STREAM_DONT_MOVE : 0));
        result = pa_stream_connect_playback(stream_, device, &attr, flags, nullptr, nullptr);
    }
    if (result < 0)
        fail(ErrorText(context_));
}

void PulseStream::onStreamState(pa_stream* stream, void* self)
{
    auto* s = static_cast<PulseStream*>(self);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        // The actual channel count is read here, clamped to at least 1 so that MixDown never
        // divides by zero.
        s->channels_ = std::max<int>(1, pa_stream_get_sample_spec(stream)->channels);
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED: // the server ended it: its device was removed
        // The removed device is named only while the context itself is still READY; otherwise the
        // context's error text is given.
        if (s->format_.stayOnDevice && !s->device_.empty() &&
            pa_context_get_state(s->context_) == PA_CONTEXT_READY)
            s->fail(QCoreApplication::translate("PulseAudio", "the device \"%1\" was removed")
                        .arg(QString::fromStdString(s->device_)));
        else
            s->fail(ErrorText(s->context_));
        break;
    default: break;
    }
}

void PulseStream::onRead(pa_stream* stream, std::size_t, void* self)
{
    auto* s = static_cast<PulseStream*>(self);
    // Drains everything readable in one callback; each peeked piece is dropped before the next
    // peek.
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t count = 0;
        if (pa_stream_peek(stream, &data, &count) < 0) {
            s->fail(ErrorText(s->context_));
            return;
        }
        // Nothing is buffered, and libpulse asks for no drop in that case.
        if (count == 0)
            return;
        // No data: a hole, skipped. The pieces are as small as the shortest latency any client
        // asked for; the receiver gathers them.
        if (data && s->callbacks_.captured) {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            if (s->channels_ > 1) {
                count = MixDown(bytes, count, s->channels_, s->format_.bitsPerSample, s->mixed_);
                // mixed_ is reused across callbacks, so once it has grown the mixdown allocates
                // nothing.
                bytes = s->mixed_.data();
            }
            s->callbacks_.captured(bytes, count);
        }
        pa_stream_drop(stream);
    }
}

void PulseStream::onWrite(pa_stream* stream, std::size_t bytes, void* self)
{
    auto* s = static_cast<PulseStream*>(self);
    while (bytes > 0 && s->callbacks_.pull) {
        void* buffer = nullptr;
        std::size_t size = bytes;
        // begin_write may shrink size to one buffer's worth, and the pull is then asked for at
        // most that much.
        if (pa_stream_begin_write(stream, &buffer, &size) < 0 || !buffer) {
            s->fail(ErrorText(s->context_));
            return;
        }
        const std::size_t got = s->callbacks_.pull(static_cast<std::uint8_t*>(buffer), size);
        if (got == 0) {
            // With nothing to give, the reserved space is handed back and the request stays
            // unfilled until the next callback.
            pa_stream_cancel_write(stream);
            return;
        }
        if (pa_stream_write(stream, buffer, got, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            s->fail(ErrorText(s->context_));
            return;
        }
        // min keeps the unsigned count from wrapping if a pull returns more than it was asked for.
        bytes -= std::min(bytes, got);
    }
}
