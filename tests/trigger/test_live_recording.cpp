// The whole chain on the real devices: a tone played into the PulseAudio null sink comes back
// from its monitor, switches the trigger on and leaves a dated, finished WAV in the working
// folder.
#include "test_signals.h"
#include "TDTMF.h"
#include "event_loop.h"
#include "sound_server.h"
#include "wav_recording.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMediaDevices>
#include <QAudioDevice>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QThread>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

QString MissingSoundServer()
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER") && qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return "PULSE_SERVER and XDG_RUNTIME_DIR are not set";
    if (QStandardPaths::findExecutable("paplay").isEmpty())
        return "paplay is not installed";
    if (QMediaDevices::defaultAudioInput().isNull())
        return "the sound server has no recording device";
    return {};
}

// The sound devices a test runs on: PulseAudio's own library (what the program uses where it is
// there) and Qt Multimedia's (the fallback elsewhere).
struct DeviceSet {
    const char* name;
    Devices (*make)();
};
const DeviceSet DeviceSets[] = {{"System", &Devices::system}, {"QtMultimedia", &Devices::qtMultimedia}};

// Recordings go to the folder the program runs in: each test runs in a folder of its own.
class LiveRecording : public ::testing::TestWithParam<DeviceSet> {
protected:
    void SetUp() override
    {
        if (const QString why = MissingSoundServer(); !why.isEmpty())
            GTEST_SKIP() << "no sound server: " << why.toStdString() << " (start it with scripts/start-audio.sh)";
        ASSERT_TRUE(dir.isValid());
        oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
    }
    void TearDown() override
    {
        if (!oldCwd.isEmpty())
            QDir::setCurrent(oldCwd);
    }

    // tone.wav: `samples` of 1 kHz at about 70 % of full scale, as an 8-bit WAV.
    static void WriteTone(int samples)
    {
        WavRecordingFile tone;
        std::string error;
        ASSERT_TRUE(tone.create("tone.wav", error)) << error;
        const std::vector<std::uint8_t> s =
            test_signals::ToBytes(test_signals::SumOfSines({{1000, 90}}, samples));
        ASSERT_TRUE(tone.append(s.data(), s.size(), error));
        ASSERT_TRUE(tone.finish(error));
    }

    // Waits for capture, hears the quiet sink for half a second (no trigger), then plays tone.wav
    // into the sink.
    static void ListenThenPlay(TDTMF& dtmf, const std::vector<bool>& trigger, QProcess& play)
    {
        ASSERT_TRUE(waitUntil([&] { return dtmf.captureOpen(); }, 5000)) << dtmf.lastFailure().toStdString();
        waitUntil([] { return false; }, 500);
        ASSERT_TRUE(trigger.empty()) << "the sink was not quiet";
        ASSERT_TRUE(PlayIntoNullSink(play, "tone.wav"));
    }

    QTemporaryDir dir;
    QString oldCwd;
};

TEST_P(LiveRecording, ALoudPassageLeavesADatedWav)
{
    ASSERT_NO_FATAL_FAILURE(WriteTone(44100)); // one second

    {
        TDTMF dtmf(nullptr, GetParam().make());
        dtmf.setTriggerOff_Time_ms(500);
        dtmf.setTriggerOff_Record_Sound(true);
        std::vector<bool> trigger;
        QStringList failures;
        QObject::connect(&dtmf, &TDTMF::TriggerOff, [&](TDTMF*, bool on) { trigger.push_back(on); });
        QObject::connect(&dtmf, &TDTMF::Failure, [&](TDTMF*, const QString& m) { failures << m; });
        QProcess play;
        ASSERT_NO_FATAL_FAILURE(ListenThenPlay(dtmf, trigger, play));
        ASSERT_TRUE(waitUntil([&] { return trigger.size() >= 2; }, 15000))
            << trigger.size() << " trigger events; " << failures.join("; ").toStdString();
        play.waitForFinished(5000);
        EXPECT_EQ(trigger, (std::vector<bool>{true, false}));
        EXPECT_TRUE(failures.isEmpty()) << failures.join("; ").toStdString();
    }

    const QStringList recordings =
        QDir(dir.path())
            .entryList({"*.wav"}, QDir::Files)
            .filter(QRegularExpression(R"(^\d\d\.\d\d\.\d{4}_\d\d-\d\d-\d\d\.wav$)"));
    ASSERT_EQ(recordings.size(), 1);
    QFile f(dir.filePath(recordings[0]));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray wav = f.readAll();
    ASSERT_GT(wav.size(), 44);
    const std::uint32_t data = std::uint8_t(wav[40]) | std::uint8_t(wav[41]) << 8 |
                               std::uint8_t(wav[42]) << 16 | std::uint32_t(std::uint8_t(wav[43])) << 24;
    EXPECT_EQ(data + 44, std::uint32_t(wav.size()));
    // Most of the tone and the quiet half second after it.
    EXPECT_GT(data, 44100u);
    int peak = 0;
    for (int i = 44; i < wav.size(); ++i)
        peak = std::max(peak, std::abs(int(std::uint8_t(wav[i])) - 128));
    EXPECT_GT(peak, 60);
}

