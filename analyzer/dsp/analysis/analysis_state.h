#pragma once
// The analysis state of one analyzer: everything the block pipeline, the timers and the file
// analysis share, grouped by the subsystem that writes it. Each TDTMF owns one (a program runs
// one analyzer, so this is the program's analysis state). Touched on the main thread only,
// except the sine generator settings, which its audio thread reads (hence atomics). The series
// that events hand out are shared snapshots (shared_series.h).
#include "capture_format.h"
#include "shared_series.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Running sums of the noise block being gathered (see noise_stats.h).
struct NoiseAccumulators {
    double sum = 0, sumSq = 0, cube = 0, sumCube = 0, sumQuad = 0, sumLag = 0, prev = 0, first = 0;
};

// Settings copies read by the sine generator's audio thread.
struct SineSettings {
    std::atomic<int> GenFreq{440};
    std::atomic<int> GenTime{100};
    std::atomic<int> GenPause{0};
    std::atomic<int> GenBits{16};
};

// Level trigger and recording state. The open file itself belongs to the component's recorder.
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
    double NoiseLevel = 0;
    double a0 = 0, f0 = 0, a1 = 0, f1 = 0, a2 = 0, f2 = 0;
    std::string KeyText;

    // Copies of the settings the analysis reads.
    int FftSize = 2048;
    int WindowKind = 5; // rectangular until FFT_window is first written
    int FftNoise = 0;

    std::string AppDir; // directory of the executable, with a trailing separator

    // Noise random-bit generator.
    SharedSeries<TBSeries> NoiseBits;
    TStat NoiseStats;
    NoiseAccumulators Noise;

    // DTMF sender: 1-based position of the key sent last, 0 when no sequence runs.
    int KeyPosition = 0;

    SineSettings Sine;
    TriggerState Trigger;

    // Text lines of the last loaded hex-dump file.
    std::vector<std::string> SignalFileLines;
    // Its centred readings, the levels by transform index (entry 0 unused) and the strongest index.
    std::vector<double> DumpValues;
    std::vector<double> DumpLevels;
    int PeakIndex = 0;
};

// The spectrum of the state's FrameSamples into SpectrumLevels (emptied first), with the
// state's window kind and dB offset (spectrum.h: ComputeSpectrum).
void ComputeSpectrum(AnalysisState& st, int fftSize);
// SpectrumSeries (refilled), the peaks, the noise level, the fundamental, the key and the summary
// line from SpectrumLevels (spectrum.h: EvaluateSpectrum).
void EvaluateSpectrum(AnalysisState& st, double binWidth, bool cutMinusAmp);
