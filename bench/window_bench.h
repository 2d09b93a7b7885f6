#pragma once
// What the window's benchmarks share: a long WAV file of a key under noise whose level wanders
// (`--seconds N`, an hour by default, kept in $TMPDIR between runs), the window with its file
// dialog answered by that file on a quiet fake device, the yardstick of reading the file raw,
// and the process's memory figures.
#include "TDTMF.h"
#include "Unit1.h"
#include "wav_builder.h"
#include "fake_audio_input.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace window_bench {

inline int seconds = 3600;
inline QString wavPath;
inline FakeAudioInput* input = nullptr; // of the last QuietDevices()

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in MB.
inline double StatusMb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0)
            return std::stod(line.substr(n + 1)) / 1024.0;
    return 0;
}

// Takes --seconds N, chooses the offscreen platform unless one is set, and writes the file
// unless it is there already. Call before the QApplication is made.
inline void Prepare(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(1, std::atoi(argv[i + 1]));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    wavPath = QDir::temp().filePath(QStringLiteral("dtmfscope-bench-%1s.wav").arg(seconds));
    if (QFile::exists(wavPath) && QFile(wavPath).size() == 44 + qint64(seconds) * 88200)
        return;
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, 800);
    test_wav::WriteLongWav(QFile::encodeName(wavPath).toStdString(), seconds, [&](std::uint32_t i) {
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

// A recording device that delivers only what the benchmark feeds it (through `input`).
inline Devices QuietDevices()
{
    Devices d;
    auto in = std::make_unique<FakeAudioInput>();
    input = in.get();
    d.input = std::move(in);
    return d;
}

// Runs the event loop until `until` holds; returns the longest gap between the ticks of a 5 ms
// timer meanwhile: the longest the window would have kept the user waiting.
inline double LongestStallMs(const std::function<bool()>& until)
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

// Milliseconds to read the whole file in 1 MiB pieces and do nothing with it.
inline double ReadRawMs()
{
    std::vector<char> buffer(1 << 20);
    QElapsedTimer clock;
    clock.start();
    std::FILE* f = std::fopen(QFile::encodeName(wavPath).constData(), "rb");
    if (!f)
        return 0;
    while (std::fread(buffer.data(), 1, buffer.size(), f) == buffer.size()) {
    }
    std::fclose(f);
    return double(clock.nsecsElapsed()) / 1e6;
}

// The yardstick as a benchmark; each program registers it where it wants it in its order (last,
// so that the window reads the file first from a cold cache as a user's window would).
inline double rawReadMs = 0;
inline void BM_ReadTheFileRaw(benchmark::State& state)
{
    for (auto _ : state) {
        rawReadMs = ReadRawMs();
        state.SetIterationTime(rawReadMs / 1000);
    }
}

// Prepares the sound file, makes the application and runs the benchmarks chosen on the command
// line; the figures are printed by the caller afterwards.
inline void RunBenchmarks(int argc, char** argv)
{
    Prepare(argc, argv);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

} // namespace window_bench
