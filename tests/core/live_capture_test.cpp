// The real capture path: a two-tone key played into the PulseAudio null sink comes back from
// its monitor ("loopmic", the default source) through Qt Multimedia and is reported as a key.
#include "test_signals.h"
#include "TDTMF.h"
#include "event_loop.h"

#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>

namespace {

// Empty when a sound server answers and has a recording device, else why not.
QString MissingSoundServer()
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER") && qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return "PULSE_SERVER and XDG_RUNTIME_DIR are not set";
    if (QStandardPaths::findExecutable("paplay").isEmpty() ||
        QStandardPaths::findExecutable("pactl").isEmpty())
        return "paplay/pactl are not installed";
    QProcess info;
    info.start("pactl", {"info"});
    if (!info.waitForFinished(5000) || info.exitStatus() != QProcess::NormalExit || info.exitCode() != 0)
        return "the PulseAudio server does not answer";
    if (QMediaDevices::defaultAudioInput().isNull())
        return "the sound server has no recording device";
    return {};
}

// 16-bit mono 44100 Hz WAV of two tones.
bool WriteTwoTones(const QString& path, double fLow, double fHigh, double seconds)
{
    const int rate = 44100;
    const std::uint32_t frames = std::uint32_t(seconds * rate);
    QByteArray data;
    data.reserve(int(frames * 2));
    for (const std::int16_t v : test_signals::ToPcm16(
             test_signals::SumOfSines({{fLow, 0.35 * 32767}, {fHigh, 0.35 * 32767}}, frames, rate)))
        data.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    auto little = [](std::uint32_t v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
        return out;
    };
    auto u32 = [&](std::uint32_t v) { return little(v, 4); };
    auto u16 = [&](std::uint16_t v) { return little(v, 2); };
    QByteArray wav = "RIFF" + u32(36 + std::uint32_t(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
                     u32(rate) + u32(rate * 2) + u16(2) + u16(16) + "data" + u32(std::uint32_t(data.size())) +
                     data;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

TEST(LiveCapture, AKeyPlayedIntoTheNullSinkIsReported)
{
    if (const QString why = MissingSoundServer(); !why.isEmpty())
        GTEST_SKIP() << "no sound server: " << why.toStdString() << " (start it with scripts/start-audio.sh)";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath("key5.wav");
    ASSERT_TRUE(WriteTwoTones(wav, 770, 1336, 1.5));

    TDTMF dtmf(nullptr); // the real Qt devices
    QString failure = dtmf.lastFailure();
    QObject::connect(&dtmf, &TDTMF::Failure, [&](TDTMF*, const QString& m) { failure = m; });
    int blocks = 0;
    QStringList keys;
    QObject::connect(&dtmf, &TDTMF::GetTone, [&](TDTMF*, int, double, double, double) { ++blocks; });
    QObject::connect(&dtmf, &TDTMF::Key,
                     [&](TDTMF*, const QString& key, double, double, double, double) { keys << key; });
    ASSERT_TRUE(dtmf.captureOpen()) << failure.toStdString();
    ASSERT_TRUE(waitUntil([&] { return blocks >= 3; }, 5000))
        << "no blocks captured; " << failure.toStdString();
    EXPECT_FALSE(keys.contains("5")) << "a key heard in silence";

    QProcess player;
    player.start("paplay", {"-d", "nullsink", wav});
    ASSERT_TRUE(player.waitForStarted(3000));
    const bool heard = waitUntil([&] { return keys.contains("5"); }, 5000);
    waitUntil([&] { return player.state() == QProcess::NotRunning; }, 5000); // capture runs on meanwhile
    EXPECT_TRUE(heard) << "keys heard: " << keys.join(",").toStdString()
                       << "; paplay: " << player.readAllStandardError().toStdString();
    EXPECT_GT(keys.count("5"), 10) << "a 1.5 s key spans about 30 blocks; heard "
                                   << keys.join(",").toStdString();
}

} // namespace
