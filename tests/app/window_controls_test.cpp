// The handlers of the window's controls: each writes its component property, nothing else.
#include "window_fixture.h"

#include "destroy_watch.h"
#include "event_loop.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace window_test;

namespace {

// An 8-bit mono 44100 Hz WAV file of two tones.
void WriteTwoToneWav(const QString& path, double f1, double f2)
{
    const std::vector<std::uint8_t> samples = TwoToneBlock(f1, f2, 0.45, 8192);
    QByteArray b;
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    const auto u16 = [&](std::uint16_t v) {
        b.append(char(v & 0xFF));
        b.append(char(v >> 8));
    };
    b.append("RIFF");
    u32(std::uint32_t(36 + samples.size()));
    b.append("WAVEfmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(44100);
    u32(44100);
    u16(1);
    u16(8);
    b.append("data");
    u32(std::uint32_t(samples.size()));
    b.append(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
}

} // namespace

TEST_F(WindowTest, TrackBarAndSpinEditWriteThresholdAndNoiseBlockSize)
{
    for (int position : {0, 100, 37}) {
        form->tr->setValue(position);
        EXPECT_EQ(form->Analyzer->TriggerOff_Threshold_Sound(), position);
    }
    form->sp->setValue(1234);
    EXPECT_EQ(form->Analyzer->GenRandom_NoiseSoundCard_BufSize(), 1234);
}

TEST_F(WindowTest, PlainCheckBoxesWriteTheirPropertyBothWays)
{
    const struct {
        QCheckBox* box;
        bool (TDTMF::*property)() const;
    } rows[] = {
        {form->CheckBox3, &TDTMF::GenRandom_NoiseSoundCard_SaveToFile},
        {form->CheckBox4, &TDTMF::FFT_cut_minusamp},
        {form->CheckBox5, &TDTMF::TriggerOff_Record_Sound},
        {form->CheckBox6, &TDTMF::TriggerOff_Record_Sound_Recognize},
    };
    for (const auto& row : rows) {
        row.box->click();
        EXPECT_TRUE((form->Analyzer->*row.property)()) << row.box->text().toStdString();
        row.box->click();
        EXPECT_FALSE((form->Analyzer->*row.property)()) << row.box->text().toStdString();
    }
}

TEST_F(WindowTest, TestToneBoxStartsAndStops440HzAt16Bits)
{
    form->CheckBox1->click();
    EXPECT_EQ(form->Analyzer->GenSinus_BitsPerSample(), TDTMF::bits16);
    EXPECT_EQ(form->Analyzer->GenSinus_Freq(), 440);
    EXPECT_TRUE(form->Analyzer->GenSinus_Start());
    EXPECT_EQ(stream->starts, 1);
    EXPECT_EQ(stream->bitsPerSample, 16);

    form->CheckBox1->click();
    EXPECT_FALSE(form->Analyzer->GenSinus_Start());
    EXPECT_GE(stream->stops, 1);
}

TEST_F(WindowTest, EnterInTheKeyEditSendsItsTextOtherKeysOnlyEdit)
{
    QTest::keyClick(form->Edit1, Qt::Key_A);
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("1234567890a"));
    EXPECT_TRUE(form->Analyzer->DTMF_keys().isEmpty());

    QTest::keyClick(form->Edit1, Qt::Key_Return);
    EXPECT_EQ(form->Analyzer->DTMF_keys(), QStringLiteral("1234567890a"));
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("1234567890a")); // the edit keeps its text
    // The sender plays the first key at the next key tick.
    EXPECT_TRUE(waitUntil([&] { return !tone->plays.empty(); }, 2000));
}

TEST_F(WindowTest, LoadSignalCancelledStopsLiveAnalysisUncheckingResumesIt)
{
    form->CheckBox2->click(); // the dialog answers "cancel"
    EXPECT_EQ(form->dialogShown, 1);
    EXPECT_TRUE(form->CheckBox2->isChecked());
    EXPECT_FALSE(form->Analyzer->StartRealTime());
    // The box stays checked as it should; the status bar says how to get live sound back.
    EXPECT_TRUE(form->sb->currentMessage().contains(QStringLiteral("load signal")))
        << form->sb->currentMessage().toStdString();

    // Blocks still arrive but are not analysed.
    input->feed(TwoToneBlock(770, 1336));
    EXPECT_TRUE(MemoLines().isEmpty());

    form->CheckBox2->click();
    EXPECT_EQ(form->dialogShown, 1); // no dialog when unchecking
    EXPECT_TRUE(form->Analyzer->StartRealTime());
    EXPECT_EQ(input->openCount, 1); // the device was never reopened
    EXPECT_TRUE(input->isOpen());
    input->feed(TwoToneBlock(770, 1336));
    EXPECT_EQ(MemoLines().size(), 1);
}

