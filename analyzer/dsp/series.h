#pragma once
// The records that the analyzer hands to its events.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Spectrum: X[i] frequency of bin i in Hz, Y[i] its level in dB; Text the DTMF summary line.
struct TXYSeries {
    std::vector<double> X;
    std::vector<double> Y;
    std::string Text;
};

// Oscillogram: samples centred on 0 (captured byte minus 128).
struct TYSeries {
    std::vector<double> Y;
};

// Noise bits, one byte 0 or 1 per harvested sample.
struct TBSeries {
    std::vector<std::uint8_t> B;
};

// The seven texts of a noise report: mean, biased variance, unbiased variance,
// skewness, kurtosis, serial-correlation criterion, distribution verdict.
struct TStat {
    std::array<std::string, 7> texts;
};
