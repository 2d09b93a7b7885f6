/*
 * Produces repeatable test waveforms as plain vectors. SumOfSines evaluates each partial at
 * absolute sample indices, and ToBytes and ToPcm16 round and clamp those doubles. KeySequence
 * appends lead silence, then each key's tone pair and gap, then trail silence, and adds seeded
 * Gaussian noise over the whole result last. Calls share no state, so the same arguments and seed
 * give the same samples.
 */
#include "test_signals.h"

#include "dtmf_keys.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

namespace test_signals {

std::vector<double> SumOfSines(std::initializer_list<Partial> partials, std::size_t count, double rate,
                               long long first)
{
    std::vector<double> x(count, 0.0);
    for (std::size_t i = 0; i < count; ++i)
        for (const Partial& p : partials)
            x[i] += p.amplitude * std::sin(2 * M_PI * p.hz * double(first + (long long)i) / rate + p.phase);
    return x;
}

std::vector<std::uint8_t> ToBytes(const std::vector<double>& x)
{
    std::vector<std::uint8_t> b(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        b[i] = std::uint8_t(std::clamp(std::lround(128 + x[i]), 0L, 255L));
    return b;
}

std::vector<std::int16_t> ToPcm16(const std::vector<double>& x)
{
    std::vector<std::int16_t> s(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        s[i] = std::int16_t(std::clamp(std::lround(x[i]), -32768L, 32767L));
    return s;
}

std::vector<float> KeySequence(const std::string& keys, const KeySignal& s, std::vector<long long>* starts)
{
    const auto samples = [&](double ms) { return std::size_t(std::lround(ms * s.rate / 1000)); };
    // Tones and gaps round but lead and trail truncate: at 44100 Hz, 0.02 ms gives 1 sample
    // through samples but 0 through whole.
    const auto whole = [&](double ms) { return std::size_t(ms * s.rate / 1000); }; // the silences
    std::vector<float> x(whole(s.leadMs), 0.0f);
    // Each tone takes half the twist in amplitude, so high/low is 10^(twist/20): 6 dB gives about
    // 0.71 and 1.41 times amplitude, a ratio of 2.
    const double low = s.amplitude * std::pow(10, -s.twistDb / 40);
    const double high = s.amplitude * std::pow(10, s.twistDb / 40);
    for (char k : keys) {
        int row = 0, column = 0;
        if (!DtmfKeypadPosition(k, row, column))
            throw std::invalid_argument(std::string("no DTMF key '") + k + "'");
        const double fl = DtmfRowTonesHz[std::size_t(row)] * (1 + s.offset);
        const double fh = DtmfColumnTonesHz[std::size_t(column)] * (1 + s.offset + s.columnOffset);
        if (starts)
            starts->push_back((long long)x.size());
        const std::size_t n = samples(s.toneMs);
        for (std::size_t i = 0; i < n; ++i) {
            const double t = double(i) / s.rate;
            x.push_back(float(low * std::sin(2 * std::numbers::pi * fl * t) +
                              high * std::sin(2 * std::numbers::pi * fh * t + s.columnPhase)));
        }
        x.insert(x.end(), samples(s.gapMs), 0.0f);
    }
    x.insert(x.end(), whole(s.trailMs), 0.0f);
    if (s.snrDb < 999) {
        std::mt19937 rng(s.seed);
        // Noise variance is the mean power of the two sines, (low²+high²)/2, divided by
        // 10^(snr/10): with both at 0.2 and 20 dB the sigma is 0.02; the silences get noise too.
        std::normal_distribution<double> noise(
            0, std::sqrt((low * low + high * high) / 2 / std::pow(10, s.snrDb / 10)));
        for (float& v : x)
            v += float(noise(rng));
    }
    return x;
}

} // namespace test_signals
