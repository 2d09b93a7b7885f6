/*
 * Turns a mono stream, fed in blocks, into columns of dB levels. Samples are buffered from base_
 * on, and the transforms whose frames are complete are computed Lanes at a time. Their per-band
 * maxima accumulate in rows of open_, and a column moves into levels_ as dB once the next
 * transform's centre has passed its end. Samples the next frame no longer needs are dropped, so a
 * long stream is never held whole. feed() and finish() drive compute(); column() and forget() read
 * and trim the finished levels.
 */
#include "spectrogram.h"

#include "fft_vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {
using V8 = float __attribute__((vector_size(32)));
constexpr int Lanes = FrameBatchTransform::Lanes;

long long FloorDiv(long long a, long long b)
{
    // Rounds toward minus infinity: C++ division truncates, so when the remainder is nonzero and
    // the signs differ the quotient is lowered by one; FloorDiv(-3, 2) is -2 where -3 / 2 is -1.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

long long CeilDiv(long long a, long long b)
{
    // ceil(a / b) is -floor(-a / b): CeilDiv(5, 2) is 3 and CeilDiv(-5, 2) is -2.
    return -FloorDiv(-a, b);
}

// Per band, the strongest of its bins in each lane, into the running maximum of the lane's
// column: rows[l] for lane l. When all lanes lie in one column (same), their maximum goes there
// once.
DTMF_VECTOR_CLONES void BandMaxima(const float* power, const FrequencyBands::BinRanges& r, int lanes,
                                   float* const* rows, bool same)
{
    const int bands = int(r.first.size());
    for (int b = 0; b < bands; ++b) {
        V8 m;
        // power keeps the lanes of each bin together, bin k's at k * Lanes, so one load takes bin
        // k for the lanes at once.
        std::memcpy(&m, power + std::size_t(r.first[std::size_t(b)]) * Lanes, sizeof m);
        for (int k = r.first[std::size_t(b)] + 1; k <= r.last[std::size_t(b)]; ++k) {
            V8 v;
            std::memcpy(&v, power + std::size_t(k) * Lanes, sizeof v);
            // A lane-wise maximum: each lane keeps its own strongest bin of the band.
            m = v > m ? v : m;
        }
        // All lanes point at the same row here, so their common maximum is merged into it once.
        if (same) {
            float h = m[0];
            for (int l = 1; l < lanes; ++l)
                h = std::max(h, m[l]);
            // Merging with what the row holds keeps transforms from earlier batches of the same
            // column.
            rows[0][b] = std::max(rows[0][b], h);
        } else {
            for (int l = 0; l < lanes; ++l)
                rows[l][b] = std::max(rows[l][b], m[l]);
        }
    }
}
} // namespace

struct SpectrogramBuilder::Part {
    // power holds bins() values per lane, bin-major; padded has one frame buffer per lane, filled
    // only for frames that reach outside the samples held.
    explicit Part(int N) : transform(N), power(std::size_t(transform.bins()) * Lanes), padded(Lanes) {}
    FrameBatchTransform transform;
    std::vector<float> power;
    std::vector<std::vector<float>> padded; // frames that reach beyond the samples held
};

double DefaultLowHz(FrequencyScale scale, double rate, int fftSize)
{
    // On the logarithmic axis one bin width, but at least 20 Hz: 48000 Hz with N = 1024 gives
    // 46.875 Hz, 8000 Hz with N = 1024 gives 20.
    return scale == FrequencyScale::Linear ? 0.0 : std::max(20.0, rate / fftSize);
}

