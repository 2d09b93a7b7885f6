#pragma once
// A spectrogram of a source: reads it block by block into a builder, reporting the columns
// done after each block, until the range is complete, the source ends or the caller cancels.
#include "sample_source.h"
#include "spectrogram.h"

#include <functional>

struct SpectrogramRun {
    int channel = AllChannels;
    std::size_t blockFrames = 65536;
    // Called after each block with the columns done so far; returning false cancels.
    std::function<bool(int columnsDone)> progress;
    // Called with each block of mono samples as read, from sample 0 of the source or from where
    // the range needs them (another analysis can ride along, such as a key receiver).
    std::function<void(long long start, const float* mono, std::size_t count)> alsoFeed;
};

// Returns false when cancelled (the builder then holds the columns done so far). The source is
// positioned by seek() when it can, else read and skipped up to the range. Throws what the
// source throws.
bool ComputeSpectrogram(SampleSource& source, SpectrogramBuilder& builder, const SpectrogramRun& run = {});
