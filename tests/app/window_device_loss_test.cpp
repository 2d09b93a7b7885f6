// The window on the real sound server while it dies and returns: its own test tone (the
// "тестовый" box) loops through the null sink into the level trigger, which records ("record
// sound"). The loss is shown, the open recording finished, and both the tone and the live
// analysis come back with the server.
#include "TDTMF.h"
#include "Unit1.h"
#include "event_loop.h"
#include "audio_devices.h"
#include "sound_server.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <iostream>

namespace {

// Every WAV in `dir` has a header that matches its data; how many there are.
int FinishedRecordings(const QString& dir)
{
    int n = 0;
    for (const QString& name : QDir(dir).entryList({"*.wav"}, QDir::Files)) {
        QFile f(dir + "/" + name);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray b = f.readAll();
        if (b.size() < 44)
            return -1;
        const quint32 data = quint32(quint8(b[40])) | quint32(quint8(b[41])) << 8 |
                             quint32(quint8(b[42])) << 16 | quint32(quint8(b[43])) << 24;
        if (qint64(data) != b.size() - 44)
            return -1;
        ++n;
    }
    return n;
}

} // namespace

TEST(WindowDeviceLoss, RecordingIsFinishedAndAnalysisResumesWhenTheServerReturns)
{
    QString error;
    if (ListAudioDevices(AudioDirection::Playback, &error).isEmpty())
        GTEST_SKIP() << "no sound server (scripts/start-audio.sh)";
    QTemporaryDir dir;
    // No remembered devices: settings of this test's own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path() + "/settings");
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    auto form = std::make_unique<TForm1>(Devices::system(), FailureNotice::Timing{200, 600, 3});
    QStringList shown; // every text the status bar showed
    auto collect = [&] {
        if (!shown.contains(form->Failures().shown()))
            shown << form->Failures().shown();
    };
    int level = 0;
    QObject::connect(form->Analyzer, &TDTMF::GetTone,
                     [&](TDTMF*, int l, double, double, double) { level = l; });

    form->CheckBox5->click(); // record sound
    form->CheckBox1->click(); // the test tone
    ASSERT_TRUE(waitUntil([&] { return form->TriggerIndicator; }, 5000)) << "level " << level;
    waitUntil([] { return false; }, 500);

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(KillSoundServer());
    EXPECT_TRUE(waitUntil(
        [&] {
            collect();
            return !shown.filter("recording device").isEmpty() && !shown.filter("playback device").isEmpty();
        },
        2000))
        << shown.join(" | ").toStdString();
    EXPECT_TRUE(waitUntil([&] { return level == 0; }, 1000));
    // The window's quiet time is 2 s: then the trigger is off and the recording finished.
    EXPECT_TRUE(
        waitUntil([&] { return !form->TriggerIndicator && FinishedRecordings(dir.path()) == 1; }, 4000));

    ASSERT_TRUE(StartSoundServer(&clock));
    // Live analysis resumes with the first captured block, which the window announces.
    EXPECT_TRUE(waitUntil(
        [&] {
            collect();
            return !shown.filter("recording device is back").isEmpty();
        },
        6000))
        << shown.join(" | ").toStdString();
    const qint64 backMs = clock.elapsed();
    EXPECT_LT(backMs, 5000);
    // Then the tone, whose device came back on its own, is heard again.
    EXPECT_TRUE(waitUntil([&] { return level > 50; }, 6000)) << "the tone was not heard again";
    std::cout << "[ figures  ] window: after the server answered again, live analysis back " << backMs
              << " ms, its tone heard again " << clock.elapsed() << " ms\n";
    EXPECT_TRUE(waitUntil([&] { return form->TriggerIndicator; }, 2000));

    form.reset(); // as the close button: the second recording is finished too
    EXPECT_EQ(FinishedRecordings(dir.path()), 2);
    QDir::setCurrent(oldCwd);
}