SpectrogramBuilder::SpectrogramBuilder(const SpectrogramSettings& s, double rate, const SpectrogramRange& range)
    : rate_(rate), range_(range), N_(s.fftSize), hop_(s.hop > 0 ? s.hop : s.fftSize / 2),
      bands_(s.bands, s.lowHz >= 0 ? s.lowHz : DefaultLowHz(s.scale, rate, s.fftSize),
             s.highHz >= 0 ? s.highHz : rate / 2, s.scale)
{
    if (!(rate > 0))
        throw std::invalid_argument("the sample rate must be positive");
    // N & (N - 1) is 0 only for powers of two: 1024 & 1023 is 0, 1000 & 999 is not.
    if (N_ < 16 || N_ > 65536 || (N_ & (N_ - 1)) != 0)
        throw std::invalid_argument("the transform length must be a power of two from 16 to 65536");
    if (s.bands < 1)
        throw std::invalid_argument("a spectrogram needs at least one band");
    if (range.columns < 0 || range.length < 1)
        throw std::invalid_argument("a spectrogram needs columns over a length of at least one sample");
    if (!(bands_.lowHz() >= 0 && bands_.lowHz() < bands_.highHz()) ||
        (s.scale == FrequencyScale::Logarithmic && !(bands_.lowHz() > 0)))
        throw std::invalid_argument("the frequency axis must run upwards from a frequency above 0 Hz "
                                    "(0 Hz allowed on the linear axis)");
    // An open end must make all its columns from 0 with no end set; a closed range needs 0 <=
    // fromColumn <= toColumn <= columns.
    if (range.columns == 0 ? range.fromColumn != 0 || range.toColumn >= 0
                           : range.fromColumn < 0 || range.fromColumn > range.columns ||
                                 (range.toColumn >= 0 && (range.toColumn < range.fromColumn || range.toColumn > range.columns)))
        throw std::invalid_argument("the columns to make must lie within the range's columns");
    from_ = range.fromColumn;
    to_ = range.columns == 0 ? -1 : range.toColumn >= 0 ? range.toColumn : range.columns;
    done_ = keptFirst_ = openFirst_ = from_;
    // Columns narrower than the hop get one transform each: 1000 samples over 100 columns with hop
    // 512 gives columns of 10 samples, so transform t is centred in column from_ + t rather than
    // on the hop grid.
    perColumn_ = range.columns > 0 && range.length < (long long)hop_ * range.columns;
    // Transform t is centred at (firstTransform_ + t) * hop_, or in column firstTransform_ + t.
    firstTransform_ = perColumn_ ? from_ : CeilDiv(columnStart(from_), hop_);
    binRanges_ = bands_.binRanges(N_, rate_);
    window_ = SpectrogramWindowTable(s.window, N_);
    double sum = 0;
    for (float w : window_)
        sum += w;
    // A full-scale sine centred on a bin has a windowed bin magnitude of sum / 2, so its power is
    // sum² / 4; multiplying by 4 / sum² makes it read 1, which is 0 dB.
    scale_ = float(4.0 / (sum * sum));
    part_ = std::make_unique<Part>(N_);
    // The levels of a closed range at once: growing them column by column moves and faults
    // in megabytes over and over.
    if (to_ >= 0)
        levels_.reserve(std::size_t(to_ - from_) * std::size_t(bands_.count()));
    nextTransform_ = 0;
}

SpectrogramBuilder::~SpectrogramBuilder() = default;

long long SpectrogramBuilder::columnStart(int c) const
{
    // Open end: each column is length samples, c lengths after first.
    if (range_.columns == 0)
        return range_.first + (long long)c * range_.length;
    // Multiplying before dividing spreads the remainder over the columns: 10 samples over 3
    // columns start at 0, 3, 6 and end at 10.
    return range_.first + range_.length * (long long)c / range_.columns;
}

long long SpectrogramBuilder::centreOf(long long t) const
{
    if (perColumn_) {
        const int c = int(firstTransform_ + t);
        // The middle of its own column: a column [30, 40) gives 35.
        return (columnStart(c) + columnStart(c + 1)) / 2;
    }
    return (firstTransform_ + t) * hop_;
}

int SpectrogramBuilder::columnOf(long long centre) const
{
    // Floor division, so a centre before first falls in a negative column.
    if (range_.columns == 0)
        return int(FloorDiv(centre - range_.first, range_.length));
    // This proportional estimate can be one off from columnStart's rounding; the loops step c
    // until columnStart(c) <= centre < columnStart(c + 1) among the columns.
    long long c = (centre - range_.first) * range_.columns / range_.length;
    while (c > 0 && columnStart(int(c)) > centre)
        --c;
    while (c + 1 < range_.columns && columnStart(int(c + 1)) <= centre)
        ++c;
    return int(c);
}