// The window's thread is blocked for 10 s while a passage plays: capture does not wait for it,
// so the passage is recorded whole, and the events follow on the window's thread.
TEST_P(LiveRecording, PassageWhileTheWindowIsBlockedIsRecordedWhole)
{
    constexpr int toneSamples = 2 * 44100; // two seconds
    ASSERT_NO_FATAL_FAILURE(WriteTone(toneSamples));

    QString recording;
    std::vector<bool> trigger;
    QStringList failures;
    bool offThread = false;
    {
        TDTMF dtmf(nullptr, GetParam().make());
        dtmf.setTriggerOff_Time_ms(500);
        dtmf.setTriggerOff_Record_Sound(true);
        QThread* gui = QThread::currentThread();
        QObject::connect(&dtmf, &TDTMF::TriggerOff, [&](TDTMF*, bool on) {
            offThread |= QThread::currentThread() != gui;
            trigger.push_back(on);
        });
        QObject::connect(&dtmf, &TDTMF::RecordingFinished, [&](TDTMF*, const QString& path) {
            offThread |= QThread::currentThread() != gui;
            recording = path;
        });
        QObject::connect(&dtmf, &TDTMF::Failure, [&](TDTMF*, const QString& m) { failures << m; });
        QProcess play;
        ASSERT_NO_FATAL_FAILURE(ListenThenPlay(dtmf, trigger, play));
        std::this_thread::sleep_for(std::chrono::seconds(10)); // a window that hangs
        EXPECT_TRUE(trigger.empty()) << "an event was raised while the window's thread was blocked";
        ASSERT_TRUE(waitUntil([&] { return !recording.isEmpty(); }, 5000))
            << trigger.size() << " trigger events; " << failures.join("; ").toStdString();
        play.waitForFinished(5000);
        EXPECT_EQ(trigger, (std::vector<bool>{true, false}));
        EXPECT_FALSE(offThread);
        EXPECT_TRUE(failures.isEmpty()) << failures.join("; ").toStdString();
    }

    // The whole tone, without a gap: from its first loud sample to its last, every 10 ms of the
    // file is loud.
    QFile f(recording);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << recording.toStdString();
    const QByteArray wav = f.readAll();
    ASSERT_GT(wav.size(), 44);
    std::vector<int> loud;
    for (int i = 44; i < wav.size(); ++i)
        if (std::abs(int(std::uint8_t(wav[i])) - 128) > 60)
            loud.push_back(i - 44);
    ASSERT_FALSE(loud.empty());
    EXPECT_GT(loud.front(), 0) << "the file begins inside the tone";
    EXPECT_LT(loud.back(), wav.size() - 45) << "the file ends inside the tone";
    EXPECT_NEAR(loud.back() - loud.front(), toneSamples, 441) << "the tone is not whole";
    int widestGap = 0;
    for (std::size_t i = 1; i < loud.size(); ++i)
        widestGap = std::max(widestGap, loud[i] - loud[i - 1]);
    EXPECT_LT(widestGap, 441) << "a piece of the tone is missing";
}

INSTANTIATE_TEST_SUITE_P(Devices, LiveRecording, ::testing::ValuesIn(DeviceSets),
                         [](const ::testing::TestParamInfo<DeviceSet>& info) { return std::string(info.param.name); });

} // namespace
