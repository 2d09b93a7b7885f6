#pragma once
// A recording device for unit tests: the test pushes bytes as if they had been captured.
#include "platform/audio_input.h"

#include <vector>

class FakeAudioInput : public AudioInput {
public:
    bool failOpen = false; // behave like a missing device
    int openCount = 0, closeCount = 0;

    bool open(BlockHandler onBlock, ErrorHandler onError) override
    {
        ++openCount;
        if (failOpen) {
            if (onError)
                onError("fake: no recording device");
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
    }
    bool isOpen() const override { return open_; }

    // Delivers bytes as the device would; ignored while closed.
    void feed(const std::vector<std::uint8_t>& bytes)
    {
        if (open_ && onBlock_)
            onBlock_(bytes.data(), bytes.size());
    }

private:
    BlockHandler onBlock_;
    bool open_ = false;
};
