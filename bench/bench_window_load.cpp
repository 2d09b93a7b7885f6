// An hour of sound loaded into the window in oscillogram mode, as a user does with "load signal":
// how long the event loop ever waits during the load, what the first full paint after it costs,
// what a frame tick with no new data costs, and the peak resident memory. Goals: no stall above
// 100 ms, the first paint within 50 ms, a quiet tick within 1 ms, peak memory at most 8 bytes per
// sample + 150 MB. The yardstick, measured in the same run, is reading the same file in 1 MiB
// pieces without doing anything with it.
//   bench_window_load [--seconds N]     (default 3600; the file goes to $TMPDIR)
#include "GraphicsM.h"
#include "Unit1.h"
#include "window_bench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
using namespace window_bench;

struct Figures {
    double loadMs = 0, maxStallMs = 0, firstPaintMs = 0, quietTickMs = 0;
    double peakMb = 0, baseMb = 0, afterMb = 0;
    std::size_t samples = 0;
} fig;

void BM_LoadAnHourInTheOscillogram(benchmark::State& state)
{
    for (auto _ : state) {
        Window w(QuietDevices());
        w.show();
        QCoreApplication::processEvents();
        fig.baseMb = StatusMb("VmRSS:");
        w.rb2->setChecked(true);

        bool loaded = false;
        QElapsedTimer clock;
        QObject::connect(w.Analyzer, &TDTMF::FileLoaded, [&](TDTMF*, const QString&, bool ok) {
            loaded = true;
            if (!ok)
                state.SkipWithError("the file did not load");
        });
        clock.start();
        w.CheckBox2->click(); // "load signal": the dialog answers with the file
        // The longest wait of the event loop while the file is read.
        fig.maxStallMs = LongestStallMs([&] { return loaded; });
        fig.loadMs = double(clock.nsecsElapsed()) / 1e6;

        // The first full paint: the tick that hands the samples over, and the pass that draws them.
        clock.restart();
        w.Analyzer->FrameTimerTick();
        w.Graph->repaint();
        fig.firstPaintMs = double(clock.nsecsElapsed()) / 1e6;
        fig.samples = std::size_t(w.Graph->Curves()->Items(1)->Count());

        // Ticks that find nothing new.
        const int ticks = 200;
        clock.restart();
        for (int i = 0; i < ticks; ++i)
            w.Analyzer->FrameTimerTick();
        fig.quietTickMs = double(clock.nsecsElapsed()) / 1e6 / ticks;
        fig.peakMb = StatusMb("VmHWM:");
        state.SetIterationTime(fig.loadMs / 1000);

        // "load signal" unchecked: live blocks again, and the file's memory goes.
        w.CheckBox2->click();
        input->feed(std::vector<std::uint8_t>(2048, 128));
        w.Analyzer->FrameTimerTick();
        QCoreApplication::processEvents();
        fig.afterMb = StatusMb("VmRSS:");
    }
}
BENCHMARK(BM_LoadAnHourInTheOscillogram)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ReadTheFileRaw)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    RunBenchmarks(argc, argv);

    const double goalMb = 8.0 * double(fig.samples) / (1024 * 1024) + 150;
    std::printf("\n%d s of 44.1 kHz 16-bit sound (%zu samples) loaded in oscillogram mode:\n", seconds,
                fig.samples);
    std::printf("  load                     %8.1f ms  (%.1f x reading the file raw, %.1f ms)\n", fig.loadMs,
                rawReadMs > 0 ? fig.loadMs / rawReadMs : 0.0, rawReadMs);
    std::printf("  longest event-loop wait  %8.1f ms  (goal 100 ms)\n", fig.maxStallMs);
    std::printf("  first full paint         %8.1f ms  (goal 50 ms)\n", fig.firstPaintMs);
    std::printf("  tick without new data    %8.3f ms  (goal 1 ms)\n", fig.quietTickMs);
    std::printf("  peak resident memory     %8.1f MB  (goal %.1f MB = 8 bytes per sample + 150 MB; window "
                "before the load %.1f MB)\n",
                fig.peakMb, goalMb, fig.baseMb);
    std::printf("  resident after unchecking \"load signal\"  %.1f MB\n", fig.afterMb);
    return 0;
}
