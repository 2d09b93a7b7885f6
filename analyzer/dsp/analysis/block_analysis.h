#pragma once
// The analysis of one captured block, the same for live sound, `decode --analyser` and the
// tests: the samples centred on 0, the peak level, the windowed level spectrum and its
// evaluation (the two strongest bins, the noise level, the fundamental, the key and the summary
// line). Plain data in, plain data out; the caller owns the storage and the order of events.
#include "capture_format.h"
#include "series.h"
#include "spectrum.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The analysis settings, at the values a new analyser has: the one place of these defaults.
struct BlockSettings {
    int fftSize = 2048;                     // FFT_point: the transform length asked for
    int windowKind = WindowKindRectangular; // FFT_window: dB_0
    int fftNoise = 0;                       // FFT_noise: dB taken off every level
    bool cutMinusAmp = false;               // FFT_cut_minusamp: levels below 0 dB shown as 0
    int sampleRate = CaptureSampleRate;     // of the samples analysed (the bins' spacing)
    NumberSeparators separators;            // of the summary line's numbers
};

// Where a spectrum's results go. The levels and the series are emptied and filled again; the
// peaks are kept from block to block (f1 and f2 stay when no bin qualifies).
struct SpectrumOutputs {
    std::vector<double>& levels; // dB per bin
    TXYSeries& spectrum;         // (Hz, dB) per bin and the summary line in Text
    SpectrumPeaks& peaks;
};

// Analyses `count` unsigned 8-bit samples: `frame` gets byte - 128 per sample, `out` the
// spectrum. Returns their peak level in percent of full scale (|byte - 128| * 100 / 128, halves
// to even). Fewer than 2 samples are no block: nothing is touched and -1 comes back.
int AnalyseBlock(const std::uint8_t* block, std::size_t count, const BlockSettings& settings,
                 std::vector<double>& frame, const SpectrumOutputs& out);

// The spectrum part alone, for samples already centred (a loaded file's first N samples):
// levels, then the evaluation at the spacing of `sampleRate`. Nothing is evaluated when the
// frame gives no bins.
void AnalyseSpectrum(const std::vector<double>& frame, const BlockSettings& settings, double sampleRate,
                     const SpectrumOutputs& out);
