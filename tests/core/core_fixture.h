#pragma once
// Each test works on an analysis state (or component) of its own; the number texts are the
// program's own setting and start from a fresh program's.
#include "test_signals.h"
#include "analysis_state.h"
#include "number_format.h"

#include <cmath>
#include <cstdint>
#include <vector>

// Two tones of `amplitude` (in sample units) exactly on bins binA and binB of N = 2048.
inline std::vector<double> TwoBinTones(int binA, int binB, double amplitude, int n = 2048)
{
    // Bin k of 2048 is a tone of k periods per 2048 samples: k Hz at a "rate" of 2048.
    return test_signals::SumOfSines({{double(binA), amplitude}, {double(binB), amplitude}}, std::size_t(n), 2048);
}

// The same as captured bytes around 128.
inline std::vector<std::uint8_t> AsBytes(const std::vector<double>& x)
{
    std::vector<std::uint8_t> bytes(x.size());
    for (std::size_t j = 0; j < x.size(); ++j)
        bytes[j] = std::uint8_t(std::lround(128 + x[j]));
    return bytes;
}

// Captured bytes as the oscillogram shows them (byte - 128).
inline std::vector<double> AsDoubles(const std::vector<std::uint8_t>& bytes)
{
    std::vector<double> x(bytes.size());
    for (std::size_t j = 0; j < bytes.size(); ++j)
        x[j] = double(int(bytes[j]) - 128);
    return x;
}
