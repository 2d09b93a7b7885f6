#pragma once
// Sound capture from the default recording device: 44100 Hz, 8-bit unsigned, mono.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class AudioInput {
public:
    // Called on the thread that opened the input (the main thread) with consecutive pieces of
    // the captured stream; `count` may be anything from 0 to the block size.
    using BlockHandler = std::function<void(const std::uint8_t* data, std::size_t count)>;
    // Called once when the device fails to open or stops with an error.
    using ErrorHandler = std::function<void(const std::string& message)>;

    virtual ~AudioInput() = default;

    // Starts capture. Returns false (and reports through onError) when no device could be used.
    virtual bool open(BlockHandler onBlock, ErrorHandler onError) = 0;
    // Stops capture; no handler is called afterwards. Harmless when not open.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
};
