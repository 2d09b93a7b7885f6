#pragma once
// Sound for the spectrogram tests, as 16-bit samples the way a file holds them: tones over
// stretches of time (from the shared generator) and a chirp.
#include "test_signals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace spectrogram_test {

constexpr double Rate = 44100;

inline double DbToAmplitude(double db)
{
    return std::pow(10.0, db / 20);
}

// Mono sound of `seconds`; add tones to it, then take it as 16-bit samples.
struct Sound {
    std::vector<double> x;
    explicit Sound(double seconds) : x(std::size_t(seconds * Rate), 0.0) {}

    Sound& tone(double hz, double db, double from = 0, double to = 1e9)
    {
        const std::size_t first = std::min(x.size(), std::size_t(from * Rate));
        const std::size_t end = std::min(x.size(), std::size_t(std::ceil(std::max(0.0, to) * Rate)));
        if (end <= first)
            return *this;
        const std::vector<double> part =
            test_signals::SumOfSines({{hz, DbToAmplitude(db)}}, end - first, Rate, (long long)first);
        for (std::size_t i = 0; i < part.size(); ++i)
            x[first + i] += part[i];
        return *this;
    }
    // A linear sweep from f0 to f1 over the whole sound.
    Sound& chirp(double f0, double f1, double db)
    {
        const double a = DbToAmplitude(db), T = double(x.size()) / Rate;
        for (std::size_t n = 0; n < x.size(); ++n) {
            const double t = double(n) / Rate;
            x[n] += a * std::sin(2 * M_PI * (f0 * t + (f1 - f0) * t * t / (2 * T)));
        }
        return *this;
    }
    std::vector<std::int16_t> int16() const
    {
        std::vector<std::int16_t> s(x.size());
        for (std::size_t n = 0; n < x.size(); ++n)
            s[n] = std::int16_t(std::lround(std::clamp(x[n] * 32768, -32768.0, 32767.0)));
        return s;
    }
};

} // namespace spectrogram_test
