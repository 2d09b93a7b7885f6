// Cost of the noise harvest per captured sample, against the oscillogram append that the
// pipeline does for the same sample. Blocks of 2048 seeded noise bytes; the block reports
// (statistics and texts, every 50000 samples) are included, so the figure is what capture pays.
#include "noise_stats.h"
#include "series.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlock = 2048;
constexpr std::size_t kNoiseBlock = 50000;
constexpr double kSamplesPerSecond = 44100;

std::vector<std::uint8_t> NoiseBytes()
{
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> noise(124, 132); // a quiet input: a few LSBs of noise
    std::vector<std::uint8_t> bytes(kBlock);
    for (auto& b : bytes)
        b = std::uint8_t(noise(rng));
    return bytes;
}

// Yardstick: centring and appending each sample to the oscillogram series.
void BM_FrameSamplesAppend(benchmark::State& state)
{
    const auto bytes = NoiseBytes();
    TYSeries frame;
    for (auto _ : state) {
        frame.Y.clear();
        frame.Y.reserve(kBlock);
        for (std::uint8_t b : bytes)
            frame.Y.push_back(double(int(b) - 128));
        benchmark::DoNotOptimize(frame.Y.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * kBlock));
}

void BM_HarvestNoise(benchmark::State& state)
{
    const auto bytes = NoiseBytes();
    NoiseAccumulators acc;
    TBSeries bits;
    TStat stats;
    for (auto _ : state) {
        for (std::uint8_t b : bytes) {
            if (HarvestNoiseBit(acc, bits, int(b) - 128, kNoiseBlock)) {
                stats = ComputeNoiseStats(bits.B.size(), acc.sum, acc.sumSq, acc.sumCube, acc.sumQuad,
                                          acc.sumLag);
                acc = NoiseAccumulators{};
                bits.B.clear();
            }
        }
        benchmark::DoNotOptimize(bits.B.data());
        benchmark::DoNotOptimize(stats);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * kBlock));
}

// The once-per-block part alone: statistics and the seven texts.
void BM_NoiseBlockReport(benchmark::State& state)
{
    for (auto _ : state) {
        TStat st = ComputeNoiseStats(kNoiseBlock, 1234, 250000, -5678, 4.1e6, 3210);
        benchmark::DoNotOptimize(st);
    }
}

BENCHMARK(BM_FrameSamplesAppend)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HarvestNoise)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoiseBlockReport)->Unit(benchmark::kMicrosecond);

// Keeps the CPU time per iteration of every run, for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nsPerIteration;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                nsPerIteration[run.benchmark_name()] =
                    run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.nsPerIteration;
    if (t.count("BM_HarvestNoise") && t.count("BM_FrameSamplesAppend")) {
        double harvest = t["BM_HarvestNoise"] / kBlock;
        double yardstick = t["BM_FrameSamplesAppend"] / kBlock;
        std::printf("\nnoise harvest: %.2f ns/sample = %.3f %% of one core at %.0f samples/s; "
                    "%.2f x the oscillogram append (%.2f ns/sample)\n",
                    harvest, harvest * kSamplesPerSecond / 1e9 * 100, kSamplesPerSecond, harvest / yardstick,
                    yardstick);
    }
    if (t.count("BM_NoiseBlockReport"))
        std::printf("block report: %.2f us per block of %zu samples\n", t["BM_NoiseBlockReport"] / 1e3,
                    kNoiseBlock);
    benchmark::Shutdown();
    return 0;
}
