// The window in its language: with the translators the program installs, the program's own
// messages reach the status bar in Russian, and Qt's file dialog speaks Russian where Debian's
// Qt translations are installed.
#include "../app/window_fixture.h"

#include "event_loop.h"
#include "window_language.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>

using namespace window_test;

namespace {

class WindowLanguage : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loaded = InstallWindowTranslations(*QCoreApplication::instance()); }
    void SetUp() override { ASSERT_TRUE(loaded.own); }
    static inline WindowTranslations loaded;
};

TEST_F(WindowLanguage, FailuresInTheStatusBarAreRussian)
{
    // At start, with no recording device at all.
    {
        FakeDevices fakes;
        fakes.devices.input.reset();
        TestForm form(std::move(fakes.devices), FastFailures);
        const QString expected = QStringLiteral("Нет устройства записи: анализ в реальном времени выключен.");
        EXPECT_TRUE(waitUntil([&] { return form.sb->currentMessage() == expected; }, 2000))
            << form.sb->currentMessage().toStdString();
    }
    // After an action of the user: "load signal" of a file that is not there.
    {
        FakeDevices fakes;
        TestForm form(std::move(fakes.devices), FastFailures);
        form.dialogAnswer = QDir::temp().filePath(QStringLiteral("no-such-dtmfscope-file.wav"));
        form.CheckBox2->click(); // the file is read on a worker thread: its failure comes later
        EXPECT_TRUE(waitUntil(
            [&] {
                return form.sb->currentMessage().startsWith(
                    QStringLiteral("Не удаётся загрузить no-such-dtmfscope-file.wav: "));
            },
            5000))
            << form.sb->currentMessage().toStdString();
    }
}

TEST_F(WindowLanguage, QtFileDialogIsRussianWhereQtTranslationsAreInstalled)
{
    if (!loaded.qt)
        GTEST_SKIP() << "Qt's Russian translations are not installed (qt6-translations-l10n)";
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    bool russian = false;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        russian = russian || label->text() == QStringLiteral("Перейти к:");
    EXPECT_TRUE(russian) << "no \"Look in:\" label in Russian";
}

} // namespace
