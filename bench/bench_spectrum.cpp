// Per-block analysis at N = 2048: centring a captured block, ComputeSpectrum and
// EvaluateSpectrum, against the same levels computed through an FFTW real-input plan (window,
// transform, dB levels) in the same run; and the steps FFTW takes alone, ours. Prints the ratios
// to FFTW at the end.
#include "analysis_state.h"
#include "spectrum.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {
constexpr int kN = 2048;
constexpr int kWindowKind = 3; // four-term window: the costliest

// A captured block: key "5" (bins 36 and 62) with some noise, as bytes around 128.
std::vector<std::uint8_t> CapturedBlock()
{
    std::vector<std::uint8_t> block(kN);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-3, 3);
    for (int j = 0; j < kN; ++j) {
        double t = double(j) / kN;
        double s = 50 * std::sin(2 * M_PI * 36 * t) + 40 * std::sin(2 * M_PI * 62 * t) + noise(rng);
        block[j] = std::uint8_t(std::lround(128 + s));
    }
    return block;
}

void Centre(const std::vector<std::uint8_t>& block, std::vector<double>& samples)
{
    samples.clear();
    for (std::uint8_t b : block)
        samples.push_back(double(int(b) - 128));
}

std::unique_ptr<AnalysisState> FreshAnalysis()
{
    auto st = std::make_unique<AnalysisState>();
    st->Settings.windowKind = kWindowKind;
    st->Settings.fftNoise = 0;
    st->Settings.fftSize = kN;
    return st;
}

// The per-block steps of the live pipeline on an analysis state.
template <void (*Compute)(const std::vector<double>&, int, int, int, std::vector<double>&)>
void AnalyseWith(AnalysisState& st, const std::vector<std::uint8_t>& block)
{
    st.Last.levels.Y.clear();
    Centre(block, st.Last.frame.refill().Y);
    Compute(st.Last.frame->Y, st.Settings.fftSize, st.Settings.windowKind, st.Settings.fftNoise,
            st.Last.levels.Y);
    EvaluateSpectrum(st.Last.levels.Y, 44100.0 / kN, false, st.Last.spectrum.refill(), st.Last.peaks);
}

void BM_Ours(benchmark::State& state)
{
    const auto st = FreshAnalysis();
    const auto block = CapturedBlock();
    for (auto _ : state) {
        AnalyseWith<ComputeSpectrum>(*st, block);
        benchmark::DoNotOptimize(st->Last.spectrum->Text.data());
    }
    if (st->Last.peaks.keyText != "5")
        state.SkipWithError("the block should read as key 5");
}
BENCHMARK(BM_Ours);

// Only the steps the FFTW yardstick takes: centring, window, transform and dB levels.
void BM_Block(benchmark::State& state)
{
    const auto block = CapturedBlock();
    std::vector<double> samples, levels;
    samples.reserve(kN);
    levels.reserve(kN / 2);
    for (auto _ : state) {
        Centre(block, samples);
        levels.clear();
        ComputeSpectrum(samples, kN, kWindowKind, 0, levels);
        benchmark::DoNotOptimize(levels.data());
    }
}
BENCHMARK(BM_Block);

void BM_Literal(benchmark::State& state)
{
    const auto st = FreshAnalysis();
    const auto block = CapturedBlock();
    for (auto _ : state) {
        AnalyseWith<ComputeSpectrumLiteral>(*st, block);
        benchmark::DoNotOptimize(st->Last.spectrum->Text.data());
    }
}
BENCHMARK(BM_Literal);

// The yardstick: centring, window from a table, r2c transform, the same dB formula.
void BM_Fftw(benchmark::State& state)
{
    const auto block = CapturedBlock();
    std::vector<double> window(kN);
    for (int n = 0; n < kN; ++n)
        window[n] = WindowValue(kWindowKind, n, kN);
    double* in = fftw_alloc_real(kN);
    fftw_complex* out = fftw_alloc_complex(kN / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(kN, in, out, FFTW_MEASURE);
    std::vector<double> samples;
    samples.reserve(kN);
    std::vector<double> levels(kN / 2);
    for (auto _ : state) {
        Centre(block, samples);
        for (int n = 0; n < kN; ++n)
            in[n] = samples[n] * window[n];
        fftw_execute(plan);
        for (int k = 0; k < kN / 2; ++k) {
            double magnitude = std::sqrt(out[k][0] * out[k][0] + out[k][1] * out[k][1]);
            levels[k] = 20.0 * std::log10(magnitude / kN + 0.000001);
        }
        benchmark::DoNotOptimize(levels.data());
    }
    // Same levels as ours, or the comparison means nothing.
    std::vector<double> ours;
    ComputeSpectrum(samples, kN, kWindowKind, 0, ours);
    for (int k = 0; k < kN / 2; ++k)
        if (std::fabs(ours[k] - levels[k]) > 1e-9) {
            state.SkipWithError("FFTW levels differ from ours");
            break;
        }
    fftw_destroy_plan(plan);
    fftw_free(out);
    fftw_free(in);
}
BENCHMARK(BM_Fftw);

// Keeps the CPU time per iteration of each benchmark for the closing ratios: the median when
// repetitions ran, CPU time because other processes may share the machine.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[name] = run.GetAdjustedCPUTime();
            else if (run.run_type == Run::RT_Iteration)
                times[name] = run.GetAdjustedCPUTime();
        }
    }
    double time(const std::string& name) const
    {
        if (auto m = medians.find(name); m != medians.end())
            return m->second;
        auto t = times.find(name);
        return t != times.end() ? t->second : 0;
    }

private:
    std::map<std::string, double> medians, times;
};
} // namespace

int main(int argc, char** argv)
{
    // Repeated and interleaved by default, so that a busy machine weighs on all three alike;
    // flags on the command line come later and win.
    std::vector<char*> args{argv[0]};
    std::string defaults[] = {"--benchmark_repetitions=7", "--benchmark_enable_random_interleaving=true",
                              "--benchmark_report_aggregates_only=true"};
    for (std::string& d : defaults)
        args.push_back(d.data());
    args.insert(args.end(), argv + 1, argv + argc);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double fftw = reporter.time("BM_Fftw");
    if (fftw > 0) {
        if (const double ours = reporter.time("BM_Ours"); ours > 0)
            std::printf("ratio ours/FFTW: %.2f (the whole block analysis, goal: at most 0.8)\n", ours / fftw);
        if (const double block = reporter.time("BM_Block"); block > 0)
            std::printf("ratio block/FFTW: %.2f (window, transform and dB only)\n", block / fftw);
        if (const double literal = reporter.time("BM_Literal"); literal > 0)
            std::printf("ratio literal/FFTW: %.2f\n", literal / fftw);
    }
    benchmark::Shutdown();
    return 0;
}
