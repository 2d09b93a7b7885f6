// The PulseAudio devices on the private server's null sinks: lists and choice by name, and
// capture and playback through a server that is killed and started again.
#include "event_loop.h"
#include "audio_devices.h"
#include "pulse_audio.h"
#include "qt_audio_input.h"
#include "sound_server.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace {

bool HaveServer()
{
    QString error;
    return !ListAudioDevices(AudioDirection::Recording, &error).isEmpty();
}

#define REQUIRE_SERVER()                                                                                     \
    if (!HaveServer())                                                                                       \
    GTEST_SKIP() << "no sound server (scripts/start-audio.sh)"

// A capture that keeps the loudest sample it saw (in 8-bit steps, its high byte) and every
// error. The blocks come on the stream's thread.
struct Capture {
    PulseAudioInput input;
    std::atomic<std::size_t> bytes{0}; // samples: a byte each at 8 bits
    std::atomic<int> peak{0};
    QStringList errors;

    ~Capture() { input.close(); } // its thread stops before what it writes to goes

    bool open(const QString& device = {})
    {
        input.setDeviceName(device);
        input.setFormat({44100, 2048, 4410});
        return input.open(
            [this](const std::int16_t* d, std::size_t n) {
                EXPECT_EQ(n, 2048u) << "not a whole block";
                int loudest = peak;
                for (std::size_t i = 0; i < n; ++i)
                    loudest = std::max(loudest, std::abs(d[i] >> 8));
                peak = loudest;
                bytes += n;
            },
            [this](const QString& m) { errors << m; });
    }
};

// A square wave at full scale, 16-bit, for as long as it is pulled.
std::size_t Square(std::uint8_t* dst, std::size_t n)
{
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        const std::int16_t v = (i / 2 / 50) % 2 ? 20000 : -20000;
        dst[i] = std::uint8_t(v & 0xFF);
        dst[i + 1] = std::uint8_t((v >> 8) & 0xFF);
    }
    return n & ~std::size_t(1);
}

} // namespace

