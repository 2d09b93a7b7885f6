#pragma once
// Columns of levels in dB over a stretch of sound, computed from every sample, fed block by
// block (a file of an hour is never held whole; a live stream is never finished).
//
// Transforms. Frames of N samples, windowed, are transformed every `hop` samples (N/2 by
// default: with the Hann window every sample then weighs the same in the sum of the frames).
// Frame j is centred on sample j * hop, so the grid does not depend on where a range starts;
// samples before the start of the sound and after its end count as silence.
//
// Columns. Column c covers samples [first + c * length / columns, first + (c + 1) * length /
// columns) and summarises the transforms centred in it: per band, the MAXIMUM power of them.
// A mean would dilute a key of 40 ms in a column of two seconds by 17 dB and hide it; the
// maximum keeps every short event at its own level, at the price of a noise floor that reads a
// few dB higher in wide columns. A column narrower than the hop gets one transform of its own,
// centred on it.
//
// Levels. dB relative to full scale: a sine of amplitude 1 (full scale) centred on a bin reads
// 0 dB in its band; between bins it reads lower by the window's scalloping loss (Hann: up to
// 1.4 dB). Silence reads FloorDb.
//
// The result does not depend on how the samples are cut into blocks, nor on how the columns
// are split among builders (SpectrogramRange): every transform sees the same samples and the
// maximum does not depend on order. Threads each take a stretch of columns with a builder of
// their own (spectrogram_stretches.h); a builder itself runs on one thread.
#include "frame_batch_transform.h"
#include "frequency_bands.h"
#include "spectrogram_window.h"

#include <cstddef>
#include <memory>
#include <vector>

struct SpectrogramSettings {
    int fftSize = 1024; // N, a power of two 16 .. 65536
    SpectrogramWindow window = SpectrogramWindow::Hann;
    int hop = 0; // samples between transforms; 0: N/2
    int bands = 513;
    FrequencyScale scale = FrequencyScale::Linear;
    double lowHz = -1, highHz = -1; // < 0: the default axis (DefaultLowHz, half the rate)
};

// Where the linear axis starts (0 Hz) and the logarithmic one: one bin (rate/N), but not below
// 20 Hz.
double DefaultLowHz(FrequencyScale scale, double rate, int fftSize);

// The time axis: `columns` columns over `length` samples from sample `first`. columns == 0
// is an open end (a live stream): columns of `length` samples each, without a last one.
// A builder may make only the columns [fromColumn, toColumn) of it (toColumn < 0: to the last),
// a stretch that another builder's stretch continues: each column is the same as in a builder
// of all columns, since it summarises the same transforms of the same samples.
struct SpectrogramRange {
    long long first = 0;
    long long length = 0;
    int columns = 0;
    int fromColumn = 0;
    int toColumn = -1;
};

class SpectrogramBuilder {
public:
    static constexpr float FloorDb = -200;

    // Throws std::invalid_argument for settings out of range.
    SpectrogramBuilder(const SpectrogramSettings& settings, double rate, const SpectrogramRange& range);
    ~SpectrogramBuilder();

    const FrequencyBands& bands() const { return bands_; }
    int fftSize() const { return N_; }
    int hop() const { return hop_; }
    double rate() const { return rate_; }
    const SpectrogramRange& range() const { return range_; }

    // The first sample the columns need (may be negative: silence before the sound); feed from
    // there on, or from 0 if it is negative.
    long long firstNeededSample() const;
    // One past the last sample they need (open end: never reached).
    long long endNeededSample() const;

    // The next `count` mono samples (full scale 1) of the stream, which continue the samples
    // fed so far; the first call's samples start at sample `start` (firstNeededSample(), or 0
    // when that is negative). Samples beyond endNeededSample() are ignored.
    void feed(long long start, const float* samples, std::size_t count);
    void feed(const float* samples, std::size_t count);
    // The stream has ended: the rest counts as silence and every column is completed.
    void finish();
    bool finished() const;

    // The columns this builder makes: [fromColumn(), toColumn()); toColumn() is -1 for an open end.
    int fromColumn() const { return from_; }
    int toColumn() const { return to_; }
    // The end of the columns complete so far, from fromColumn() (or the first not yet
    // forgotten) on.
    int columnsDone() const { return done_; }
    // Levels in dB of a complete column, band 0 (lowest) first.
    const float* column(int c) const;
    // The time in seconds where a column starts.
    double columnStartSeconds(int c) const { return double(columnStart(c)) / rate_; }
    long long columnStart(int c) const;
    // Drops the levels of the columns before `c` (a live stream keeps only what it shows).
    void forget(int c);

private:
    struct Part; // the transform and its buffers
    long long centreOf(long long t) const; // centre sample of transform t
    int columnOf(long long centre) const;
    long long transformCount() const; // -1: open end
    void compute(bool all);
    void completeColumns(long long nextCentre);

    double rate_;
    SpectrogramRange range_;
    int from_ = 0, to_ = -1;
    int N_, hop_;
    bool perColumn_ = false; // columns narrower than the hop: one transform each
    long long firstTransform_ = 0;
    FrequencyBands bands_;
    FrequencyBands::BinRanges binRanges_;
    std::vector<float> window_;
    float scale_ = 1; // power to full-scale units
    std::unique_ptr<Part> part_;

    std::vector<float> samples_; // mono samples from sample base_ on
    long long base_ = 0;
    bool started_ = false;
    bool ended_ = false;
    long long nextTransform_ = 0; // index (relative to firstTransform_) of the next to compute

    std::vector<float> open_;      // power maxima of the columns not yet complete
    int openFirst_ = 0;            // column of open_'s first
    std::vector<float> levels_;    // dB of the complete columns from keptFirst_ on
    int keptFirst_ = 0;
    int done_ = 0;
};
