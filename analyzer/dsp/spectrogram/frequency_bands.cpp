/*
 * Places band centres evenly on a linear or logarithmic axis. For a given transform length and
 * rate, it gives each band a contiguous run of bins whose centres fall between the band's edges.
 * The outer bands are open-ended and then trimmed to the axis ends. A band that catches no bin
 * takes the bin nearest its centre.
 */
#include "frequency_bands.h"

#include <algorithm>
#include <cmath>

FrequencyBands::FrequencyBands(int count, double lowHz, double highHz, FrequencyScale scale)
    : low_(lowHz), high_(highHz), scale_(scale)
{
    // A count below 1 becomes one band, centred at t = 0.5: the midpoint on the linear axis and
    // the geometric mean on the logarithmic one.
    count = std::max(count, 1);
    centres_.resize(std::size_t(count));
    for (int b = 0; b < count; ++b) {
        const double t = count > 1 ? double(b) / (count - 1) : 0.5;
        centres_[std::size_t(b)] =
            scale == FrequencyScale::Linear ? low_ + t * (high_ - low_) : low_ * std::pow(high_ / low_, t);
    }
}

double FrequencyBands::axisPosition(double hz) const
{
    if (scale_ == FrequencyScale::Linear)
        return (hz - low_) / (high_ - low_);
    return std::log(hz / low_) / std::log(high_ / low_);
}

FrequencyBands::BinRanges FrequencyBands::binRanges(int N, double rate) const
{
    const int bins = N / 2 + 1;
    const double binHz = rate / N;
    const int count = this->count();
    // Inner edges lie at the midpoint of the two neighbouring centres, or at their geometric mean
    // on the logarithmic axis. The sentinels make the first and last bands unbounded.
    auto edge = [&](int b) { // lower edge of band b (b may be count: the top edge)
        if (b <= 0)
            return -1e300;
        if (b >= count)
            return 1e300;
        const double below = centres_[std::size_t(b - 1)], above = centres_[std::size_t(b)];
        return scale_ == FrequencyScale::Linear ? 0.5 * (below + above) : std::sqrt(below * above);
    };
    BinRanges r;
    r.first.resize(std::size_t(count));
    r.last.resize(std::size_t(count));
    for (int b = 0; b < count; ++b) {
        // Bins whose centre k binHz lies in [edge(b), edge(b+1)).
        const double lo = edge(b), hi = edge(b + 1);
        // For example, at 8000 Hz and N = 1024 (7.8125 Hz per bin), a lower edge of 100 Hz gives
        // ceil(12.8) = bin 13.
        int first = lo < 0 ? 0 : int(std::ceil(lo / binHz));
        // ceil(hi / binHz) - 1 leaves out a bin centred exactly on the upper edge, keeping each
        // range half-open.
        int last = hi > bins * binHz ? bins - 1 : int(std::ceil(hi / binHz)) - 1;
        // The outermost bands end at the axis' ends, not beyond.
        if (b == 0)
            first = std::max(first, int(std::ceil(low_ / binHz - 0.5)));
        if (b == count - 1)
            last = std::min(last, int(std::floor(high_ / binHz + 0.5)));
        first = std::clamp(first, 0, bins - 1);
        last = std::clamp(last, 0, bins - 1);
        if (last < first) {
            const int nearest = std::clamp(int(std::lround(centres_[std::size_t(b)] / binHz)), 0, bins - 1);
            first = last = nearest;
        }
        r.first[std::size_t(b)] = first;
        r.last[std::size_t(b)] = last;
    }
    return r;
}
