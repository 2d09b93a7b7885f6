#pragma once
// The min/max envelope of a long series: the lowest and highest value of each block of
// 2^BlockShift consecutive samples. A graph draws a pixel column of a long curve from the two
// partial blocks at its ends and one look-up per whole block in between, instead of visiting
// every sample. Built once when a series is made, extended as points are appended. NaN is
// skipped; a block holding nothing else reads +inf / -inf. Plain C++, any thread.
#include <cstddef>
#include <cstdint>
#include <vector>

struct MinMaxEnvelope {
    int BlockShift = 0; // 0 while there is no envelope
    std::vector<double> Lo;
    std::vector<double> Hi;

    bool Empty() const { return BlockShift == 0 || Lo.empty(); }
    std::size_t BlockSize() const { return std::size_t{1} << BlockShift; }
};

// Lowest and highest of y[first, last), NaN skipped (+inf / -inf when nothing is left).
void MinMaxOf(const double* y, std::size_t first, std::size_t last, double& lo, double& hi);

// The envelope of y[0, n) with blocks of 2^blockShift samples.
void BuildEnvelope(const double* y, std::size_t n, int blockShift, MinMaxEnvelope& out);

// Takes y, just appended at `index`, into the envelope (which has its BlockShift set).
void ExtendEnvelope(MinMaxEnvelope& envelope, std::size_t index, double y);

// MinMaxOf(y, first, last) taking whole blocks from the envelope where it has them.
void EnvelopeMinMax(const double* y, const MinMaxEnvelope& envelope, std::size_t first, std::size_t last,
                    double& lo, double& hi);

// 16-bit samples shown on the live scale, as their high byte (s >> 8, -128 ... 127): a long
// loaded sound file is held this way, at two bytes a sample. The same functions over those values.
inline double HighByteOf(std::int16_t s)
{
    return double(s >> 8);
}
void MinMaxOf(const std::int16_t* y, std::size_t first, std::size_t last, double& lo, double& hi);
void BuildEnvelope(const std::int16_t* y, std::size_t n, int blockShift, MinMaxEnvelope& out);
void EnvelopeMinMax(const std::int16_t* y, const MinMaxEnvelope& envelope, std::size_t first, std::size_t last,
                    double& lo, double& hi);