long long SpectrogramBuilder::transformCount() const
{
    if (range_.columns > 0) {
        if (perColumn_)
            return to_ - from_;
        // The centres on the hop grid before the end of column to_: with the first at 0, an end at
        // 5000 and hop 512, CeilDiv gives 10 transforms, centred 0 to 4608.
        return CeilDiv(columnStart(to_), hop_) - firstTransform_;
    }
    if (!ended_)
        return -1;
    // An open end that has ended: the transforms centred in what was fed.
    const long long fedEnd = base_ + (long long)samples_.size();
    return std::max(0LL, CeilDiv(fedEnd, hop_) - firstTransform_);
}

long long SpectrogramBuilder::firstNeededSample() const
{
    return centreOf(0) - N_ / 2;
}

long long SpectrogramBuilder::endNeededSample() const
{
    const long long count = range_.columns > 0 ? transformCount() : -1;
    // An open end has no last sample, so a value never reached lets feed() keep all it is given.
    if (count < 0)
        return (1LL << 62);
    if (count == 0)
        return firstNeededSample();
    // The last transform's centre plus the frame's second half: N = 1024 puts the end 512 samples
    // past that centre.
    return centreOf(count - 1) + N_ - N_ / 2;
}

bool SpectrogramBuilder::finished() const
{
    return ended_;
}

void SpectrogramBuilder::feed(long long start, const float* samples, std::size_t count)
{
    if (!started_) {
        started_ = true;
        base_ = start;
    }
    feed(samples, count);
}

void SpectrogramBuilder::feed(const float* samples, std::size_t count)
{
    if (ended_)
        return;
    if (!started_) {
        started_ = true;
        // Nothing before firstNeededSample is used, and samples before 0 are never fed; frames
        // reaching there read silence.
        base_ = std::max(0LL, firstNeededSample());
    }
    const long long have = base_ + (long long)samples_.size();
    // Samples past endNeededSample are cut off, so the buffer never takes sound no transform uses.
    const long long room = std::max(0LL, endNeededSample() - have);
    count = std::size_t(std::min<long long>((long long)count, room));
    samples_.insert(samples_.end(), samples, samples + count);
    compute(false);
}

void SpectrogramBuilder::finish()
{
    if (ended_)
        return;
    if (!started_) {
        started_ = true;
        base_ = std::max(0LL, firstNeededSample());
    }
    ended_ = true;
    compute(true);
}

void SpectrogramBuilder::compute(bool all)
{
    const long long total = transformCount();
    const long long fedEnd = base_ + (long long)samples_.size();
    // The transforms that have all their samples (or all that remain, at the end).
    long long ready = nextTransform_;
    // A transform is ready once its frame's end, centre + N - N / 2, has been fed. compute(true)
    // comes only after ended_ is set, so total is then known and this loop stops.
    while ((total < 0 || ready < total) && (all || centreOf(ready) + (N_ - N_ / 2) <= fedEnd))
        ++ready;
    const long long count = ready - nextTransform_;
    if (count > 0) {
        const int bands = bands_.count();
        // Rounded up: 10 ready transforms with 8 lanes make 2 batches, the last with 2 lanes.
        const std::size_t batches = std::size_t((count + Lanes - 1) / Lanes);
        Part& p = *part_;
        for (std::size_t batch = 0; batch < batches; ++batch) {
            const float* frames[Lanes];
            const long long t0 = nextTransform_ + (long long)batch * Lanes;
            const int lanes = int(std::min<long long>(Lanes, ready - t0));
            for (int l = 0; l < Lanes; ++l) {
                // Spare lanes of a short batch repeat its last transform to keep the batch full;
                // only the first `lanes` results are merged.
                const long long start = centreOf(t0 + std::min(l, lanes - 1)) - N_ / 2;
                // A frame wholly within the buffer is read in place, with no copy.
                if (start >= base_ && start + N_ <= fedEnd) {
                    frames[l] = samples_.data() + (start - base_);
                    continue;
                }
                // Silence outside what was fed.
                std::vector<float>& f = p.padded[std::size_t(l)];
                f.assign(std::size_t(N_), 0.0f);
                // Only the part of the frame that was fed is copied; the rest stays zero.
                for (long long i = std::max(start, base_); i < std::min(start + N_, fedEnd); ++i)
                    f[std::size_t(i - start)] = samples_[std::size_t(i - base_)];
                frames[l] = f.data();
            }
            p.transform.powers(frames, window_.data(), p.power.data());

            // Each transform into its column. Columns complete only once passed, so none of
            // them is before openFirst_.
            int columns[Lanes];
            for (int l = 0; l < lanes; ++l)
                columns[l] = std::max(openFirst_, columnOf(centreOf(t0 + l)));
            // Columns rise with the lane, so the last lane's column bounds the rows needed; new
            // rows start at zero, the level of silence.
            const std::size_t rows = std::size_t(columns[lanes - 1] - openFirst_) + 1;
            if (open_.size() < rows * std::size_t(bands))
                open_.resize(rows * std::size_t(bands), 0.0f);
            float* acc[Lanes];
            for (int l = 0; l < lanes; ++l)
                acc[l] = open_.data() + std::size_t(columns[l] - openFirst_) * std::size_t(bands);
            BandMaxima(p.power.data(), binRanges_, lanes, acc, columns[0] == columns[lanes - 1]);
        }
        nextTransform_ = ready;
    }
    const bool allDone = total >= 0 && nextTransform_ >= total;
    // Columns ending at or before the next transform's centre can take no more transforms.
    if (!allDone)
        completeColumns(centreOf(nextTransform_));
    else if (range_.columns > 0)
        completeColumns(1LL << 62);
    else if (fedEnd > range_.first) // an open end: up to the column the sound ended in
        completeColumns(columnStart(columnOf(fedEnd - 1) + 1));

    // Keep the samples from the next frame's start on.
    if (!allDone) {
        // The next frame can start beyond the samples held (a hop longer than N), so the drop is
        // capped at the buffer's size.
        const long long keepFrom = std::max(base_, centreOf(nextTransform_) - N_ / 2);
        const long long drop = std::min<long long>(keepFrom - base_, (long long)samples_.size());
        if (drop > 0) {
            samples_.erase(samples_.begin(), samples_.begin() + std::ptrdiff_t(drop));
            base_ += drop;
        }
    } else {
        // With every transform made, no sample is needed again and the memory is released.
        samples_.clear();
        samples_.shrink_to_fit();
    }
}

