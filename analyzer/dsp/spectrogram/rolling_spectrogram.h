#pragma once
// The last seconds of a live stream as spectrogram columns: pieces of 16-bit sound go in as they
// are captured, complete columns of `columnSamples` samples each come out into a ring that holds
// the newest `capacity` of them. Columns are those of SpectrogramBuilder with an open end, so a
// live column means what a file's column means (the strongest level of its transforms, per band).
#include "spectrogram.h"

#include <cstdint>
#include <memory>
#include <vector>

class RollingSpectrogram {
public:
    // columnSamples >= 1, capacity >= 1. Throws std::invalid_argument for settings out of range.
    RollingSpectrogram(const SpectrogramSettings& settings, double rate, int columnSamples, int capacity);

    const FrequencyBands& bands() const { return builder_->bands(); }
    double rate() const { return builder_->rate(); }
    int columnSamples() const { return columnSamples_; }
    double columnSeconds() const { return columnSamples_ / rate(); }
    int capacity() const { return capacity_; }

    // The next captured samples, full scale 32768. Returns the number of columns completed by
    // them.
    int feed(const std::int16_t* samples, std::size_t count);

    // Columns completed since the start (column c covers samples [c, c + 1) * columnSamples).
    long long columnsMade() const { return made_; }
    // The oldest column still held: max(0, columnsMade() - capacity()).
    long long oldestHeld() const { return made_ > capacity_ ? made_ - capacity_ : 0; }
    // Levels in dB of held column c (oldestHeld() <= c < columnsMade()), lowest band first.
    const float* column(long long c) const;
    // Where column c is kept in the ring (c modulo capacity).
    int slotOf(long long c) const { return int(c % capacity_); }
    // Seconds of sound fed so far.
    double secondsFed() const { return double(fed_) / rate(); }

private:
    std::unique_ptr<SpectrogramBuilder> builder_;
    int columnSamples_;
    int capacity_;
    std::vector<float> ring_; // capacity columns of bands() levels
    std::vector<float> scratch_;
    long long made_ = 0;
    long long fed_ = 0;
};
