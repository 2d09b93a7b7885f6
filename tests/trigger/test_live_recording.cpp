// The whole chain on the real devices: a tone played into the PulseAudio null sink comes back
// from its monitor, switches the trigger on and leaves a dated, finished WAV in the working
// folder.
#include "test_signals.h"
#include "TDTMF.h"
#include "event_loop.h"
#include "wav_recording.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMediaDevices>
#include <QAudioDevice>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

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

TEST(LiveRecording, ALoudPassageLeavesADatedWav)
{
    if (const QString why = MissingSoundServer(); !why.isEmpty())
        GTEST_SKIP() << "no sound server: " << why.toStdString() << " (start it with scripts/start-audio.sh)";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(dir.path());

    { // one second of 1 kHz at about 70 % of full scale, as an 8-bit WAV
        WavRecordingFile tone;
        std::string error;
        ASSERT_TRUE(tone.create("tone.wav", error)) << error;
        const std::vector<std::uint8_t> s = test_signals::ToBytes(test_signals::SumOfSines({{1000, 90}}, 44100));
        ASSERT_TRUE(tone.append(s.data(), s.size(), error));
        ASSERT_TRUE(tone.finish(error));
    }

    {
        TDTMF dtmf(nullptr); // the real Qt devices
        dtmf.setTriggerOff_Time_ms(500);
        dtmf.setTriggerOff_Record_Sound(true);
        std::vector<bool> trigger;
        QStringList failures;
        QObject::connect(&dtmf, &TDTMF::TriggerOff, [&](TDTMF*, bool on) { trigger.push_back(on); });
        QObject::connect(&dtmf, &TDTMF::Failure, [&](TDTMF*, const QString& m) { failures << m; });
        ASSERT_TRUE(waitUntil([&] { return dtmf.captureOpen(); }, 5000)) << dtmf.lastFailure().toStdString();
        waitUntil([] { return false; }, 500); // the quiet sink first
        ASSERT_TRUE(trigger.empty()) << "the sink was not quiet";

        QProcess play;
        play.start("paplay", {"-d", "nullsink", "tone.wav"});
        ASSERT_TRUE(waitUntil([&] { return trigger.size() >= 2; }, 15000))
            << trigger.size() << " trigger events; " << failures.join("; ").toStdString();
        play.waitForFinished(5000);
        EXPECT_EQ(trigger, (std::vector<bool>{true, false}));
        EXPECT_TRUE(failures.isEmpty()) << failures.join("; ").toStdString();
    }
    QDir::setCurrent(oldCwd);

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

} // namespace
