#pragma once
// The analysis state of one analyzer: the last analysis of a block (live or from a file) and the
// settings it is made with. Each TDTMF owns one (a caller may hand one in and keep it, to read
// or set what a block's analysis left); the features own the rest of their state (the trigger,
// the tone, noise bits, loaded files). Touched on the main thread only. The series that events
// hand out are shared snapshots (shared_series.h).
#include "block_analysis.h"
#include "shared_series.h"

// What the analysis of the last block left, as AnalyseBlock fills it.
struct LastAnalysis {
    SharedSeries<TYSeries> frame;     // the samples centred on 0
    TYSeries levels;                  // dB per bin
    SharedSeries<TXYSeries> spectrum; // (Hz, dB) per bin and the summary line
    int levelPercent = 0;             // peak level
    SpectrumPeaks peaks;              // the strongest bins, noise level, fundamental and key
};

struct AnalysisState {
    LastAnalysis Last;
    // The settings the analysis reads (written by the analyser's properties).
    BlockSettings Settings;
};
