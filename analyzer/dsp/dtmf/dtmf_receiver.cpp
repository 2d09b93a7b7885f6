/*
 * Cuts a stream fed in pieces of any size into whole sub-blocks, runs them through the bank a
 * batch at a time and hands each result to the decision in stream order; pending_ carries a
 * partial sub-block from one call to the next.
 */
#include "dtmf_receiver.h"

#include <algorithm>

DtmfReceiver::DtmfReceiver(double sampleRate) : bank_(sampleRate), decision_(bank_)
{
    pending_.reserve(std::size_t(bank_.subBlockLength()));
}

void DtmfReceiver::feed(const float* samples, std::size_t count, std::vector<DtmfEvent>& events)
{
    const std::size_t L = std::size_t(bank_.subBlockLength());
    std::size_t i = 0;
    // Completing the leftover first keeps sub-blocks on the same sample grid across calls; if this
    // call still falls short, everything is kept for the next one.
    if (!pending_.empty()) {
        const std::size_t take = std::min(L - pending_.size(), count);
        pending_.insert(pending_.end(), samples, samples + take);
        i = take;
        if (pending_.size() < L)
            return;
        bank_.analyse(pending_.data(), 1, blocks_.data());
        decision_.push(blocks_[0], events);
        pending_.clear();
    }
    // Whole sub-blocks a batch at a time: the bank runs two side by side.
    while (count - i >= L) {
        // At most 16 per batch, the size of blocks_: at 8000 Hz (25 samples a sub-block) 1000
        // samples give batches of 16, 16 and 8.
        const std::size_t n = std::min(blocks_.size(), (count - i) / L);
        bank_.analyse(samples + i, n, blocks_.data());
        for (std::size_t b = 0; b < n; ++b)
            decision_.push(blocks_[b], events);
        i += n * L;
    }
    pending_.insert(pending_.end(), samples + i, samples + count);
}

void DtmfReceiver::finish(std::vector<DtmfEvent>& events)
{
    // As if the recording went on quietly for one more span.
    const std::size_t L = std::size_t(bank_.subBlockLength());
    // Fewer than L samples were pending, so this gives exactly Span sub-blocks, the first holding
    // the leftover.
    pending_.resize(std::size_t(DtmfDecision::Span) * L, 0.0f);
    const std::size_t blocks = pending_.size() / L;
    for (std::size_t b = 0; b < blocks; ++b) {
        bank_.analyse(pending_.data() + b * L, 1, blocks_.data());
        decision_.push(blocks_[0], events);
    }
    pending_.clear();
    decision_.finish(events);
}
