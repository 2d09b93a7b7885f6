#pragma once
// listen's key presses by the receiver: the raw bytes of every captured block (8-bit unsigned,
// CaptureSampleRate) go through one DtmfReceiver, and each key-down is printed as
// "<seconds since the start> <KEY>" the moment it is recognised.
#include "dtmf_receiver.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ListenKeys {
public:
    // `say` prints one line.
    explicit ListenKeys(std::function<void(const std::string&)> say);

    void feed(const std::uint8_t* data, std::size_t count);
    // Capture ended: a key still down is let go (nothing is printed for it).
    void finish();

private:
    void report();

    std::function<void(const std::string&)> say_;
    DtmfReceiver receiver_;
    std::vector<float> samples_;
    std::vector<DtmfEvent> events_;
};
