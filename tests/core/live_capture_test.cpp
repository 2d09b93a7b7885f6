// The real capture path: a two-tone key played into the PulseAudio null sink comes back from
// its monitor ("loopmic", the default source) through Qt Multimedia and is reported as a key.
#include "test_signals.h"
#include "TDTMF.h"
#include "event_loop.h"
#include "sound_server.h"
#include "capture_format.h"
#include "pulse_stream.h"

#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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
    ASSERT_TRUE(PlayIntoNullSink(player, wav));
    const bool heard = waitUntil([&] { return keys.contains("5"); }, 5000);
    waitUntil([&] { return player.state() == QProcess::NotRunning; }, 5000); // capture runs on meanwhile
    EXPECT_TRUE(heard) << "keys heard: " << keys.join(",").toStdString()
                       << "; paplay: " << player.readAllStandardError().toStdString();
    EXPECT_GT(keys.count("5"), 10) << "a 1.5 s key spans about 30 blocks; heard "
                                   << keys.join(",").toStdString();
}

// The 8-bit blocks are derived from a 16-bit capture (CaptureByteOf). The sound server's own
// conversion is what an 8-bit capture got: both captures of one sound must agree sample for
// sample, so that the analysis sees what it always saw.
TEST(LiveCapture, EightBitBlocksAreWhatTheServerMakesOfSixteenBits)
{
    if (const QString why = MissingSoundServer(); !why.isEmpty())
        GTEST_SKIP() << "no sound server: " << why.toStdString() << " (start it with scripts/start-audio.sh)";

    // A tone with detail in the low byte, negative samples included, over all high bytes.
    std::vector<std::int16_t> sound(44100);
    for (std::size_t i = 0; i < sound.size(); ++i)
        sound[i] = std::int16_t(std::lround(32000 * std::sin(2 * M_PI * 441.0 * double(i) / 44100)) +
                                long(i * 7919 % 511) - 255);

    QMutex mutex;
    std::vector<std::uint8_t> bytes;
    std::vector<std::int16_t> wide;
    QString failure;
    auto recorder = [&](int bits) {
        PulseStream::Format format;
        format.bitsPerSample = bits;
        PulseStream::Callbacks callbacks;
        callbacks.captured = [&, bits](const std::uint8_t* data, std::size_t count) {
            QMutexLocker lock(&mutex);
            if (bits == 8) {
                bytes.insert(bytes.end(), data, data + count);
            } else {
                const std::size_t at = wide.size();
                wide.resize(at + count / 2);
                std::memcpy(wide.data() + at, data, count / 2 * 2);
            }
        };
        callbacks.failed = [&](const QString& why) {
            QMutexLocker lock(&mutex);
            failure = why;
        };
        QString error;
        auto stream = PulseStream::open(AudioDirection::Recording, "nullsink.monitor", format, callbacks, error);
        EXPECT_TRUE(stream) << error.toStdString();
        return stream;
    };
    auto narrow = recorder(8);
    auto full = recorder(16);
    ASSERT_TRUE(narrow && full);
    waitUntil([] { return false; }, 500);

    std::size_t played = 0;
    PulseStream::Format out;
    out.bitsPerSample = 16;
    out.startAtOnce = true;
    PulseStream::Callbacks source;
    source.pull = [&](std::uint8_t* dst, std::size_t maxBytes) {
        const std::size_t n = std::min(maxBytes / 2, sound.size() - played);
        std::memcpy(dst, sound.data() + played, n * 2);
        played += n;
        return n * 2;
    };
    QString error;
    auto player = PulseStream::open(AudioDirection::Playback, "nullsink", out, source, error);
    ASSERT_TRUE(player) << error.toStdString();
    waitUntil([] { return false; }, 2000);
    // Both captures hold the whole sound and a little after it: a server may hand a monitor's
    // sound on later than it plays it (PipeWire's does, by a second and more).
    const auto heardAll = [&](std::size_t held) {
        QMutexLocker lock(&mutex);
        const auto loud = [](std::uint8_t b) { return b < 28 || b > 228; };
        const auto from8 = std::find_if(bytes.begin(), bytes.end(), loud);
        const auto from16 = std::find_if(wide.begin(), wide.end(), [&](std::int16_t v) { return loud(CaptureByteOf(v)); });
        return std::size_t(bytes.end() - from8) >= held && std::size_t(wide.end() - from16) >= held;
    };
    waitUntil([&] { return heardAll(sound.size()); }, 8000);
    {
        QMutexLocker lock(&mutex);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }
    player.reset(); // (a stream that goes says so through `failed`)
    narrow.reset();
    full.reset();

    // The two captures start at different moments: line them up on the first loud sample.
    const auto loud8 = std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 28 || b > 228; });
    const auto loud16 = std::find_if(wide.begin(), wide.end(), [](std::int16_t s) {
        const std::uint8_t b = CaptureByteOf(s);
        return b < 28 || b > 228;
    });
    ASSERT_NE(loud8, bytes.end()) << "the 8-bit capture heard nothing (" << bytes.size() << " bytes, played "
                                   << played << ", " << wide.size() << " wide)";
    ASSERT_NE(loud16, wide.end()) << "the 16-bit capture heard nothing";
    const std::size_t n = std::min<std::size_t>({std::size_t(bytes.end() - loud8), std::size_t(wide.end() - loud16),
                                                 sound.size() - 2000});
    ASSERT_GT(n, 40000u);
    // PulseAudio takes the high byte; PipeWire's server rounds to the nearest step (ties to
    // even), which the blocks cannot follow without giving PulseAudio's users other bytes than
    // they always had: there the blocks may read one step lower than its own 8-bit capture.
    const bool rounds = SoundServerName().contains(QStringLiteral("PipeWire"));
    const auto serverByteOf = [rounds](std::int16_t s) {
        if (!rounds)
            return CaptureByteOf(s);
        return std::uint8_t(std::clamp(int(std::lrint(s / 256.0)) + 128, 0, 255)); // ties to even
    };
    std::size_t differ = 0;
    for (std::size_t i = 0; i < n; ++i)
        differ += loud8[long(i)] != serverByteOf(loud16[long(i)]);
    EXPECT_EQ(differ, 0u) << "of " << n << " samples (" << SoundServerName().toStdString() << ")";
}

} // namespace
