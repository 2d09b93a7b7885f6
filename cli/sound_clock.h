#pragma once
// When captured samples were heard, by the clock. Counting samples alone makes a time that
// stops while no sound comes (the device or the sound server away); here a block that arrives
// later than its samples account for starts a new piece, whose samples are that much later.
#include <cstddef>
#include <vector>

class SoundClock {
public:
    // A block later than this behind its sample time counts as a gap in the sound; smaller
    // delays are the device's usual unevenness.
    static constexpr double GapSeconds = 0.5;

    explicit SoundClock(int sampleRate) : rate_(sampleRate) {}

    // `count` samples arrived, the last of them heard `now` seconds after the start.
    void arrived(std::size_t count, double now);
    // Seconds after the start at which the sample of this index (counted over all blocks) was
    // heard.
    double secondsAt(long long sample) const;

private:
    struct Piece {
        long long firstSample;
        double delay; // clock time minus sample time, from firstSample on
    };
    int rate_;
    long long samples_ = 0;
    std::vector<Piece> pieces_{{0, 0.0}};
};
