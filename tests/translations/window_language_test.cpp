// The window in its language: with the translators the program installs, the program's own
// messages reach the status bar in Russian, and Qt's file dialog speaks Russian where Debian's
// Qt translations are installed.
#include "../app/window_fixture.h"

#include "event_loop.h"
#include "file_reasons.h"
#include "window_language.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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

// The file readers give their reasons in English (they know no Qt); in the window's messages
// they are Russian, numbers and system texts kept.
TEST_F(WindowLanguage, ReasonsOfTheFileReadersAreRussian)
{
    const struct {
        const char* reason;
        const char* said;
    } cases[] = {
        {"the file is too short for a WAV header", "файл слишком короток для заголовка WAV"},
        {"the file is 100 bytes long, but its RIFF header announces 208",
         "длина файла 100 байт, а его заголовок RIFF объявляет 208"},
        {"the data chunk is cut short: it declares 4000 bytes, the file holds 12",
         "блок данных оборван: он объявляет 4000 байт, в файле их 12"},
        {"the sample format 0x0055 is not supported (only PCM and floating point samples are read)",
         "формат отсчётов 0x0055 не поддерживается (читаются только PCM и отсчёты с плавающей точкой)"},
        {"cannot open the file: not a regular file", "не удаётся открыть файл: это не обычный файл"},
        {"cannot open the file: No such file or directory", "не удаётся открыть файл: No such file or directory"},
        {"a reason nobody knows yet", "a reason nobody knows yet"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileReasonText(c.reason), QString::fromUtf8(c.said)) << c.reason;

    // In the status bar, after a load.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("short.wav"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF");
    f.close();
    FakeDevices fakes;
    TestForm form(std::move(fakes.devices), FastFailures);
    form.dialogAnswer = path;
    form.CheckBox2->click();
    const QString expected = QStringLiteral("Не удаётся загрузить short.wav: файл слишком короток для заголовка WAV");
    EXPECT_TRUE(waitUntil([&] { return form.sb->currentMessage() == expected; }, 5000))
        << form.sb->currentMessage().toStdString();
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
