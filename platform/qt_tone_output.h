#pragma once
// Playback of one whole buffer at a time on the system's default output device through
// Qt Multimedia (QAudioSink reading a QBuffer). Lives on a thread with an event loop (the main
// thread); play() returns at once and the sound runs on its own.
#include "platform/tone_output.h"

#include <memory>

class QAudioSink;

class QtToneOutput : public ToneOutput {
public:
    QtToneOutput() = default;
    ~QtToneOutput() override;
    QtToneOutput(const QtToneOutput&) = delete;
    QtToneOutput& operator=(const QtToneOutput&) = delete;

    // 8-bit (unsigned) or 16-bit (signed little-endian) mono. The device is looked up afresh
    // for every buffer, so one that appears later is used. An empty buffer only stops.
    bool play(int sampleRate, int bitsPerSample, const std::vector<std::uint8_t>& samples) override;
    void stop() override;
    bool isOpen() const override;

private:
    QAudioSink* sink_ = nullptr; // owns the QBuffer it reads
};

std::unique_ptr<ToneOutput> makeQtToneOutput();
