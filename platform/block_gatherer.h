#pragma once
// Cuts a continuous stream of samples into consecutive blocks of a fixed size, losing nothing:
// the one place where captured sound is gathered.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class BlockGatherer {
public:
    explicit BlockGatherer(std::size_t blockSamples = 0) { resize(blockSamples); }

    // A new block size; what was gathered is dropped.
    void resize(std::size_t blockSamples)
    {
        blockSamples_ = blockSamples;
        pending_.clear();
        pending_.reserve(blockSamples);
    }

    // Appends `count` samples; every time a block is complete, `sink(block, blockSamples)` gets it.
    template <class Sink> void push(const std::int16_t* samples, std::size_t count, Sink&& sink)
    {
        if (blockSamples_ == 0)
            return;
        while (count > 0) {
            if (pending_.empty() && count >= blockSamples_) { // a whole block straight from the input
                sink(samples, blockSamples_);
                samples += blockSamples_;
                count -= blockSamples_;
                continue;
            }
            const std::size_t take = std::min(count, blockSamples_ - pending_.size());
            pending_.insert(pending_.end(), samples, samples + take);
            samples += take;
            count -= take;
            if (pending_.size() == blockSamples_) {
                sink(pending_.data(), pending_.size());
                pending_.clear();
            }
        }
    }

    void reset() { pending_.clear(); }
    std::size_t pending() const { return pending_.size(); }

private:
    std::size_t blockSamples_ = 0;
    std::vector<std::int16_t> pending_;
};
