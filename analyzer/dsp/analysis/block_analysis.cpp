/*
 * Shifts unsigned 8-bit bytes to values centred on 0 and takes their peak. AnalyseBlock then hands
 * those values to AnalyseSpectrum, which clears the outputs, computes the levels and evaluates
 * them at the bins' spacing.
 */
#include "block_analysis.h"

#include "number_format.h"

#include <algorithm>
#include <cstdlib>

namespace {
void ClearSpectrum(const SpectrumOutputs& out)
{
    out.levels.clear();
    out.spectrum.X.clear();
    out.spectrum.Y.clear();
}
} // namespace

void AnalyseSpectrum(const std::vector<double>& frame, const BlockSettings& settings, double sampleRate,
                     const SpectrumOutputs& out)
{
    // Cleared first so that a frame giving no bins leaves empty series rather than the last
    // block's.
    ClearSpectrum(out);
    ComputeSpectrum(frame, settings.fftSize, settings.windowKind, settings.fftNoise, out.levels);
    if (out.levels.empty())
        return;
    // The bins of an N-point transform are rate / N apart, and there are N / 2 of them.
    const double binWidth = sampleRate / (2.0 * double(out.levels.size()));
    EvaluateSpectrum(out.levels, binWidth, settings.cutMinusAmp, out.spectrum, out.peaks, settings.separators);
}

int AnalyseBlock(const std::uint8_t* block, std::size_t count, const BlockSettings& settings,
                 std::vector<double>& frame, const SpectrumOutputs& out)
{
    if (block == nullptr || count < 2)
        return -1;
    int peak = 0;
    frame.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const int s = int(block[i]) - 128;
        peak = std::max(peak, std::abs(s));
        frame[i] = double(s);
    }
    AnalyseSpectrum(frame, settings, settings.sampleRate, out);
    // A byte of 0 gives s = -128, so 100; a byte of 192 gives 64, so 50.
    return int(RoundHalfEven(peak * 100.0 / 128.0));
}
