#pragma once
// A recording device for unit tests: the test pushes sound as if it had been captured, and it
// is handed on in whole blocks of the size asked for, as a real device does.
#include "audio_input.h"
#include "block_gatherer.h"

#include <cstdint>
#include <vector>

class FakeAudioInput : public AudioInput {
public:
    bool failOpen = false;   // behave like a missing device
    bool continuous = false; // behave like a streaming device: silence of some blocks means loss
    bool ownThread = false;  // the test feeds from a thread of its own, as the libpulse device does
    int openCount = 0, closeCount = 0;

    bool open(BlockHandler onBlock, ErrorHandler onError) override
    {
        ++openCount;
        onError_ = std::move(onError);
        if (failOpen) {
            if (onError_)
                onError_("fake: no recording device");
            return false;
        }
        onBlock_ = std::move(onBlock);
        gatherer_.resize(format().blockSamples);
        open_ = true;
        return true;
    }
    void close() override
    {
        ++closeCount;
        open_ = false;
        onBlock_ = nullptr;
        onError_ = nullptr;
    }
    bool isOpen() const override { return open_; }
    bool deliversContinuously() const override { return continuous; }
    bool deliversOnOwnThread() const override { return ownThread; }

    // Delivers 8-bit unsigned sound (128 is silence) as the device would, each byte as the high
    // half of a 16-bit sample; ignored while closed.
    void feed(const std::vector<std::uint8_t>& bytes)
    {
        std::vector<std::int16_t> wide(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i)
            wide[i] = std::int16_t((int(bytes[i]) - 128) * 256);
        feedSamples(wide);
    }
    void feedSamples(const std::vector<std::int16_t>& samples)
    {
        if (!open_ || !onBlock_)
            return;
        if (!samples.empty())
            noteArrival();
        gatherer_.push(samples.data(), samples.size(),
                       [this](const std::int16_t* block, std::size_t n) { onBlock_(block, n); });
    }
    // Sound reaches the device but waits for a busy main thread: nothing is delivered yet.
    void arrive() { noteArrival(); }
    // Stops with an error, as a device that went away does.
    void fail(const QString& message)
    {
        if (open_ && onError_)
            onError_(message);
    }

private:
    BlockHandler onBlock_;
    ErrorHandler onError_;
    BlockGatherer gatherer_;
    bool open_ = false;
};
