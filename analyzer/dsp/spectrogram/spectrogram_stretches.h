#pragma once
// A range's columns split into stretches of neighbouring columns, one per thread, each read
// by its own reader into its own builder. Nothing is shared while they run, so two threads
// take half the time of one; handing each block's transforms to a pool instead costs more in
// waiting than it saves. The columns are the same as those of one pass (see SpectrogramRange).
#include "compute_spectrogram.h"
#include "spectrogram.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class SpectrogramStretches {
public:
    // At most `parts` stretches, none of them empty (fewer when the range has fewer columns).
    // An open end (columns == 0) cannot be split: one stretch. Throws what a builder throws.
    SpectrogramStretches(const SpectrogramSettings& settings, double rate, const SpectrogramRange& range,
                         int parts);
    ~SpectrogramStretches();

    int parts() const { return int(builders_.size()); }
    SpectrogramBuilder& part(int p) { return *builders_[std::size_t(p)]; }
    const SpectrogramBuilder& part(int p) const { return *builders_[std::size_t(p)]; }
    const FrequencyBands& bands() const { return builders_.front()->bands(); }
    int columns() const { return columns_; }

    // Levels in dB of a complete column of the whole range; nullptr while it is not complete.
    const float* column(int c) const;
    double columnStartSeconds(int c) const { return builders_.front()->columnStartSeconds(c); }
    // Complete columns in all stretches together.
    int columnsDone() const;

    // Reads every stretch: stretch 0 on the calling thread, the others on threads of their
    // own, each from a reader that open() makes (open is called on the stretch's thread).
    // `run.progress` is called from the calling thread only, with columnsDone(); returning
    // false cancels all. run.alsoFeed is not allowed (it needs the samples in order). Returns
    // false when cancelled; rethrows the first failure of any stretch after all have stopped.
    bool compute(const std::function<std::unique_ptr<SampleSource>()>& open, const SpectrogramRun& run = {});

private:
    std::vector<std::unique_ptr<SpectrogramBuilder>> builders_;
    // Columns complete per stretch, as its thread last told (read while the threads run).
    std::unique_ptr<std::atomic<int>[]> done_;
    int columns_ = 0;
};
