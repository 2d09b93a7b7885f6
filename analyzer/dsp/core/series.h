#pragma once
// The records that the analyzer hands to its events. The analysis publishes each of them as an
// immutable snapshot (see shared_series.h): an event hands out a shared pointer, never a copy,
// and Version tells a reader whether the series changed since it last looked.
#include "minmax_envelope.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Spectrum: X[i] frequency of bin i in Hz, Y[i] its level in dB; Text the DTMF summary line.
struct TXYSeries {
    std::vector<double> X;
    std::vector<double> Y;
    std::string Text;
    std::uint64_t Version = 0;
};

// Oscillogram: samples centred on 0 (captured byte minus 128). A long series (a loaded file)
// comes with its min/max envelope, built where the samples were made. A long loaded WAV file is
// held at 16 bits instead (Pcm, Y then empty): its values are the samples' high bytes, s >> 8,
// the same live-scale values Y would hold, at a quarter of the memory.
struct TYSeries {
    std::vector<double> Y;
    std::vector<std::int16_t> Pcm;
    MinMaxEnvelope Envelope;
    std::uint64_t Version = 0;

    std::size_t Count() const { return Pcm.empty() ? Y.size() : Pcm.size(); }
    double At(std::size_t i) const { return Pcm.empty() ? Y[i] : HighByteOf(Pcm[i]); }
};

// Noise bits, one byte 0 or 1 per harvested sample.
struct TBSeries {
    std::vector<std::uint8_t> B;
    std::uint64_t Version = 0;
};

// The seven texts of a noise report: mean, biased variance, unbiased variance,
// skewness, kurtosis, serial-correlation criterion, distribution verdict.
struct TStat {
    std::array<std::string, 7> texts;
};

// What the events hand out: the series as it stood, kept alive for as long as a reader holds it.
using TXYSnapshot = std::shared_ptr<const TXYSeries>;
using TYSnapshot = std::shared_ptr<const TYSeries>;
using TBSnapshot = std::shared_ptr<const TBSeries>;
