#pragma once
// Cuts a continuous byte stream into consecutive blocks of a fixed size, losing nothing.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <algorithm>
#include <vector>

class BlockAssembler {
public:
    using Sink = std::function<void(const std::uint8_t* block, std::size_t count)>;

    explicit BlockAssembler(std::size_t blockSize) : blockSize_(blockSize) { pending_.reserve(blockSize); }

    // Appends `count` bytes; every time `blockSize` bytes are gathered, `sink` gets them.
    void push(const std::uint8_t* data, std::size_t count, const Sink& sink)
    {
        while (count > 0) {
            if (pending_.empty() && count >= blockSize_) { // whole block straight from the input
                sink(data, blockSize_);
                data += blockSize_;
                count -= blockSize_;
                continue;
            }
            std::size_t take = std::min(count, blockSize_ - pending_.size());
            pending_.insert(pending_.end(), data, data + take);
            data += take;
            count -= take;
            if (pending_.size() == blockSize_) {
                sink(pending_.data(), pending_.size());
                pending_.clear();
            }
        }
    }

    void reset() { pending_.clear(); }
    std::size_t pending() const { return pending_.size(); }

private:
    std::size_t blockSize_;
    std::vector<std::uint8_t> pending_;
};
