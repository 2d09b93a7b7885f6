/*
 * Turns a recorded byte stream into one key per block and then into key presses. BlockCutter
 * buffers appended samples and exposes whole blocks that start every hop samples. BlockAnalyser
 * evaluates each block on its own. KeyTracker carries f1 and f2 forward, and PressGrouper folds
 * consecutive blocks with the same key into presses. Blocks must reach KeyTracker in stream order,
 * because a block without a peak reuses the frequency of an earlier block.
 */
#include "block_decoder.h"

#include "dtmf_keys.h"

#include <algorithm>

BlockPeaks BlockAnalyser::analyse(const std::uint8_t* block, std::size_t count)
{
    BlockPeaks out;
    // Frequencies are never negative: -1 marks the ones the evaluation left as they were.
    SpectrumPeaks p;
    p.f1 = -1;
    p.f2 = -1;
    // A negative result returns out at its defaults: hasF1 and hasF2 are false, so the tracker
    // keeps its frequencies and only its levels drop to zero.
    if (AnalyseBlock(block, count, settings_, frame_, {levels_, series_, p}) < 0)
        return out;
    out.a1 = p.a1;
    out.a2 = p.a2;
    out.hasF1 = p.f1 >= 0;
    out.hasF2 = p.f2 >= 0;
    out.f1 = p.f1;
    out.f2 = p.f2;
    return out;
}

const std::string& KeyTracker::apply(const BlockPeaks& p)
{
    a1_ = p.a1;
    a2_ = p.a2;
    if (p.hasF1)
        f1_ = p.f1;
    if (p.hasF2)
        f2_ = p.f2;
    // DecideKey sees the carried values, so a block with no qualifying f2 still decides with the
    // last f2 seen.
    key_ = DecideKey(f1_, f2_);
    return key_;
}

// --- BlockCutter --------------------------------------------------------------------------

BlockCutter::BlockCutter(int blockSize, int hop) : blockSize_(blockSize), hop_(std::clamp(hop, 1, blockSize))
{
}

void BlockCutter::count()
{
    std::size_t avail = buffer_.size() - first_;
    // Example: 5000 samples from first_, block 2048, hop 1024: (5000 - 2048) / 1024 + 1 = 3
    // blocks, starting at offsets 0, 1024 and 2048.
    ready_ = avail < std::size_t(blockSize_) ? 0 : (avail - std::size_t(blockSize_)) / std::size_t(hop_) + 1;
    if (ready_ > 0)
        coveredUntil_ = std::max(coveredUntil_, start(ready_ - 1) + blockSize_);
}

void BlockCutter::append(const std::uint8_t* data, std::size_t n)
{
    if (finished_)
        return;
    total_ += (long long)n;
    buffer_.insert(buffer_.end(), data, data + n);
    count();
}

void BlockCutter::finish()
{
    if (finished_)
        return;
    finished_ = true;
    // The next block start after the ready ones; pad it to a whole block if it holds samples
    // that no block covered.
    long long next = start(ready_);
    if (total_ > coveredUntil_ && next < total_) {
        // need ends exactly one whole block after the next start, so count() then finds ready_ + 1
        // blocks, the last padded with 128.
        std::size_t need = first_ + ready_ * std::size_t(hop_) + std::size_t(blockSize_);
        buffer_.resize(need, 128);
        count();
    }
}

BlockBatch BlockCutter::take()
{
    BlockBatch batch;
    batch.first = first_;
    batch.count = ready_;
    batch.firstStart = firstStart_;
    batch.hop = hop_;
    // The ready blocks end no later than the buffer, and the next block starts at `keep`.
    const std::size_t keep = std::min(first_ + ready_ * std::size_t(hop_), buffer_.size());
    // After finish nothing more can arrive, so no samples are kept for later blocks.
    std::vector<std::uint8_t> rest(finished_ ? buffer_.end() : buffer_.begin() + std::ptrdiff_t(keep),
                                   buffer_.end());
    batch.data = std::move(buffer_);
    buffer_ = std::move(rest);
    first_ = 0;
    firstStart_ += (long long)ready_ * hop_;
    ready_ = 0;
    return batch;
}

// --- PressGrouper -------------------------------------------------------------------------

std::optional<KeyPress> PressGrouper::feed(const std::string& key, long long startSample)
{
    // An empty key ends the run, so the same key after a gap starts a new press.
    if (key.empty()) {
        runKey_.clear();
        runLength_ = 0;
        return std::nullopt;
    }
    if (key != runKey_) {
        runKey_ = key;
        runStart_ = startSample;
        runLength_ = 0;
    }
    ++runLength_;
    // Equality rather than >= reports a run only once; a longer run stays silent until the key
    // changes.
    if (runLength_ == minRun_)
        return KeyPress{runKey_, runStart_, runLength_};
    return std::nullopt;
}
