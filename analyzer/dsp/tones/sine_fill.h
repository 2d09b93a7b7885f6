#pragma once
// The sine test tone: tone and pause segments, cut into 100 ms buffers of 44100 Hz mono.
#include "sine_settings.h"

#include <cstdint>

inline constexpr int SineSampleRate = 44100;
inline constexpr int SineBufferSamples = 4410; // 100 ms

// The segment state of the generator. Segments run across buffers; starting and stopping the
// output does not reset it, so a new run goes on with the segment under way.
class SineSegments {
public:
    // Fills `count` samples. A tone sample is round(sin(Phase)·32767) (halves to even), a pause
    // sample 0. Every tone segment starts at phase 0 with the frequency and tone length in
    // `settings` at that moment; a pause segment takes the pause length at its start. A segment
    // of 0 samples is passed over; when tone and pause both give 0 samples the rest of the
    // buffer is silence (the settings are read again with the next buffer).
    void FillSineBuffer(const SineSettings& settings, std::int16_t* out, int count = SineBufferSamples);
    // The same stream as 8-bit unsigned samples: round(sin(Phase)·127) + 128, pause 128.
    void FillSineBuffer(const SineSettings& settings, std::uint8_t* out, int count = SineBufferSamples);

    bool ToneOn() const { return toneOn_; }
    std::int64_t SegmentLeft() const { return segmentLeft_; }
    double Phase() const { return phase_; }
    double PhaseStep() const { return phaseStep_; }

private:
    template <class Put, class Silence>
    void fill(const SineSettings& settings, int count, Put put, Silence silence);
    void nextSegment(const SineSettings& settings);

    bool toneOn_ = false;
    std::int64_t segmentLeft_ = 0; // 64 bits: long tone times must not overflow
    double phase_ = 0;
    double phaseStep_ = 0;
};
