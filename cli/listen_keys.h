#pragma once
// listen's key presses by the receiver: the raw bytes of every captured block (8-bit unsigned,
// CaptureSampleRate) go through one DtmfReceiver, and each key-down is printed as
// "<seconds since the start> <KEY>" the moment it is recognised; the seconds are the clock's
// (sound_clock.h), so a gap in the sound is a gap in the times.
#include "dtmf_receiver.h"
#include "sound_clock.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ListenKeys {
public:
    // `say` prints one line.
    explicit ListenKeys(std::function<void(const std::string&)> say);

    // A block that arrived `now` seconds after the start.
    void feed(const std::uint8_t* data, std::size_t count, double now);
    // Capture ended: a key still down is let go (nothing is printed for it).
    void finish();

private:
    void report();

    std::function<void(const std::string&)> say_;
    DtmfReceiver receiver_;
    SoundClock clock_;
    std::vector<float> samples_;
    std::vector<DtmfEvent> events_;
};
