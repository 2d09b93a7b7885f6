// An hour of sound loaded into the window in spectrogram mode: how soon the first picture shows,
// how long the whole file's picture takes from every sample, what a zoom and a scroll cost until
// they are drawn (at once from the tiles at hand, then in full detail), the longest wait of the
// event loop, and the peak resident memory. Goals: first picture within 300 ms of the load, the
// whole file within 1.5 s, a zoom or scroll redrawn within 100 ms, no stall above 50 ms, at most
// 400 MB. The yardstick, measured in the same run, is reading the same file in 1 MiB pieces.
//   bench_window_spectrogram [--seconds N]     (default 3600; the file goes to $TMPDIR)
#include "GraphicsM.h"
#include "Unit1.h"
#include "window_bench.h"
#include "compute_spectrogram.h"
#include "wav_file_source.h"
#include "spectrogram_view.h"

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
#include <functional>
#include <string>

namespace {
using namespace window_bench;

struct Figures {
    double loadMs = 0, firstPictureMs = 0, wholeMs = 0, maxStallMs = 0;
    double zoomDrawMs = 0, zoomDetailMs = 0, scrollDrawMs = 0, scrollDetailMs = 0, zoomStallMs = 0;
    double peakMb = 0, baseMb = 0, tilesMb = 0, libraryMs = 0;
    int plotWidth = 0;
} fig;

double Ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

void BM_AnHourInTheSpectrogram(benchmark::State& state)
{
    for (auto _ : state) {
        Window w(QuietDevices());
        w.show();
        QCoreApplication::processEvents();
        fig.baseMb = StatusMb("VmRSS:");
        w.rb4->setChecked(true);
        SpectrogramView* view = w.Spectrogram;
        SpectrogramTiles* tiles = view->Tiles();

        bool loaded = false;
        QObject::connect(w.Analyzer, &TDTMF::FileLoaded, [&](TDTMF*, const QString&, bool ok) {
            loaded = true;
            if (!ok)
                state.SkipWithError("the file did not load");
        });
        QElapsedTimer clock;
        clock.start();
        w.CheckBox2->click();
        double stall = LongestStallMs([&] { return loaded; });
        fig.loadMs = Ms(clock);
        clock.restart();
        stall = std::max(stall, LongestStallMs([&] { return !view->Image()->Tiles().empty(); }));
        w.Graph->repaint();
        fig.firstPictureMs = Ms(clock);
        stall = std::max(stall, LongestStallMs([&] { return tiles->IsOpen() && !tiles->Busy(); }));
        QCoreApplication::processEvents();
        w.Graph->repaint();
        fig.wholeMs = Ms(clock);
        fig.plotWidth = w.Graph->PlotWidth();
        fig.maxStallMs = stall;

        // A zoom: drawn at once from the whole file's tiles, then in detail.
        w.Graph->setAnchor(QPoint(-1, 0));
        clock.restart();
        w.Graph->ZoomTime(8);
        w.Graph->repaint();
        fig.zoomDrawMs = Ms(clock);
        // Finer tiles are asked for once the view has rested; a short file may need none.
        const auto asked = [&] { return tiles->Busy() || Ms(clock) > 5 * SpectrogramView::SettleMs; };
        double zoomStall = LongestStallMs(asked);
        zoomStall = std::max(zoomStall, LongestStallMs([&] { return !tiles->Busy(); }));
        QCoreApplication::processEvents();
        w.Graph->repaint();
        fig.zoomDetailMs = Ms(clock);

        // A scroll by half the view.
        const double half = (w.Graph->ViewMaxX() - w.Graph->ViewMinX()) / 2;
        clock.restart();
        w.Graph->SetViewOrigin(w.Graph->ViewMinX() + half, w.Graph->ViewMaxY());
        w.Graph->repaint();
        fig.scrollDrawMs = Ms(clock);
        zoomStall = std::max(zoomStall, LongestStallMs(asked));
        zoomStall = std::max(zoomStall, LongestStallMs([&] { return !tiles->Busy(); }));
        QCoreApplication::processEvents();
        w.Graph->repaint();
        fig.scrollDetailMs = Ms(clock);
        fig.zoomStallMs = zoomStall;
        fig.tilesMb = double(tiles->CachedBytes()) / (1024 * 1024);
        fig.peakMb = StatusMb("VmHWM:");
        state.SetIterationTime(fig.wholeMs / 1000);
    }
}
BENCHMARK(BM_AnHourInTheSpectrogram)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same columns straight from the library on one thread, without the window: what the
// window's tiles cost on top of the transforms themselves.
void BM_TheLibraryAlone(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto source = WavFileSource::Open(QFile::encodeName(wavPath).toStdString());
        if (!source) {
            state.SkipWithError("the file cannot be mapped");
            return;
        }
        SpectrogramBuilder b(SpectrogramTiles::SettingsFor(FrequencyScale::Linear), source->rate(),
                             SpectrogramRange{0, source->frames(), std::max(1, fig.plotWidth)});
        ComputeSpectrogram(*source, b);
        fig.libraryMs = Ms(clock);
        state.SetIterationTime(fig.libraryMs / 1000);
    }
}
BENCHMARK(BM_TheLibraryAlone)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ReadTheFileRaw)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    RunBenchmarks(argc, argv);

    std::printf("\n%d s of 44.1 kHz 16-bit sound in the spectrogram mode:\n", seconds);
    std::printf("  load (\"load signal\")        %8.1f ms  (the component's own load; reading the file raw: "
                "%.1f ms)\n",
                fig.loadMs, rawReadMs);
    std::printf("  first picture after load    %8.1f ms  (goal 300 ms)\n", fig.firstPictureMs);
    std::printf(
        "  whole file, every sample    %8.1f ms  (goal 1500 ms; %.2f x the library alone on one thread, "
        "%.1f ms, at %d columns)\n",
        fig.wholeMs, fig.libraryMs > 0 ? fig.wholeMs / fig.libraryMs : 0.0, fig.libraryMs, fig.plotWidth);
    std::printf("  longest event-loop wait     %8.1f ms  (goal 50 ms), %.1f ms during zoom and scroll\n",
                fig.maxStallMs, fig.zoomStallMs);
    std::printf("  zoom x8: drawn %.1f ms (goal 100 ms), in full detail %.1f ms\n", fig.zoomDrawMs,
                fig.zoomDetailMs);
    std::printf("  scroll by half a view: drawn %.1f ms (goal 100 ms), in full detail %.1f ms\n",
                fig.scrollDrawMs, fig.scrollDetailMs);
    std::printf(
        "  cached tiles %.1f MB (bound %.0f MB); peak resident %.1f MB (goal 400 MB; window before the "
        "load %.1f MB)\n",
        fig.tilesMb, double(SpectrogramTiles::MemoryBound) / (1024 * 1024), fig.peakMb, fig.baseMb);
    return 0;
}
