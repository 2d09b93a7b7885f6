#pragma once
// The sine test-tone generator: the 100 ms buffers of FillSineBuffer streamed through a
// StreamOutput, which pulls them on an audio thread of its own.
#include "sine_fill.h"

#include "stream_output.h"

#include <array>
#include <cstddef>
#include <cstdint>

class SineGenerator {
public:
    // Reads the frequency, tone and pause times from `settings` at every segment start.
    SineGenerator(StreamOutput& output, const SineSettings& settings);
    ~SineGenerator();
    SineGenerator(const SineGenerator&) = delete;
    SineGenerator& operator=(const SineGenerator&) = delete;

    // Starts a stream of 44100 Hz mono with 8-bit unsigned or 16-bit signed samples (any width
    // other than 8 counts as 16). Returns false when the device could not be opened. Starting
    // while running changes nothing and returns true.
    bool start(int bitsPerSample);
    // Stops and waits until the audio thread no longer pulls. Harmless when stopped.
    void stop();
    bool running() const;

    // The audio thread's side: the next bytes of the buffer stream, always `maxBytes` of them.
    std::size_t pull(std::uint8_t* dst, std::size_t maxBytes);

private:
    void refill();

    StreamOutput& output_;
    const SineSettings& settings_;
    SineSegments segments_;
    // Owned by the audio thread while running.
    int bits_ = 16;
    std::array<std::int16_t, SineBufferSamples> samples_{};
    std::array<std::uint8_t, 2 * SineBufferSamples> bytes_{};
    std::size_t size_ = 0;
    std::size_t cursor_ = 0;
};
