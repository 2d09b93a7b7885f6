#pragma once
// PCM synthesis of a sum of sine tones, as the DTMF sender plays them.
#include <cstdint>
#include <vector>

// Samples of Σ_j 0.25·amplitudes[j]·sin(2π·frequencies[j]·i/sampleRate) for `durationSec` seconds.
// The sample count is durationSec·sampleRate rounded half to even (95 ms at 22050 Hz: 2095); a
// duration that is zero, negative or not finite gives no samples. The result holds
// count·bitsPerSample/8 bytes:
//   8 bits: round(127·x) + 127, of which only the low 8 bits are kept (rest level 127; amplitudes
//           up to 2 per tone pair stay within 0…254, louder ones wrap around);
//   others: round(32767·x) as little-endian signed 16-bit, truncated to 16 bits; a sample that
//           does not fit into the result (widths below 16) is left out.
// Rounding is half to even. The j-th amplitude belongs to the j-th frequency; extra entries of
// the longer array are ignored.
std::vector<std::uint8_t> SynthesizeTones(int sampleRate, std::uint8_t bitsPerSample,
                                          const std::vector<double>& amplitudes,
                                          const std::vector<std::int16_t>& frequencies, double durationSec);

// Number of samples SynthesizeTones makes for a duration (0 for an unusable one).
std::int64_t ToneSampleCount(int sampleRate, double durationSec);
