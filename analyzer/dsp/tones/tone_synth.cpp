/*
 * Mixes sine tones into raw PCM bytes. ToneSampleCount sets the length from the duration, each
 * tone gets a phase step per sample, and every sample is the weighted sum of the tones scaled to
 * the sample width. Eight-bit output takes one byte per sample, while any other width is written
 * as little-endian 16-bit pairs.
 */
#include "tone_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double ToneWeight = 0.25;

// Halves to even; a value that is not finite counts as silence.
std::int64_t RoundToEven(double v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<std::int64_t>(std::nearbyint(v));
}

} // namespace

std::int64_t ToneSampleCount(int sampleRate, double durationSec)
{
    if (sampleRate <= 0 || !std::isfinite(durationSec) || durationSec <= 0)
        return 0;
    // Duration over the sample period, as the tone length is defined.
    const double n = durationSec / (1.0 / sampleRate);
    // The bound keeps n below 2^53, so it is exact as a double and fits the cast; an infinite
    // quotient also fails the test.
    if (!(n < 9.0e15))
        return 0;
    return RoundToEven(n);
}

std::vector<std::uint8_t> SynthesizeTones(int sampleRate, std::uint8_t bitsPerSample,
                                          const std::vector<double>& amplitudes,
                                          const std::vector<std::int16_t>& frequencies, double durationSec)
{
    const std::int64_t count = ToneSampleCount(sampleRate, durationSec);
    if (count <= 0 || bitsPerSample == 0)
        return {};
    // Only pairs count: surplus amplitudes or frequencies are ignored, and with none every sample
    // is silence.
    const std::size_t tones = std::min(amplitudes.size(), frequencies.size());

    std::vector<double> step(tones);
    for (std::size_t j = 0; j < tones; ++j) {
        // One period in samples is (1/f)/(1/R); a frequency of 0 stays at phase 0.
        const double f = frequencies[j];
        // This equals 2πf/R: 1000 Hz at 8000 Hz gives π/4 per sample, and a negative frequency
        // inverts the sine.
        step[j] = f == 0 ? 0.0 : 2.0 * std::numbers::pi / ((1.0 / f) / (1.0 / sampleRate));
    }

    const std::int64_t bytes = RoundToEven(double(count) * bitsPerSample / 8.0);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(std::max<std::int64_t>(bytes, 0)));
    const bool eightBit = bitsPerSample == 8;
    const double peak = eightBit ? 127.0 : 32767.0;

    for (std::int64_t i = 0; i < count; ++i) {
        double x = 0;
        for (std::size_t j = 0; j < tones; ++j)
            x += std::sin(double(i) * step[j]) * ToneWeight * amplitudes[j];
        const std::int64_t v = RoundToEven(peak * x);
        if (eightBit) {
            // Silence lands on byte 127; the mask keeps the low byte, so a value beyond the peak
            // wraps rather than clipping.
            out[std::size_t(i)] = static_cast<std::uint8_t>((v + 127) & 0xFF);
        } else {
            const std::size_t at = std::size_t(2 * i);
            if (at + 1 >= out.size())
                break;
            // Low byte first; shifting a negative v keeps its sign, so -1 writes 0xFF 0xFF.
            out[at] = static_cast<std::uint8_t>(v & 0xFF);
            out[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
        }
    }
    return out;
}
