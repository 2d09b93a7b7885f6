// An hour of sound loaded into the window in spectrogram mode: how soon the first picture shows,
// how long the whole file's picture takes from every sample, what a zoom and a scroll cost until
// they are drawn (at once from the tiles at hand, then in full detail), the longest wait of the
// event loop, and the peak resident memory. Goals: first picture within 300 ms of the load, the
// whole file within 1.5 s, a zoom or scroll redrawn within 100 ms, no stall above 50 ms, at most
// 400 MB. The yardstick, measured in the same run, is reading the same file in 1 MiB pieces.
//   bench_window_spectrogram [--seconds N]     (default 3600; the file goes to $TMPDIR)
#include "GraphicsM.h"
#include "TDTMF.h"
#include "Unit1.h"
#include "compute_spectrogram.h"
#include "wav_file_source.h"
#include "spectrogram_view.h"
#include "wav_builder.h"
#include "platform/fakes/fake_audio_input.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>

namespace {

int seconds = 3600;
QString wavPath;

struct Figures {
    double loadMs = 0, firstPictureMs = 0, wholeMs = 0, maxStallMs = 0, rawReadMs = 0;
    double zoomDrawMs = 0, zoomDetailMs = 0, scrollDrawMs = 0, scrollDetailMs = 0, zoomStallMs = 0;
    double peakMb = 0, baseMb = 0, tilesMb = 0, libraryMs = 0;
    int plotWidth = 0;
} fig;

double StatusMb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0)
            return std::stod(line.substr(n + 1)) / 1024.0;
    return 0;
}

void WriteWav(const QString& path, int secs)
{
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, 800);
    test_wav::WriteLongWav(QFile::encodeName(path).toStdString(), secs, [&](std::uint32_t i) {
        const double t = i / 44100.0;
        const double level = 4000 + 3000 * std::sin(double(i / 44100 * 44100) * 1e-6);
        return level * (std::sin(2 * M_PI * 770 * t) + std::sin(2 * M_PI * 1336 * t)) + noise(rng);
    });
}

class Window : public TForm1 {
public:
    explicit Window(Devices d) : TForm1(std::move(d)) {}

protected:
    bool ExecuteOpenDialog(QString& fileName) override
    {
        fileName = wavPath;
        return true;
    }
};

Devices QuietDevices()
{
    Devices d;
    d.input = std::make_unique<FakeAudioInput>();
    return d;
}

// The longest gap between the ticks of a 5 ms timer while `until` is false.
double Run(const std::function<bool()>& until)
{
    QElapsedTimer since;
    double maxGap = 0;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        maxGap = std::max(maxGap, double(since.nsecsElapsed()) / 1e6);
        since.restart();
    });
    since.start();
    probe.start();
    while (!until())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return maxGap;
}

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
        double stall = Run([&] { return loaded; });
        fig.loadMs = Ms(clock);
        clock.restart();
        stall = std::max(stall, Run([&] { return !view->Image()->Tiles().empty(); }));
        w.Graph->repaint();
        fig.firstPictureMs = Ms(clock);
        stall = std::max(stall, Run([&] { return tiles->IsOpen() && !tiles->Busy(); }));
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
        double zoomStall = Run([&] { return tiles->Busy(); });
        zoomStall = std::max(zoomStall, Run([&] { return !tiles->Busy(); }));
        QCoreApplication::processEvents();
        w.Graph->repaint();
        fig.zoomDetailMs = Ms(clock);

        // A scroll by half the view.
        const double half = (w.Graph->ViewMaxX() - w.Graph->ViewMinX()) / 2;
        clock.restart();
        w.Graph->SetViewOrigin(w.Graph->ViewMinX() + half, w.Graph->ViewMaxY());
        w.Graph->repaint();
        fig.scrollDrawMs = Ms(clock);
        zoomStall = std::max(zoomStall, Run([&] { return tiles->Busy(); }));
        zoomStall = std::max(zoomStall, Run([&] { return !tiles->Busy(); }));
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

void BM_ReadTheFileRaw(benchmark::State& state)
{
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        std::FILE* f = std::fopen(QFile::encodeName(wavPath).constData(), "rb");
        while (std::fread(buffer.data(), 1, buffer.size(), f) == buffer.size()) {
        }
        std::fclose(f);
        fig.rawReadMs = Ms(clock);
        state.SetIterationTime(fig.rawReadMs / 1000);
    }
}
BENCHMARK(BM_ReadTheFileRaw)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(1, std::atoi(argv[i + 1]));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    wavPath = QDir::temp().filePath(QStringLiteral("dtmfscope-bench-%1s.wav").arg(seconds));
    if (!QFile::exists(wavPath) || QFile(wavPath).size() != 44 + qint64(seconds) * 88200)
        WriteWav(wavPath, seconds);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%d s of 44.1 kHz 16-bit sound in the spectrogram mode:\n", seconds);
    std::printf("  load (\"load signal\")        %8.1f ms  (the component's own load; reading the file raw: "
                "%.1f ms)\n",
                fig.loadMs, fig.rawReadMs);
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
