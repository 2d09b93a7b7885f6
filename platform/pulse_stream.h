#pragma once
// One connection to the PulseAudio server carrying one mono stream, recording or playing, on a
// threaded main loop of its own. Every stream makes a fresh connection, so a server that was
// stopped and started again is found again. (Qt 6.4's PulseAudio backend tries to reconnect
// once, three seconds after losing its server, and then never again.)
//
// Nothing here blocks on the server: open() returns at once, the stream is set up when the
// connection is ready, and a failure at any point arrives through `failed`, once. The
// callbacks run on the main loop's thread; the destructor stops that thread first, so none
// runs after it.
#include "audio_devices.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

class PulseStream {
public:
    struct Callbacks {
        std::function<void(const std::uint8_t* data, std::size_t count)> captured; // recording
        std::function<std::size_t(std::uint8_t* dst, std::size_t maxBytes)> pull;  // playback; 0: nothing now
        std::function<void(const QString& why)> failed;
    };
    struct Format {
        int sampleRate = 44100;
        int bitsPerSample = 8;       // 8: unsigned, 16: signed little-endian
        std::size_t bufferBytes = 0; // recording: bytes per server wake; playback: bytes queued ahead
        bool startAtOnce = false;    // playback: sound as soon as anything is written
        // A named device only: when it is removed the stream ends (and says so) instead of
        // being moved by the server to another device, which may be the one being analysed.
        bool stayOnDevice = false;
    };

    // Starts connecting to the server and then opens `device` (a PulseAudio name; empty: the
    // server's default). Null with `error` set when the server cannot be reached at all.
    static std::unique_ptr<PulseStream> open(AudioDirection direction, const QString& device, Format format,
                                             Callbacks callbacks, QString& error);
    ~PulseStream();
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

private:
    PulseStream() = default;
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onRead(pa_stream* stream, std::size_t bytes, void* self);
    static void onWrite(pa_stream* stream, std::size_t bytes, void* self);
    void createStream();
    void fail(const QString& why);

    AudioDirection direction_ = AudioDirection::Recording;
    std::string device_;
    Format format_;
    Callbacks callbacks_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::atomic<bool> failed_{false};
    // Recording: the device's channels, mixed down into mixed_ (main loop thread only).
    int channels_ = 1;
    std::vector<std::uint8_t> mixed_;
};
