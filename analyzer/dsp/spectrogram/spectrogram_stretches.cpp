/*
 * Splits a range's columns into stretches of neighbouring columns, each with its own builder, and
 * fills them on separate threads with a reader of their own. An atomic count per stretch records
 * its finished columns, so progress can be summed while the threads run. column() asks the builder
 * whose stretch holds the column. compute() joins every thread before it reports a failure or a
 * cancellation.
 */
#include "spectrogram_stretches.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <stdexcept>
#include <thread>

SpectrogramStretches::SpectrogramStretches(const SpectrogramSettings& settings, double rate,
                                           const SpectrogramRange& range, int parts)
{
    const int from = range.fromColumn, to = range.columns == 0 ? -1 : range.toColumn >= 0 ? range.toColumn : range.columns;
    columns_ = range.columns;
    // At most one stretch per column, so none is empty: 3 columns asked for 4 parts give 3
    // stretches.
    const int n = to < 0 ? 1 : std::clamp(std::min(parts, to - from), 1, 1 << 16);
    for (int p = 0; p < n; ++p) {
        SpectrogramRange r = range;
        if (to >= 0) {
            // Proportional boundaries: columns 0 to 10 in 4 parts split at 0, 2, 5, 7, 10.
            r.fromColumn = from + int((long long)(to - from) * p / n);
            r.toColumn = from + int((long long)(to - from) * (p + 1) / n);
        }
        builders_.push_back(std::make_unique<SpectrogramBuilder>(settings, rate, r));
    }
    done_ = std::make_unique<std::atomic<int>[]>(builders_.size());
    for (std::size_t p = 0; p < builders_.size(); ++p)
        done_[p] = 0;
}

SpectrogramStretches::~SpectrogramStretches() = default;

const float* SpectrogramStretches::column(int c) const
{
    for (const auto& b : builders_)
        if (c >= b->fromColumn() && (b->toColumn() < 0 || c < b->toColumn()))
            return b->column(c);
    return nullptr;
}

int SpectrogramStretches::columnsDone() const
{
    int done = 0;
    for (std::size_t p = 0; p < builders_.size(); ++p)
        done += done_[p].load();
    return done;
}

bool SpectrogramStretches::compute(const std::function<std::unique_ptr<SampleSource>()>& open,
                                   const SpectrogramRun& run)
{
    if (run.alsoFeed)
        throw std::invalid_argument("stretches are read apart: nothing can ride along in order");
    std::atomic<bool> cancelled{false};
    std::vector<std::exception_ptr> failures(builders_.size());
    const auto read = [&](int p, bool reports) {
        try {
            std::unique_ptr<SampleSource> source = open();
            if (!source)
                throw std::runtime_error("the sound cannot be read a second time");
            SpectrogramRun own = run;
            SpectrogramBuilder& builder = *builders_[std::size_t(p)];
            own.progress = [&](int done) {
                // Counted from the stretch's own first column, so columnsDone() counts each column
                // once.
                done_[std::size_t(p)] = done - builder.fromColumn();
                // Only stretch 0 reports, so run.progress runs on the calling thread; the other
                // stretches still stop through cancelled.
                if (reports && run.progress && !run.progress(columnsDone()))
                    cancelled = true;
                return !cancelled.load();
            };
            ComputeSpectrogram(*source, builder, own);
        } catch (...) {
            failures[std::size_t(p)] = std::current_exception();
            // A failure also stops the other stretches at their next progress call.
            cancelled = true;
        }
    };
    std::vector<std::thread> threads;
    for (int p = 1; p < parts(); ++p)
        threads.emplace_back(read, p, false);
    read(0, true);
    for (std::thread& t : threads)
        t.join();
    // Rethrown only after every thread has joined; with several failures, the lowest stretch's
    // wins.
    for (const std::exception_ptr& f : failures)
        if (f)
            std::rethrow_exception(f);
    if (cancelled)
        return false;
    if (run.progress)
        return run.progress(columnsDone());
    return true;
}
