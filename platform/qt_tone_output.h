#pragma once
// Playback of one whole buffer at a time through Qt Multimedia. One stream serves every buffer
// for as long as the device and the format stay: it plays the buffer and then silence, on a
// thread of its own (QtStreamOutput). Making and deleting a sink per buffer crashed now and
// then inside Qt 6.4's PulseAudio backend, and each new sink held up the caller until the server
// had set it up. play() returns at once.
#include "qt_stream_output.h"
#include "tone_output.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QtToneOutput : public ToneOutput {
public:
    QtToneOutput();
    ~QtToneOutput() override;
    QtToneOutput(const QtToneOutput&) = delete;
    QtToneOutput& operator=(const QtToneOutput&) = delete;

    // 8-bit (unsigned) or 16-bit (signed little-endian) mono. The device is looked up afresh
    // for every buffer, so one that appears later is used. An empty buffer only stops.
    bool play(int sampleRate, int bitsPerSample, const std::vector<std::uint8_t>& samples) override;
    // The buffer gives way to silence at once; the stream stays for the next buffer.
    void stop() override;
    bool isOpen() const override;
    QString failure() const override;

    // Sound queued ahead of what is heard: a buffer starts, and gives way to the next, up to this
    // late. The first buffer of a new stream starts sooner, so the gap after it can only grow.
    // Less lets the stream run dry while its thread waits for a busy processor (a key heard in
    // pieces), and PipeWire then repeats pieces of what it played.
    static constexpr int QueuedMs = 150;

private:
    std::size_t pull(std::uint8_t* dst, std::size_t maxBytes);

    QtStreamOutput stream_{QueuedMs};
    QString streamDevice_; // what the running stream was opened for
    int streamRate_ = 0, streamBits_ = 0;
    bool open_ = false;

    std::mutex mutex_; // guards what the stream's thread reads
    std::vector<std::uint8_t> tone_;
    std::size_t played_ = 0;
    std::size_t frameBytes_ = 1;
};

std::unique_ptr<ToneOutput> makeQtToneOutput();
