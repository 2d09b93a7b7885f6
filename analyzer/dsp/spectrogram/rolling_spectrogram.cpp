/*
 * Keeps the latest capacity columns of a spectrogram in a ring. Each feed converts 16-bit samples
 * to floats and passes them to an internal SpectrogramBuilder. It then copies the newly finished
 * columns into their slots and has the builder forget them, so the builder never accumulates
 * columns. made_ counts all columns produced so far.
 */
#include "rolling_spectrogram.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

RollingSpectrogram::RollingSpectrogram(const SpectrogramSettings& settings, double rate, int columnSamples,
                                       int capacity)
    : columnSamples_(columnSamples), capacity_(capacity)
{
    if (columnSamples < 1 || capacity < 1)
        throw std::invalid_argument(
            "a rolling spectrogram needs columns of at least one sample and room for one");
    builder_ = std::make_unique<SpectrogramBuilder>(settings, rate, SpectrogramRange{0, columnSamples, 0});
    // Slots start at FloorDb, each holding one band value per row.
    ring_.assign(std::size_t(capacity) * std::size_t(builder_->bands().count()), SpectrogramBuilder::FloorDb);
}

int RollingSpectrogram::feed(const std::int16_t* samples, std::size_t count)
{
    if (count == 0)
        return 0;
    scratch_.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        scratch_[i] = float(samples[i]) * (1.0f / 32768.0f);
    // Only the first feed gives the builder its starting sample, 0.
    if (fed_ == 0)
        builder_->feed(0, scratch_.data(), count);
    else
        builder_->feed(scratch_.data(), count);
    fed_ += (long long)count;

    const int done = builder_->columnsDone();
    const std::size_t bands = std::size_t(builder_->bands().count());
    const long long before = made_;
    // Columns that would be overwritten in the same feed are not copied at all.
    const long long first = std::max<long long>(made_, done - capacity_);
    for (long long c = first; c < done; ++c)
        std::memcpy(&ring_[std::size_t(slotOf(c)) * bands], builder_->column(int(c)), bands * sizeof(float));
    made_ = done;
    builder_->forget(done);
    // The count includes columns made in this feed that were never copied.
    return int(made_ - before);
}

const float* RollingSpectrogram::column(long long c) const
{
    if (c < oldestHeld() || c >= made_)
        throw std::out_of_range("column not held");
    return &ring_[std::size_t(slotOf(c)) * std::size_t(builder_->bands().count())];
}