// Completes the columns that end at or before `nextCentre`, the centre of the next transform.
void SpectrogramBuilder::completeColumns(long long nextCentre)
{
    const int bands = bands_.count();
    int complete = done_;
    // A column ending at 1024 is complete when the next centre is 1024, since that transform falls
    // in the column that starts at 1024.
    while ((to_ < 0 || complete < to_) && columnStart(complete + 1) <= nextCentre)
        ++complete;
    if (complete == done_)
        return;
    // levels_ holds one row per column from keptFirst_ up to complete.
    levels_.resize(std::size_t(complete - keptFirst_) * std::size_t(bands));
    for (int c = done_; c < complete; ++c) {
        const std::size_t row = std::size_t(c - openFirst_);
        float* out = levels_.data() + std::size_t(c - keptFirst_) * std::size_t(bands);
        // A column no transform fell into has no row in open_ and reads FloorDb, like silence.
        const bool has = open_.size() >= (row + 1) * std::size_t(bands);
        for (int b = 0; b < bands; ++b) {
            const float p = has ? open_[row * std::size_t(bands) + std::size_t(b)] * scale_ : 0.0f;
            // A power of 0.001 reads -30 dB; anything below 1e-20 reads the floor of -200 dB.
            out[b] = p > 0 ? std::max(FloorDb, 10.0f * std::log10(p)) : FloorDb;
        }
    }
    const std::size_t rows = std::size_t(complete - openFirst_) * std::size_t(bands);
    // The rows of the completed columns go, so row 0 of open_ is column complete from here on.
    open_.erase(open_.begin(), open_.begin() + std::ptrdiff_t(std::min(rows, open_.size())));
    openFirst_ = complete;
    done_ = complete;
}

const float* SpectrogramBuilder::column(int c) const
{
    // nullptr for columns not yet complete or already forgotten.
    if (c < keptFirst_ || c >= done_)
        return nullptr;
    return levels_.data() + std::size_t(c - keptFirst_) * std::size_t(bands_.count());
}

void SpectrogramBuilder::forget(int c)
{
    // Held to the completed columns, so open_ keeps continuing the levels without a gap.
    c = std::min(c, done_);
    if (c <= keptFirst_)
        return;
    levels_.erase(levels_.begin(), levels_.begin() + std::ptrdiff_t(std::size_t(c - keptFirst_) * std::size_t(bands_.count())));
    keptFirst_ = c;
}
