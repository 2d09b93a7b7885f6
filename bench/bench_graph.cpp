// One painting pass of the graph at 800 x 400 into an off-screen image: a 1024-point spectrum
// (goal: at most 1 ms) and a ten-million-point recording (goal: at most 20 ms). The yardstick
// is the same ten million points drawn as one plain polyline, measured in the same run.
#include "GraphicsM.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <string>

namespace {

constexpr int Width = 800, Height = 400;
constexpr std::size_t Big = 10'000'000;

// Mean wall-clock and thread-CPU milliseconds per iteration, for the summary printed at the end.
// The CPU time is the one to read on a busy machine, where the wall clock also counts waiting.
std::map<std::string, double> meanMs, cpuMs;

double ThreadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

template <class F> void Timed(benchmark::State& state, const char* name, F pass)
{
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = ThreadCpuMs();
        pass();
        cpu += ThreadCpuMs() - c0;
        wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    meanMs[name] = wall / static_cast<double>(state.iterations());
    cpuMs[name] = cpu / static_cast<double>(state.iterations());
}

void BigSignal(std::vector<double>& x, std::vector<double>& y)
{
    // Speech-like: a tone under a slow envelope plus noise, in sample units.
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0, 3);
    x.resize(Big);
    y.resize(Big);
    for (std::size_t i = 0; i < Big; ++i) {
        x[i] = static_cast<double>(i);
        y[i] = 100 * std::sin(i * 2e-6) * std::sin(i * 0.07) + noise(rng);
    }
}

struct Graph {
    Graph()
    {
        graph.resize(Width, Height);
        graph.setMinYValue(-120);
        curve = graph.Curves()->Add();
        curve->setColorGraph(Qt::red);
        image.fill(Qt::white);
    }
    TGraphM graph;
    TCurve* curve;
    QImage image{Width, Height, QImage::Format_RGB32};
};

void BM_Paint_Spectrum1024(benchmark::State& state)
{
    Graph g;
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> level(-100, -70);
    for (int k = 0; k < 1024; ++k)
        g.curve->AddPoint(k * 44100.0 / 2048, k == 36 || k == 56 ? -20 : level(rng));
    Timed(state, "spectrum1024", [&] { g.graph.PaintTo(g.image); });
}
BENCHMARK(BM_Paint_Spectrum1024)->Unit(benchmark::kMillisecond);

void BM_LiveFrame_AddPointsAndPaint1024(benchmark::State& state)
{
    // What the window does ten times a second: clear, add 1024 points one by one, paint.
    Graph g;
    Timed(state, "liveframe1024", [&] {
        g.curve->Clear();
        for (int k = 0; k < 1024; ++k)
            g.curve->AddPoint(k, (k * 37) % 101 - 100);
        g.graph.PaintTo(g.image);
    });
}
BENCHMARK(BM_LiveFrame_AddPointsAndPaint1024)->Unit(benchmark::kMillisecond);

void BM_Paint_10M(benchmark::State& state)
{
    Graph g;
    std::vector<double> x, y;
    BigSignal(x, y);
    g.curve->SetPoints(std::move(x), std::move(y));
    g.graph.PaintTo(g.image);
    Timed(state, "10M", [&] { g.graph.PaintTo(g.image); });
}
BENCHMARK(BM_Paint_10M)->Unit(benchmark::kMillisecond);

void BM_Paint_10M_Zoomed400(benchmark::State& state)
{
    Graph g;
    std::vector<double> x, y;
    BigSignal(x, y);
    g.curve->SetPoints(std::move(x), std::move(y));
    g.graph.PaintTo(g.image);
    g.graph.setAnchor(QPoint(-1, 0));
    g.graph.SetScale(400);
    Timed(state, "10M zoomed", [&] { g.graph.PaintTo(g.image); });
}
BENCHMARK(BM_Paint_10M_Zoomed400)->Unit(benchmark::kMillisecond);

void BM_Paint_10M_Unsorted(benchmark::State& state)
{
    // X not ascending (an x-y figure): every point is visited on every pass.
    Graph g;
    std::vector<double> x, y;
    BigSignal(x, y);
    std::swap(x[0], x[1]);
    g.curve->SetPoints(std::move(x), std::move(y));
    g.graph.PaintTo(g.image);
    Timed(state, "10M unsorted", [&] { g.graph.PaintTo(g.image); });
}
BENCHMARK(BM_Paint_10M_Unsorted)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PlainPolyline_10M(benchmark::State& state)
{
    // Yardstick: the same points, already mapped to pixels, as one polyline of the painter.
    std::vector<double> x, y;
    BigSignal(x, y);
    QPolygon line(static_cast<int>(Big));
    for (std::size_t i = 0; i < Big; ++i)
        line[static_cast<int>(i)] = QPoint(40 + static_cast<int>(i * 750 / Big),
                                           376 - static_cast<int>(std::lround((y[i] + 120) * 368 / 240)));
    QImage image(Width, Height, QImage::Format_RGB32);
    Timed(state, "plain10M", [&] {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(QPen(Qt::red, 1));
        p.drawPolyline(line);
    });
}
BENCHMARK(BM_PlainPolyline_10M)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto show = [](const char* name, double goalMs) {
        if (meanMs.count(name))
            std::printf("%-14s wall %9.3f ms  cpu %9.3f ms  (goal %g ms)\n", name, meanMs[name], cpuMs[name],
                        goalMs);
    };
    std::printf("\nOne painting pass at %dx%d:\n", Width, Height);
    show("spectrum1024", 1);
    show("10M", 20);
    if (meanMs.count("10M") && meanMs.count("plain10M"))
        std::printf("plain polyline of 10M points: wall %.1f ms, cpu %.1f ms, %.0f times the graph's pass\n",
                    meanMs["plain10M"], cpuMs["plain10M"], cpuMs["plain10M"] / cpuMs["10M"]);
    return 0;
}