TEST(AudioDeviceChoice, NameOrDescriptionExactFirstThenAnyCase)
{
    const QList<AudioDeviceInfo> devices = {{"loopmic", "LoopMic", true},
                                            {"nullsink.monitor", "Monitor of NullSink", false},
                                            {"LOOPMIC", "Other", false}};
    const struct {
        const char* wanted;
        int index;
    } cases[] = {
        {"loopmic", 0},          {"LOOPMIC", 2}, // an exact name beats a match in another case
        {"LoopMic", 0},          {"monitor of nullsink", 1},
        {"nullsink.MONITOR", 1}, {"Other", 2},
        {"nosuch", -1},          {"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindAudioDevice(devices, c.wanted), c.index) << c.wanted;
}

// Qt Multimedia's capture hands on whole blocks on a thread of its own: they keep coming while
// the main thread runs no events, and none comes after close(). (Before the server is killed
// below: Qt's backend does not find a restarted server again.)
TEST(QtAudio, CaptureGoesOnWhileTheMainThreadIsBusy)
{
    REQUIRE_SERVER();
    QtAudioInput in;
    in.setFormat({44100, 2048, 4410});
    EXPECT_TRUE(in.deliversOnOwnThread());
    std::atomic<std::size_t> samples{0};
    std::atomic<bool> onMain{false}, partBlock{false};
    QThread* const main = QThread::currentThread();
    QStringList errors;
    ASSERT_TRUE(in.open(
        [&](const std::int16_t*, std::size_t n) {
            onMain = onMain || QThread::currentThread() == main;
            partBlock = partBlock || n != 2048;
            samples += n;
        },
        [&](const QString& m) { errors << m; }));
    ASSERT_TRUE(waitUntil([&] { return samples > 0; }, 5000));
    const std::size_t before = samples;
    QThread::msleep(1000);
    EXPECT_GT(samples - before, std::size_t(44100 * 0.8)) << "samples while the main thread was busy";
    in.close();
    EXPECT_FALSE(in.isOpen());
    const std::size_t atClose = samples;
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(samples.load(), atClose) << "a block after close()";
    EXPECT_FALSE(onMain);
    EXPECT_FALSE(partBlock);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();
}

TEST(PulseAudio, ListsTheNullSinkAndItsMicrophoneAsDefaults)
{
    REQUIRE_SERVER();
    const auto rec = ListAudioDevices(AudioDirection::Recording);
    const auto play = ListAudioDevices(AudioDirection::Playback);
    const int mic = FindAudioDevice(rec, "LoopMic"), sink = FindAudioDevice(play, "NullSink");
    ASSERT_GE(mic, 0);
    ASSERT_GE(sink, 0);
    EXPECT_EQ(rec[mic].name, "loopmic");
    EXPECT_TRUE(rec[mic].isDefault);
    EXPECT_EQ(play[sink].name, "nullsink");
    EXPECT_TRUE(play[sink].isDefault);
    EXPECT_EQ(std::count_if(rec.begin(), rec.end(), [](const auto& d) { return d.isDefault; }), 1);
}

// What plays on one sink is heard on its own monitor only: the name picks the device.
TEST(PulseAudio, ChosenDevicesPlayAndRecordWhereTheyAreNamed)
{
    REQUIRE_SERVER();
    SecondSink other;
    ASSERT_TRUE(other.ok());
    PulseStreamOutput out;
    out.setDeviceName("OtherSink");
    ASSERT_TRUE(out.start(44100, 16, Square));
    Capture onOther, onDefault;
    ASSERT_TRUE(onOther.open("othersink.monitor"));
    ASSERT_TRUE(onDefault.open());
    waitUntil([&] { return onOther.bytes > 44100 && onDefault.bytes > 44100; }, 5000);
    out.stop();
    EXPECT_GT(onOther.peak.load(), 60) << "the tone did not reach the chosen sink";
    EXPECT_LT(onDefault.peak.load(), 5) << "the tone reached the default sink";
    EXPECT_TRUE(onOther.errors.isEmpty() && onDefault.errors.isEmpty());
}

// A mono tone played into a two-channel device is captured at the level it was played at (the
// mean of the device's channels), whichever server mixes it down.
TEST(PulseAudio, TwoChannelDeviceGivesTheLevelPlayed)
{
    REQUIRE_SERVER();
    SecondSink other; // two channels
    ASSERT_TRUE(other.ok());
    PulseStreamOutput out;
    out.setDeviceName("othersink");
    ASSERT_TRUE(out.start(44100, 16, Square));
    Capture c;
    ASSERT_TRUE(c.open("othersink.monitor"));
    ASSERT_TRUE(waitUntil([&] { return c.bytes > 44100; }, 5000));
    out.stop();
    EXPECT_NEAR(c.peak.load(), 20000 / 256, 2) << "8-bit peak of a square wave of 20000";
    EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join(" | ").toStdString();
}

// A remapped source that nothing else reads (on PipeWire it then keeps the last sound it carried and
// hands it to its next reader, even seconds later): a new capture starts with what sounds from now
// on, not with that. Several rounds, as the old sound does not come every time.
TEST(PulseAudio, NewCaptureBeginsWithNoSoundFromBeforeIt)
{
    REQUIRE_SERVER();
    // In the server's own format (PipeWire: two channels at 48 kHz), so that it converts on the way.
    ServerModule mic({"module-remap-source", "master=nullsink.monitor", "source_name=unreadmic"});
    ASSERT_TRUE(mic.ok());
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        PulseStreamOutput tone;
        ASSERT_TRUE(tone.start(44100, 16, Square));
        {
            Capture hearing; // closed while the tone still sounds
            ASSERT_TRUE(hearing.open("unreadmic"));
            ASSERT_TRUE(waitUntil([&] { return hearing.peak > 60; }, 5000)) << "the tone never came";
        }
        tone.stop();
        waitUntil([] { return false; }, 500);

        Capture fresh;
        ASSERT_TRUE(fresh.open("unreadmic"));
        ASSERT_TRUE(waitUntil([&] { return fresh.bytes >= 44100 / 2; }, 5000));
        EXPECT_LT(fresh.peak.load(), 5) << "old sound in the first " << fresh.bytes.load() << " bytes";
        EXPECT_TRUE(fresh.errors.isEmpty()) << fresh.errors.join(" | ").toStdString();
    }
}

TEST(PulseAudio, MissingNamedInputFallsBackToTheDefaultAndSaysSo)
{
    REQUIRE_SERVER();
    Capture c;
    ASSERT_TRUE(c.open("NoSuchMic"));
    ASSERT_EQ(c.errors.size(), 1);
    EXPECT_TRUE(c.errors[0].contains("NoSuchMic")) << c.errors[0].toStdString();
    EXPECT_TRUE(waitUntil([&] { return c.bytes > 0; }, 3000));
}

// Capture and playback fail at once when the server dies, close without harm, and new ones
// work as soon as it is back. Qt's own input shows the failure too and closes without a crash.
TEST(PulseAudio, ServerThatDiesAndReturnsIsUsableAgain)
{
    REQUIRE_SERVER();
    Capture c;
    QtAudioInput qt;
    qt.setFormat({44100, 2048, 4410});
    QStringList qtErrors;
    ASSERT_TRUE(c.open());
    ASSERT_TRUE(qt.open([](const std::int16_t*, std::size_t) {}, [&](const QString& m) { qtErrors << m; }));
    PulseStreamOutput out;
    ASSERT_TRUE(out.start(44100, 16, Square));
    ASSERT_TRUE(waitUntil([&] { return c.bytes > 4096; }, 3000));

    ASSERT_TRUE(KillSoundServer());
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitUntil([&] { return !c.errors.isEmpty() && !out.failure().isEmpty(); }, 2000));
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(c.errors.size(), 1);
    waitUntil([&] { return !qtErrors.isEmpty(); }, 1000);
    EXPECT_FALSE(qtErrors.isEmpty());
    c.input.close();
    qt.close(); // crashed here: Qt had deleted the stream the input still pointed at
    out.stop();
    EXPECT_FALSE(c.open()) << "no server: the open must fail at once";

    ASSERT_TRUE(StartSoundServer());
    c.errors.clear();
    c.bytes = 0;
    ASSERT_TRUE(c.open()) << c.errors.join(" | ").toStdString();
    EXPECT_TRUE(waitUntil([&] { return c.bytes > 4096; }, 5000));
    ASSERT_TRUE(out.start(44100, 16, Square));
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(out.failure().isEmpty()) << out.failure().toStdString();
}
