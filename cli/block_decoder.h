#pragma once
// decode --analyser: the live block pipeline applied to a recorded stream. The stream is cut
// into blocks of 2048 samples (consecutive, or overlapping by a hop), each block gets the key
// that ComputeSpectrum + EvaluateSpectrum give a captured block, and runs of blocks with the
// same key become key presses.
#include "block_analysis.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the evaluation of one block sets, whatever came before it: f1 and f2 (with their
// levels) are left unset when no bin qualifies, and then keep the previous block's values.
struct BlockPeaks {
    bool hasF1 = false, hasF2 = false;
    double f1 = 0, a1 = 0, f2 = 0, a2 = 0;
};

// Analyses single blocks, independently of each other, so several can work in parallel.
class BlockAnalyser {
public:
    explicit BlockAnalyser(const BlockSettings& settings = {}) : settings_(settings) {}

    // One block of `count` samples (the pipeline's blocks have 2048; fewer than 2 give nothing).
    BlockPeaks analyse(const std::uint8_t* block, std::size_t count);

private:
    BlockSettings settings_;
    std::vector<double> frame_, levels_;
    TXYSeries series_;
};

// What the pipeline keeps from block to block: the last f1 and f2. Fed the blocks' peaks in
// stream order, it gives each block's key as the live pipeline reports it.
class KeyTracker {
public:
    const std::string& apply(const BlockPeaks& peaks);
    double f1() const { return f1_; }
    double f2() const { return f2_; }
    double a1() const { return a1_; }
    double a2() const { return a2_; }

private:
    double f1_ = 0, f2_ = 0, a1_ = 0, a2_ = 0;
    std::string key_;
};

// Both in one, for a single stream.
class BlockKeyDecider {
public:
    explicit BlockKeyDecider(const BlockSettings& settings = {}) : analyser_(settings) {}
    const std::string& decide(const std::uint8_t* block, std::size_t count)
    {
        return tracker_.apply(analyser_.analyse(block, count));
    }
    const KeyTracker& tracker() const { return tracker_; }

private:
    BlockAnalyser analyser_;
    KeyTracker tracker_;
};

// Blocks taken out of a BlockCutter, with the samples they need.
struct BlockBatch {
    std::vector<std::uint8_t> data;
    std::size_t first = 0; // offset of the first block in data
    std::size_t count = 0;
    long long firstStart = 0; // its sample index in the stream
    int hop = 1;
    const std::uint8_t* block(std::size_t i) const { return data.data() + first + i * std::size_t(hop); }
    long long start(std::size_t i) const { return firstStart + (long long)i * hop; }
};

// Cuts a stream into blocks of `blockSize` samples starting every `hop` samples. Samples are
// appended; the complete blocks are then available until consume(). At the end, samples that
// no block covered yet go into one last block padded with silence (128), as if the recording
// went on quietly.
class BlockCutter {
public:
    BlockCutter(int blockSize, int hop);

    void append(const std::uint8_t* data, std::size_t count);
    void finish();

    std::size_t ready() const { return ready_; }
    const std::uint8_t* block(std::size_t i) const { return buffer_.data() + first_ + i * std::size_t(hop_); }
    long long start(std::size_t i) const { return firstStart_ + (long long)i * hop_; }
    // Hands the ready blocks over, keeping the samples the next blocks need.
    BlockBatch take();
    void consume() { take(); }

private:
    void count();

    int blockSize_, hop_;
    std::vector<std::uint8_t> buffer_;
    std::size_t first_ = 0;    // offset in buffer_ of the next block
    long long firstStart_ = 0; // its sample index in the stream
    std::size_t ready_ = 0;
    long long total_ = 0;        // samples appended
    long long coveredUntil_ = 0; // end of the last complete block counted
    bool finished_ = false;
};

struct KeyPress {
    std::string key;
    long long startSample = 0; // first sample of the run's first block
    int blocks = 0;            // blocks in the run when it was reported
};

// A press is a run of consecutive blocks with the same key. It is reported once, as soon as
// the run is `minRun` blocks long; shorter runs are dropped.
class PressGrouper {
public:
    explicit PressGrouper(int minRun) : minRun_(minRun < 1 ? 1 : minRun) {}
    std::optional<KeyPress> feed(const std::string& key, long long startSample);

private:
    int minRun_;
    std::string runKey_;
    long long runStart_ = 0;
    int runLength_ = 0;
};
