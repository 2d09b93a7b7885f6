#pragma once
// The sounds the tests are made of, from one generator: sums of sines, DTMF key sequences with
// the impairments a receiver must stand (frequency offset, twist, white noise of a given SNR,
// from a seed), and their 8- and 16-bit sample forms.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace test_signals {

// One sine: frequency, peak amplitude in the units of the result, phase in radians.
struct Partial {
    double hz = 0;
    double amplitude = 0;
    double phase = 0;
};

// Sample n = first + i of the sum: sum of amplitude * sin(2 pi hz n / rate + phase), i < count.
std::vector<double> SumOfSines(std::initializer_list<Partial> partials, std::size_t count,
                               double rate = 44100, long long first = 0);

// Captured bytes: 128 + x rounded (halves away from zero) and clamped to 0..255.
std::vector<std::uint8_t> ToBytes(const std::vector<double>& x);
// 16-bit samples: x rounded and clamped to -32768..32767.
std::vector<std::int16_t> ToPcm16(const std::vector<double>& x);

// A key sequence as a telephone would send it: silence, then each key's two tones and a gap.
struct KeySignal {
    double toneMs = 100, gapMs = 100;
    double amplitude = 0.2;             // peak of each tone (full scale 1) before twist
    double offset = 0;                  // share of each tone's frequency
    double columnOffset = 0;            // added to the column tone's offset
    double twistDb = 0;                 // column tone over row tone
    double snrDb = 1000;                // tone power over white noise power; 999 and more: no noise
    double columnPhase = 1;             // radians, so that the two tones do not start in step
    double leadMs = 100, trailMs = 100; // silence before the first key and after the last gap
    int rate = 44100;
    unsigned seed = 1;
};

// Samples of full scale 1; `starts` gets the first sample of each key.
std::vector<float> KeySequence(const std::string& keys, const KeySignal& s = {},
                               std::vector<long long>* starts = nullptr);

} // namespace test_signals
