// Cutting the captured stream into blocks: nothing lost, nothing repeated, whatever the pieces.
#include "block_gatherer.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(BlockGatherer, PiecesOfAnySizeGiveConsecutiveFullBlocks)
{
    // The fixed seed makes both the stream and the piece sizes the same on every run.
    std::mt19937 rng(9);
    std::vector<std::int16_t> stream(100000);
    for (auto& b : stream)
        b = std::int16_t(rng());

    // The limits cover one sample at a time, just under, at and just over the block size of 2048,
    // and pieces holding more than two blocks.
    for (std::size_t maxPiece : {1u, 3u, 2047u, 2048u, 2049u, 5000u}) {
        BlockGatherer assembler(2048);
        std::vector<std::int16_t> out;
        std::size_t blocks = 0;
        std::size_t pos = 0;
        while (pos < stream.size()) {
            // Piece sizes run from 0 to maxPiece, clamped to what is left, so empty pushes occur
            // too.
            const std::size_t piece = std::min<std::size_t>(rng() % (maxPiece + 1), stream.size() - pos);
            assembler.push(stream.data() + pos, piece, [&](const std::int16_t* block, std::size_t n) {
                EXPECT_EQ(n, 2048u);
                out.insert(out.end(), block, block + n);
                ++blocks;
            });
            pos += piece;
        }
        SCOPED_TRACE(maxPiece);
        // 100000 samples make 48 full blocks (98304 samples), which leaves 1696 pending.
        EXPECT_EQ(blocks, stream.size() / 2048);
        EXPECT_EQ(assembler.pending(), stream.size() % 2048);
        ASSERT_EQ(out.size(), blocks * 2048);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), stream.begin()));
    }
}

TEST(BlockGatherer, ResetDropsTheUnfinishedBlock)
{
    BlockGatherer assembler(4);
    std::vector<std::int16_t> seen;
    auto sink = [&](const std::int16_t* b, std::size_t n) { seen.insert(seen.end(), b, b + n); };
    const std::int16_t data[] = {1, 2, 3, 4, 5, 6};
    assembler.push(data, 3, sink);
    assembler.reset();
    assembler.push(data + 3, 3, sink);
    EXPECT_TRUE(seen.empty());
    // The three samples pushed before reset are gone, so 4, 5 and 6 wait alone until 1 completes
    // the block of four.
    assembler.push(data, 1, sink);
    EXPECT_EQ(seen, (std::vector<std::int16_t>{4, 5, 6, 1}));
}

} // namespace
