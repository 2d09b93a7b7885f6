#pragma once
// The rows of a spectrogram: `count` bands between two frequencies, spaced evenly on a linear
// or a logarithmic axis, and which bins of a transform fall in each.
//
// Band b is centred on f_b: linear f_b = low + b (high - low) / (count - 1), logarithmic
// f_b = low (high / low)^(b / (count - 1)); its edges lie halfway (geometrically, on the
// logarithmic axis) to its neighbours. So with count = N/2 + 1 bands from 0 Hz to half the
// rate, every band is exactly one bin of a transform of length N. A band wider than a bin takes
// the strongest of its bins; a band narrower than a bin takes the bin nearest its centre.
#include <vector>

enum class FrequencyScale { Linear, Logarithmic };

class FrequencyBands {
public:
    // count >= 1; 0 <= low < high (low > 0 for the logarithmic axis).
    FrequencyBands(int count, double lowHz, double highHz, FrequencyScale scale);

    int count() const { return int(centres_.size()); }
    double lowHz() const { return low_; }
    double highHz() const { return high_; }
    FrequencyScale scale() const { return scale_; }
    double centreHz(int band) const { return centres_[std::size_t(band)]; }
    const std::vector<double>& centres() const { return centres_; }
    // Position of a frequency on the axis, 0 at low and 1 at high (for drawing ticks).
    double axisPosition(double hz) const;

    // The bins of a transform (N/2 + 1 bins of rate/N Hz each) that each band covers:
    // bins first[b] .. last[b], never empty.
    struct BinRanges {
        std::vector<int> first, last;
    };
    BinRanges binRanges(int N, double rate) const;

private:
    double low_, high_;
    FrequencyScale scale_;
    std::vector<double> centres_;
};
