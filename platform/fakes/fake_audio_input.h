#pragma once
// A recording device for unit tests: the test pushes bytes as if they had been captured.
#include "platform/audio_input.h"

#include <vector>

class FakeAudioInput : public AudioInput {
public:
    bool failOpen = false;   // behave like a missing device
    bool continuous = false; // behave like a streaming device: silence of some blocks means loss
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

    // Delivers bytes as the device would; ignored while closed.
    void feed(const std::vector<std::uint8_t>& bytes)
    {
        if (open_ && onBlock_)
            onBlock_(bytes.data(), bytes.size());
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
    bool open_ = false;
};
