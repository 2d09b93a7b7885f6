/*
 * Generates the sine test tone as alternating tone and pause segments, whose state SineSegments
 * keeps between buffers. fill walks the current segment sample by sample and calls nextSegment
 * when it runs out. The two FillSineBuffer overloads share that loop and differ only in how a tone
 * sample and a silent sample are written.
 */
#include "sine_fill.h"

#include <cmath>
#include <numbers>

namespace {

std::int64_t SegmentSamples(int ms)
{
    if (ms <= 0)
        return 0;
    // A non-positive length gives an empty segment; 100 ms gives 100 * 44100 / 1000 = 4410
    // samples.
    return std::int64_t(ms) * SineSampleRate / 1000;
}

} // namespace

void SineSegments::nextSegment(const SineSettings& settings)
{
    // The state starts with the tone off and nothing left, so the first fill switches straight to
    // a tone.
    toneOn_ = !toneOn_;
    if (toneOn_) {
        phase_ = 0;
        // 440 Hz gives a step of 440 / 44100 * 2π ≈ 0.0627 radians per sample.
        phaseStep_ = double(settings.GenFreq.load()) / SineSampleRate * 2 * std::numbers::pi;
        segmentLeft_ = SegmentSamples(settings.GenTime.load());
    } else {
        segmentLeft_ = SegmentSamples(settings.GenPause.load());
    }
}

template <class Put, class Silence>
void SineSegments::fill(const SineSettings& settings, int count, Put put, Silence silence)
{
    int i = 0;
    int emptySegments = 0;
    for (;;) {
        while (segmentLeft_ > 0 && i < count) {
            if (toneOn_) {
                put(i, std::sin(phase_));
                phase_ += phaseStep_;
            } else {
                silence(i);
            }
            ++i;
            --segmentLeft_;
        }
        // The buffer is full but the segment is not finished: the state is kept, so the next
        // buffer continues it.
        if (segmentLeft_ > 0)
            return;
        nextSegment(settings);
        if (segmentLeft_ > 0) {
            // Only consecutive empty segments count; with a zero pause a tone follows a tone, each
            // one restarting at phase 0.
            emptySegments = 0;
        } else if (++emptySegments >= 2) {
            // Tone and pause are both empty: switching on would never end.
            for (; i < count; ++i)
                silence(i);
            return;
        }
    }
}

void SineSegments::FillSineBuffer(const SineSettings& settings, std::int16_t* out, int count)
{
    fill(
        settings, count, [out](int i, double s) { out[i] = std::int16_t(std::nearbyint(s * 32767)); },
        [out](int i) { out[i] = 0; });
}

void SineSegments::FillSineBuffer(const SineSettings& settings, std::uint8_t* out, int count)
{
    fill(
        settings, count, [out](int i, double s) { out[i] = std::uint8_t(std::nearbyint(s * 127) + 128); },
        [out](int i) { out[i] = 128; });
}