TEST_F(WindowTest, LoadSignalReadsTheChosenFileWhileTheWindowGoesOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("key9.wav"));
    WriteTwoToneWav(path, 852, 1477); // key 9
    form->dialogAnswer = path;

    form->CheckBox2->click();
    // The click returns before the file is in: it is read on a worker thread.
    EXPECT_TRUE(form->Analyzer->loading());
    EXPECT_EQ(form->Analyzer->LoadWavMp3Sharc_path(), path);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    ASSERT_TRUE(waitUntil([&] { return !form->Analyzer->loading(); }, 10000));
    EXPECT_EQ(form->Analyzer->LoadWavMp3Sharc_path(), QString());
    EXPECT_EQ(form->Label2->text(), QStringLiteral("Status: 9"));
    ASSERT_EQ(MemoLines().size(), 1);
    EXPECT_TRUE(MemoLines().front().startsWith(QStringLiteral("9 | A1= ")));
    EXPECT_TRUE(form->sb->currentMessage().isEmpty());
}

TEST_F(WindowTest, LoadSignalOfAnUnreadableFileSaysSo)
{
    form->dialogAnswer = QDir::temp().filePath(QStringLiteral("no-such-dtmfscope-file.wav"));
    form->CheckBox2->click();

    EXPECT_TRUE(waitUntil(
        [&] { return form->sb->currentMessage().contains(QStringLiteral("no-such-dtmfscope-file.wav")); },
        5000))
        << form->sb->currentMessage().toStdString();
}

// Repeats are kept quiet for floods from a device, not for a new load: every failed load of the
// user is said, also the same failure a moment after the last one was shown.
TEST_F(WindowTest, EveryFailedLoadIsSaidAlsoWithinTheQuietTime)
{
    FakeDevices fakes;
    form = std::make_unique<TestForm>(std::move(fakes.devices), FailureNotice::Timing{150, 60000, 3});
    form->dialogAnswer = QDir::temp().filePath(QStringLiteral("no-such-dtmfscope-file.wav"));
    const auto said = [&] { return form->sb->currentMessage().contains(QStringLiteral("no-such-dtmfscope-file")); };
    for (int load = 1; load <= 2; ++load) {
        SCOPED_TRACE(testing::Message() << "load " << load);
        if (form->CheckBox2->isChecked())
            form->CheckBox2->click(); // back to live
        form->CheckBox2->click();
        EXPECT_TRUE(waitUntil(said, 5000)) << form->sb->currentMessage().toStdString();
        EXPECT_TRUE(waitUntil([&] { return form->sb->currentMessage().isEmpty(); }, 2000));
    }
    // A failure of the device that repeats stays quiet meanwhile.
    emit form->Analyzer->Failure(form->Analyzer, QStringLiteral("device says A"));
    EXPECT_TRUE(waitUntil([&] { return form->sb->currentMessage().isEmpty(); }, 2000));
    emit form->Analyzer->Failure(form->Analyzer, QStringLiteral("device says A"));
    EXPECT_TRUE(form->sb->currentMessage().isEmpty());
}

// The dialog offers every kind of file that loads, and shows each type's text as it is written
// (the dialog itself would make one blank of the two in the dump type's).
TEST_F(WindowTest, OpenDialogOffersEveryLoadableTypeWithItsTextAsWritten)
{
    const QStringList expected = {
        QStringLiteral("Аудиоданные WAV/MP3 (*.wav *.mp3)"),
        QStringLiteral("Аудиоданные FLAC/OGG (*.flac *.ogg *.oga)"),
        QStringLiteral("Файл данных  SHARC (*.dmp *.dat)"),
        QStringLiteral("Все файлы (*)"),
    };
    EXPECT_EQ(form->od->nameFilters().size(), expected.size());
    const auto* types = form->od->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    QStringList shown;
    for (int i = 0; i < types->count(); ++i)
        shown << types->itemText(i);
    EXPECT_EQ(shown, expected);

    // Each type still selects its own files.
    form->od->selectNameFilter(form->od->nameFilters().at(1));
    EXPECT_EQ(form->od->selectedNameFilter(), expected.at(1));
}

// The window's X window destroyed by another program (no close request from the window manager):
// the window closes as by its close button, so the component stops and the program can end.
// Another window's end changes nothing.
TEST_F(WindowTest, WindowDestroyedFromOutsideClosesAsByItsCloseButton)
{
    form->show();
    const auto destroyed = [](WId window) {
        DestroyWatch::XDestroyNotify e{};
        e.responseType = DestroyWatch::XDestroyNotifyType;
        e.event = quint32(window);
        e.window = quint32(window);
        qintptr result = 0;
        QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &e, &result);
    };
    destroyed(form->winId() + 1);
    QCoreApplication::processEvents();
    EXPECT_NE(form->Analyzer, nullptr);
    EXPECT_TRUE(form->isVisible());

    destroyed(form->winId());
    EXPECT_TRUE(waitUntil([&] { return form->Analyzer == nullptr; }, 2000));
    EXPECT_FALSE(form->isVisible());
}
