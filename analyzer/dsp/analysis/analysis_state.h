#pragma once
// The analysis state of one analyzer: the last analysis of a block (live or from a file), the
// settings it is made with, and what outlives the component when a caller hands the state in:
// the sine generator's settings and where the level trigger stood. Each TDTMF owns one; the
// features own the rest of their state (noise bits, loaded files). Touched on the main thread
// only, except the sine generator settings, which its audio thread reads (hence atomics). The
// series that events hand out are shared snapshots (shared_series.h).
#include "block_analysis.h"
#include "capture_format.h"
#include "shared_series.h"
#include "sine_settings.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Level trigger and recording state. The open file itself belongs to the capture path.
struct TriggerState {
    int BelowThresholdCount = 0;
    bool TriggerOn = false;
    bool RecordingOpen = false;
    std::string RecordFileName;
    std::int64_t RecordedBytes = 0;
};

struct AnalysisState {
    // Last analysis (live block or file).
    SharedSeries<TYSeries> FrameSamples;
    TYSeries SpectrumLevels;
    SharedSeries<TXYSeries> SpectrumSeries;
    int LevelPercent = 0;
    SpectrumPeaks Peaks; // the strongest bins, noise level, fundamental and key

    // The settings the analysis reads (written by the analyser's properties).
    BlockSettings Settings;

    // What the sine generator's audio thread reads: kept with the state, so that a component
    // made on a state finds the tone as the last one left it.
    SineSettings Sine;
    TriggerState Trigger;
};
