// The level bar's device menu on the private PulseAudio server, with a second null sink: the
// devices listed by description, a choice used at once and remembered, a remembered device
// that has gone replaced by the default with a word in the status bar.
#include "TDTMF.h"
#include "Unit1.h"
#include "device_menu.h"
#include "event_loop.h"
#include "sound_server.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

bool HaveServer()
{
    QString error;
    return !ListAudioDevices(AudioDirection::Playback, &error).isEmpty();
}

class DeviceMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveServer())
            GTEST_SKIP() << "no sound server (scripts/start-audio.sh)";
        // Settings of this test's own, gone afterwards.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    }
    void TearDown() override { form.reset(); }

    static QSettings settings() { return QSettings("dtmfscope", "dtmfscope"); }

    void open()
    {
        form = std::make_unique<TForm1>(Devices::system(), FailureNotice::Timing{300, 600, 3});
        QObject::connect(form->Analyzer, &TDTMF::GetTone,
                         [this](TDTMF*, int l, double, double, double) { level = l; });
    }

    // The actions of the recording (0) or playback (1) submenu, by text.
    static QAction* action(QMenu& menu, int section, const QString& text)
    {
        QMenu* sub = menu.actions().at(section)->menu();
        for (QAction* a : sub->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }

    QTemporaryDir settingsDir;
    std::unique_ptr<TForm1> form;
    int level = -1;
};

} // namespace

TEST_F(DeviceMenuTest, ListsTheDevicesAndTheChoiceIsUsedAndRemembered)
{
    SecondSink other;
    ASSERT_TRUE(other.ok());
    open();
    std::unique_ptr<QMenu> menu(form->Devices_->build());
    ASSERT_EQ(menu->actions().size(), 2);
    QAction* byDefault = action(*menu, 0, "По умолчанию");
    ASSERT_NE(byDefault, nullptr);
    EXPECT_TRUE(byDefault->isChecked());
    EXPECT_NE(action(*menu, 0, "LoopMic"), nullptr);
    EXPECT_NE(action(*menu, 1, "NullSink"), nullptr);
    QAction* otherSink = action(*menu, 1, "OtherSink");
    QAction* otherMonitor = action(*menu, 0, "Monitor of OtherSink");
    ASSERT_NE(otherSink, nullptr);
    ASSERT_NE(otherMonitor, nullptr);

    // The window's own test tone, played on the chosen sink, is heard on its chosen monitor.
    otherSink->trigger();
    otherMonitor->trigger();
    EXPECT_EQ(settings().value("devices/playback").toString(), "othersink");
    EXPECT_EQ(settings().value("devices/recording").toString(), "othersink.monitor");
    form->Analyzer->setGenSinus_Time(100000);
    form->Analyzer->setGenSinus_Start(true);
    EXPECT_TRUE(waitUntil([&] { return level > 50; }, 4000)) << "level " << level;
    form->Analyzer->setGenSinus_Start(false);

    // At the next start the remembered devices are taken and shown as chosen.
    form.reset();
    level = -1;
    open();
    menu.reset(form->Devices_->build());
    EXPECT_TRUE(action(*menu, 1, "OtherSink")->isChecked());
    EXPECT_FALSE(action(*menu, 1, "По умолчанию")->isChecked());
    form->Analyzer->setGenSinus_Start(true);
    EXPECT_TRUE(waitUntil([&] { return level > 50; }, 4000)) << "level " << level;

    action(*menu, 1, "По умолчанию")->trigger();
    EXPECT_FALSE(settings().contains("devices/playback"));
}

TEST_F(DeviceMenuTest, RememberedDevicesThatAreGoneFallBackToTheDefaultsAndSaySo)
{
    settings().setValue("devices/recording", "NoSuchMic");
    settings().setValue("devices/playback", "NoSuchSink");
    open();
    QStringList shown;
    waitUntil(
        [&] {
            if (!shown.contains(form->Failures().shown()))
                shown << form->Failures().shown();
            return shown.size() >= 3;
        },
        2000);
    EXPECT_EQ(shown.filter("NoSuchMic").size(), 1) << shown.join(" | ").toStdString();
    EXPECT_EQ(shown.filter("NoSuchSink").size(), 1) << shown.join(" | ").toStdString();
    EXPECT_TRUE(form->Analyzer->captureOpen());
    EXPECT_TRUE(waitUntil([&] { return level >= 0; }, 3000)) << "the default device delivers";
}

// The chosen playback device unplugged while the test tone plays: the sound server would move
// the tone to the default sink, which is the one being analysed. The tone stops instead, the
// loss is said, and the choice stays remembered and is shown as missing, as the settings hold it.
TEST_F(DeviceMenuTest, RemovedPlaybackDeviceStopsTheToneAndStaysChosen)
{
    SecondSink other;
    ASSERT_TRUE(other.ok());
    open();
    std::unique_ptr<QMenu> menu(form->Devices_->build());
    action(*menu, 1, "OtherSink")->trigger();
    form->Analyzer->setGenSinus_Time(100000);
    form->Analyzer->setGenSinus_Start(true);
    waitUntil([] { return false; }, 500);
    ASSERT_LT(level, 20) << "the tone on the other sink is not heard by the analyser";

    other.unload();
    QStringList shown;
    EXPECT_TRUE(waitUntil(
        [&] {
            if (!form->Failures().shown().isEmpty() && !shown.contains(form->Failures().shown()))
                shown << form->Failures().shown();
            return !shown.filter("othersink").isEmpty();
        },
        3000))
        << shown.join(" | ").toStdString();
    int loudest = 0;
    waitUntil(
        [&] {
            loudest = std::max(loudest, level);
            return false;
        },
        2 * TDTMF::ReconnectIntervalMs + 500);
    EXPECT_LT(loudest, 20) << "the tone went to the device being analysed";

    EXPECT_EQ(settings().value("devices/playback").toString(), "othersink");
    menu.reset(form->Devices_->build());
    QAction* gone = action(*menu, 1, "othersink (нет устройства)");
    ASSERT_NE(gone, nullptr);
    EXPECT_TRUE(gone->isChecked());
    EXPECT_FALSE(action(*menu, 1, "По умолчанию")->isChecked());
}
