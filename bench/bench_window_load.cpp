// An hour of sound loaded into the window in oscillogram mode, as a user does with "load signal":
// how long the event loop ever waits during the load, what the first full paint after it costs,
// what a frame tick with no new data costs, and the peak resident memory. Goals: no stall above
// 100 ms, the first paint within 50 ms, a quiet tick within 1 ms, peak memory at most 8 bytes per
// sample + 150 MB. The yardstick, measured in the same run, is reading the same file in 1 MiB
// pieces without doing anything with it.
//   bench_window_load [--seconds N]     (default 3600; the file goes to $TMPDIR)
#include "GraphicsM.h"
#include "TDTMF.h"
#include "Unit1.h"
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
#include <random>
#include <string>

namespace {

int seconds = 3600;
QString wavPath;

struct Figures {
    double loadMs = 0, maxStallMs = 0, firstPaintMs = 0, quietTickMs = 0, rawReadMs = 0;
    double peakMb = 0, baseMb = 0, afterMb = 0;
    std::size_t samples = 0;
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

// A key under noise whose level wanders.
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

// The window with the file dialog answered.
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

FakeAudioInput* input = nullptr;

Devices QuietDevices()
{
    Devices d;
    auto in = std::make_unique<FakeAudioInput>();
    input = in.get();
    d.input = std::move(in);
    return d;
}

void BM_LoadAnHourInTheOscillogram(benchmark::State& state)
{
    for (auto _ : state) {
        Window w(QuietDevices());
        w.show();
        QCoreApplication::processEvents();
        fig.baseMb = StatusMb("VmRSS:");
        w.rb2->setChecked(true);

        // The longest wait of the event loop while the file is read.
        QElapsedTimer since;
        double maxGap = 0;
        QTimer probe;
        probe.setInterval(5);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            maxGap = std::max(maxGap, double(since.nsecsElapsed()) / 1e6);
            since.restart();
        });
        bool loaded = false;
        QElapsedTimer clock;
        QObject::connect(w.Analyzer, &TDTMF::FileLoaded, [&](TDTMF*, const QString&, bool ok) {
            loaded = true;
            if (!ok)
                state.SkipWithError("the file did not load");
        });
        clock.start();
        since.start();
        probe.start();
        w.CheckBox2->click(); // "load signal": the dialog answers with the file
        while (!loaded)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        fig.loadMs = double(clock.nsecsElapsed()) / 1e6;
        probe.stop();
        fig.maxStallMs = maxGap;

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
        fig.rawReadMs = double(clock.nsecsElapsed()) / 1e6;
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

    const double goalMb = 8.0 * double(fig.samples) / (1024 * 1024) + 150;
    std::printf("\n%d s of 44.1 kHz 16-bit sound (%zu samples) loaded in oscillogram mode:\n", seconds,
                fig.samples);
    std::printf("  load                     %8.1f ms  (%.1f x reading the file raw, %.1f ms)\n", fig.loadMs,
                fig.rawReadMs > 0 ? fig.loadMs / fig.rawReadMs : 0.0, fig.rawReadMs);
    std::printf("  longest event-loop wait  %8.1f ms  (goal 100 ms)\n", fig.maxStallMs);
    std::printf("  first full paint         %8.1f ms  (goal 50 ms)\n", fig.firstPaintMs);
    std::printf("  tick without new data    %8.3f ms  (goal 1 ms)\n", fig.quietTickMs);
    std::printf("  peak resident memory     %8.1f MB  (goal %.1f MB = 8 bytes per sample + 150 MB; window "
                "before the load %.1f MB)\n",
                fig.peakMb, goalMb, fig.baseMb);
    std::printf("  resident after unchecking \"load signal\"  %.1f MB\n", fig.afterMb);
    return 0;
}
