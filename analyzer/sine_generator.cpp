/*
 * Streams a repeating sine from the segment settings to an output device. The device pulls bytes,
 * which are served from a buffer refilled one block at a time at 8 or 16 bits.
 */
#include "sine_generator.h"

#include <algorithm>
#include <cstring>

SineGenerator::SineGenerator(StreamOutput& output, const SineSettings& settings)
    : output_(output), settings_(settings)
{
}

SineGenerator::~SineGenerator()
{
    stop();
}

bool SineGenerator::start(int bitsPerSample)
{
    if (output_.isRunning())
        return true;
    // Any width other than 8 is played as 16 bits.
    bits_ = bitsPerSample == 8 ? 8 : 16;
    // What the last run had filled but not played is dropped; the segments go on.
    size_ = 0;
    cursor_ = 0;
    return output_.start(SineSampleRate, bits_,
                         [this](std::uint8_t* dst, std::size_t maxBytes) { return pull(dst, maxBytes); });
}

void SineGenerator::stop()
{
    if (output_.isRunning())
        output_.stop();
}

bool SineGenerator::running() const
{
    return output_.isRunning();
}

void SineGenerator::refill()
{
    if (bits_ == 8) {
        segments_.FillSineBuffer(settings_, bytes_.data(), SineBufferSamples);
        size_ = SineBufferSamples;
    } else {
        segments_.FillSineBuffer(settings_, samples_.data(), SineBufferSamples);
        for (int i = 0; i < SineBufferSamples; ++i) {
            // Samples go out little-endian: an integer value of −2 becomes 0xFFFE and is written
            // as 0xFE, then 0xFF.
            const auto v = static_cast<std::uint16_t>(samples_[i]);
            bytes_[2 * i] = std::uint8_t(v & 0xFF);
            bytes_[2 * i + 1] = std::uint8_t(v >> 8);
        }
        size_ = 2 * SineBufferSamples;
    }
    cursor_ = 0;
}

std::size_t SineGenerator::pull(std::uint8_t* dst, std::size_t maxBytes)
{
    std::size_t done = 0;
    // Always hands back exactly maxBytes, refilling whenever the buffer is used up, so the device
    // always gets everything it asked for.
    while (done < maxBytes) {
        if (cursor_ >= size_)
            refill();
        const std::size_t n = std::min(maxBytes - done, size_ - cursor_);
        std::memcpy(dst + done, bytes_.data() + cursor_, n);
        cursor_ += n;
        done += n;
    }
    return done;
}
