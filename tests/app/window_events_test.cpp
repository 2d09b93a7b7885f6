// Presentation of the analyzer's events: texts, the level bar, the memo, the graph's curves by
// display mode, failures in the status bar, and one block from the device to the screen.
#include "window_fixture.h"

#include "GraphicsM.h"
#include "event_loop.h"
#include "event_texts.h"
#include "process_memory.h"
#include "shape.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QRadioButton>

#include <algorithm>
#include <iostream>

using namespace window_test;

namespace {

// A spectrum snapshot as the component hands it out, with a version of its own.
TXYSnapshot Spectrum(std::size_t bins, std::uint64_t version = 1)
{
    auto s = std::make_shared<TXYSeries>();
    for (std::size_t i = 0; i < bins; ++i) {
        s->X.push_back(double(i) * 21.5);
        s->Y.push_back(-60.0 + double(i % 7));
    }
    s->Version = version;
    return s;
}

TYSnapshot Samples(std::size_t n, std::uint64_t version = 1)
{
    auto s = std::make_shared<TYSeries>();
    for (std::size_t i = 0; i < n; ++i)
        s->Y.push_back(double(int(i % 256) - 128));
    s->Version = version;
    return s;
}

} // namespace

TEST_F(WindowTest, GetToneWritesLevelLabelBarAndStatusPanels)
{
    emit form->Analyzer->GetTone(form->Analyzer, 37, -52.314, -12.5, 440);
    EXPECT_EQ(form->level->text(), QStringLiteral("37 %"));
    EXPECT_EQ(form->PanelText(0), QStringLiteral("Амплитуда сигнала 37 %, уровень шума -52.31 dB"));
    EXPECT_EQ(form->PanelText(2), QStringLiteral("Основной тон: -12.5 dB [440 Hz]"));
    EXPECT_EQ(form->ind2->width(), 137 * 37 / 100);

    // The frequency is rounded half away from zero; the bar is empty at 0 and full at 100.
    emit form->Analyzer->GetTone(form->Analyzer, 0, 0.0, -3.04, 1336.5);
    EXPECT_EQ(form->level->text(), QStringLiteral("0 %"));
    EXPECT_EQ(form->PanelText(2), QStringLiteral("Основной тон: -3.0 dB [1337 Hz]"));
    EXPECT_EQ(form->ind2->width(), 0);
    emit form->Analyzer->GetTone(form->Analyzer, 100, 0.0, 0.0, 0.0);
    EXPECT_EQ(form->ind2->width(), 137);
    // The width is the plain formula: the component never reports more than 100.
    emit form->Analyzer->GetTone(form->Analyzer, 150, 0.0, 0.0, 0.0);
    EXPECT_EQ(form->ind2->width(), 205);
}

TEST_F(WindowTest, KeySetsCaptionStatusAndAddsOneMemoLinePerReport)
{
    emit form->Analyzer->Key(form->Analyzer, QStringLiteral("5"), -10.25, -12.0, 770, 1336);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Тестовый спектроанализатор. Декодер-кодер DTMF (5)"));
    EXPECT_EQ(form->Label2->text(), QStringLiteral("Status: 5"));
    EXPECT_EQ(MemoLines(), QStringList{QStringLiteral("5 | A1= -10.25 [770 Hz] A2= -12.00 [1336 Hz]")});

    for (int i = 1; i < 20; ++i)
        emit form->Analyzer->Key(form->Analyzer, QStringLiteral("#"), -1, -2, 941, 1477);
    EXPECT_EQ(MemoLines().size(), 20);
    EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral("(#)")));
}

TEST_F(WindowTest, MemoKeepsOnlyItsLastLinesWhileAKeySounds)
{
    const int reports = TForm1::MemoLineLimit + 234;
    for (int i = 0; i < reports; ++i)
        emit form->Analyzer->Key(form->Analyzer, QStringLiteral("1"), double(i), 0, 697, 1209);
    const QStringList lines = MemoLines();
    ASSERT_EQ(lines.size(), TForm1::MemoLineLimit);
    EXPECT_EQ(lines.front(), EventTexts::KeyLine(QStringLiteral("1"), 234, 697, 0, 1209));
    EXPECT_EQ(lines.back(), EventTexts::KeyLine(QStringLiteral("1"), reports - 1, 697, 0, 1209));
}

TEST_F(WindowTest, TriggerReportsSetPanelAndRedrawTheBoxAtOnce)
{
    emit form->Analyzer->TriggerOff(form->Analyzer, true);
    EXPECT_EQ(form->PanelText(1), QStringLiteral(" Триггер сигнала"));
    EXPECT_TRUE(form->TriggerIndicator);
    EXPECT_EQ(form->TriggerBox->BrushColor(), QColor(0, 255, 0));

    emit form->Analyzer->TriggerOff(form->Analyzer, false);
    EXPECT_EQ(form->PanelText(1), QStringLiteral(" Триггер отключен"));
    EXPECT_FALSE(form->TriggerIndicator);
    EXPECT_EQ(form->TriggerBox->BrushColor(), QColor(255, 0, 0));
}

TEST_F(WindowTest, RecordSoundShowsItsStatusOnly)
{
    for (const QString& status : {QStringLiteral("Start record"), QStringLiteral("Stop record")}) {
        emit form->Analyzer->RecordSound(form->Analyzer, 123, status);
        EXPECT_EQ(form->PanelText(3), status);
        // Never cut: the panel is as wide as its longest text.
        const QLabel* panel = form->sbPanels[3];
        EXPECT_LE(panel->fontMetrics().horizontalAdvance(status), panel->contentsRect().width())
            << status.toStdString();
    }
}

TEST_F(WindowTest, AFinishedRecordingSaysWhereItWent)
{
    emit form->Analyzer->RecordingFinished(form->Analyzer,
                                           QStringLiteral("/home/user/14.12.2026_13-45-07.wav"));
    EXPECT_EQ(form->sb->currentMessage(),
              QStringLiteral("Запись сохранена: /home/user/14.12.2026_13-45-07.wav"));
    EXPECT_EQ(form->sb->palette().color(QPalette::WindowText), form->palette().color(QPalette::WindowText))
        << "a notice, not a failure";
}

TEST_F(WindowTest, RecognitionResultReplacesTheMemo)
{
    emit form->Analyzer->Key(form->Analyzer, QStringLiteral("5"), 0, 0, 770, 1336);
    emit form->Analyzer->TriggerOffGSA(form->Analyzer, QStringLiteral("{\"utterance\":\"привет\"}\r\n"),
                                       QStringLiteral("Распознано..."), QStringLiteral("привет"), 87);
    EXPECT_EQ(MemoLines(), (QStringList{QStringLiteral("{\"utterance\":\"привет\"}"), QString(),
                                        QStringLiteral("Распознано..."), QStringLiteral("Текст: привет"),
                                        QStringLiteral("Достоверность: 87%")}));

    emit form->Analyzer->TriggerOffGSA(form->Analyzer, QStringLiteral("{}"),
                                       QStringLiteral("Не распознано..."), QString(), 0);
    EXPECT_EQ(MemoLines().back(), QStringLiteral("Достоверность: 0%"));

    // A failed request: an empty reply still takes the first line, also in an empty memo.
    for (bool emptyFirst : {false, true}) {
        if (emptyFirst)
            form->Memo1->clear();
        emit form->Analyzer->TriggerOffGSA(form->Analyzer, QString(), QStringLiteral("Не распознано..."),
                                           QString(), 0);
        EXPECT_EQ(form->Memo1->document()->blockCount(), 4);
        EXPECT_EQ(MemoLines(), (QStringList{QString(), QStringLiteral("Не распознано..."),
                                            QStringLiteral("Текст: "), QStringLiteral("Достоверность: 0%")}));
    }
}

// A hostile reply (a megabyte in one line, hundreds of thousands of lines, a gzip bomb of line
// breaks) would keep the window busy for minutes laying it out: the memo shows its start and
// says how much was left out, and the recognised lines follow as always.
TEST_F(WindowTest, AHugeRecognitionReplyShowsOnlyItsStart)
{
    struct Case {
        const char* name;
        QString reply; // as the component hands it on: lines rejoined by CR LF
    };
    const Case cases[] = {
        {"1 MB in one line", QString(1040000, QLatin1Char('x')) + "\r\n"},
        {"260,000 short lines", QString("x\r\n").repeated(260000)},
        {"a million line breaks", QString("\r\n").repeated(1000000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Memory::resetPeak();
        const long before = Memory::residentKb();
        QElapsedTimer took;
        took.start();
        emit form->Analyzer->TriggerOffGSA(form->Analyzer, c.reply, QStringLiteral("Не распознано..."),
                                           QString(), 0);
        const QStringList lines = MemoLines();
        const long grownKb = Memory::peakKb() - before;
        std::cout << "[ figures  ] " << c.name << ": the handler took " << took.elapsed() << " ms, "
                  << grownKb << " kB more memory at its peak\n";
        // The reply itself is 2 to 4 MB as text; laid out it took hundreds.
        EXPECT_LT(grownKb, 32 * 1024);
        EXPECT_LE(lines.size(), 10 + 1 + 4); // shown lines, the note, as for a short reply
        EXPECT_LE(form->Memo1->toPlainText().size(), 4096 + 200);
        ASSERT_GE(lines.size(), 5);
        EXPECT_TRUE(lines[lines.size() - 5].contains(QStringLiteral("ответ обрезан")))
            << lines[lines.size() - 5].toStdString();
        EXPECT_EQ(lines.mid(lines.size() - 4), (QStringList{QString(), QStringLiteral("Не распознано..."),
                                                            QStringLiteral("Текст: "),
                                                            QStringLiteral("Достоверность: 0%")}));
    }
}

TEST_F(WindowTest, NoiseReportFillsTheMemoOnlyInGeneratorMode)
{
    auto bits = std::make_shared<TBSeries>();
    bits->B = {0, 1, 1};
    const auto report = [&] {
        emit form->Analyzer->GenRandom_NoiseSoundCard_Data(
            form->Analyzer, QStringLiteral("sa"), QStringLiteral("d1"), QStringLiteral("d2"),
            QStringLiteral("k"), QStringLiteral("p"), QStringLiteral("c"), QStringLiteral("r"), bits);
    };
    emit form->Analyzer->Key(form->Analyzer, QStringLiteral("5"), 0, 0, 770, 1336);
    report();
    EXPECT_EQ(MemoLines().size(), 1); // spectrum mode: the key line stays

    form->rb3->setChecked(true);
    report();
    // The "c" before "аудиокарты" is the Latin letter.
    EXPECT_EQ(MemoLines(), (QStringList{"sa", "d1", "d2", "k", "p", "c", "r",
                                        QStringLiteral("Количество отсчетов ") + QLatin1Char('c') +
                                            QStringLiteral(" аудиокарты: 3")}));
}

TEST_F(WindowTest, SpectrumModeDrawsCurvesZeroAndTwoAndIgnoresTheOscillogram)
{
    TGraphM* g = form->Graph;
    const TXYSnapshot s = Spectrum(64);
    emit form->Analyzer->Spektra(form->Analyzer, s, -70.5);
    EXPECT_EQ(XsOf(g->Curves()->Items(0)), s->X);
    EXPECT_EQ(YsOf(g->Curves()->Items(0)), s->Y);
    EXPECT_EQ(g->Curves()->Items(0)->ColorGraph(), QColor(255, 0, 0));
    EXPECT_EQ(XsOf(g->Curves()->Items(2)), s->X);
    EXPECT_EQ(YsOf(g->Curves()->Items(2)), std::vector<double>(64, -70.5));
    EXPECT_EQ(g->Curves()->Items(2)->ColorGraph(), QColor(0, 255, 0));
    EXPECT_EQ(g->MinYValue(), -120);

    form->CheckBox4->setChecked(true);
    emit form->Analyzer->Spektra(form->Analyzer, s, -70.5);
    EXPECT_EQ(g->MinYValue(), -1);

    emit form->Analyzer->DataOsc(form->Analyzer, Samples(100));
    EXPECT_EQ(g->Curves()->Items(0)->Count(), 64);
    EXPECT_EQ(g->Curves()->Items(1)->Count(), 0);
}

TEST_F(WindowTest, SwitchingModesSwapsTheCurvesAtTheNextEventOfTheNewMode)
{
    TGraphM* g = form->Graph;
    emit form->Analyzer->Spektra(form->Analyzer, Spectrum(64), -70);

    form->rb2->setChecked(true);
    EXPECT_EQ(g->Curves()->Items(0)->Count(), 64); // nothing changes at once
    emit form->Analyzer->Spektra(form->Analyzer, Spectrum(10, 2), -70);
    EXPECT_EQ(g->Curves()->Items(0)->Count(), 64); // spectrum events are ignored now
    emit form->Analyzer->DataOsc(form->Analyzer, Samples(300));
    EXPECT_EQ(g->Curves()->Items(0)->Count(), 0);
    EXPECT_EQ(g->Curves()->Items(2)->Count(), 0);
    ASSERT_EQ(g->Curves()->Items(1)->Count(), 300);
    EXPECT_EQ(g->Curves()->Items(1)->XAt(299), 299.0);
    EXPECT_EQ(g->Curves()->Items(1)->YAt(299), Samples(300)->Y[299]);
    EXPECT_EQ(g->Curves()->Items(1)->ColorGraph(), QColor(0, 0, 255));
    EXPECT_EQ(g->MaxXValue(), double(form->Analyzer->FFT_point()));

    form->rb3->setChecked(true); // the generator mode shows the oscillogram too
    emit form->Analyzer->DataOsc(form->Analyzer, Samples(20, 2));
    EXPECT_EQ(g->Curves()->Items(1)->Count(), 20);

    form->rb1->setChecked(true);
    emit form->Analyzer->Spektra(form->Analyzer, Spectrum(8, 3), -70);
    EXPECT_EQ(g->Curves()->Items(1)->Count(), 0);
    EXPECT_EQ(g->Curves()->Items(0)->Count(), 8);
}

TEST_F(WindowTest, FailuresStayInTheStatusBarForAWhileWithoutRepeatsOrBeingOverwritten)
{
    emit form->Analyzer->Failure(form->Analyzer, QStringLiteral("A"));
    emit form->Analyzer->GetTone(form->Analyzer, 50, -40, -10, 440);
    EXPECT_EQ(form->sb->currentMessage(), QStringLiteral("A"));
    EXPECT_EQ(form->PanelText(0), QStringLiteral("Амплитуда сигнала 50 %, уровень шума -40.00 dB"));

    emit form->Analyzer->Failure(form->Analyzer, QStringLiteral("A")); // shown already
    emit form->Analyzer->Failure(form->Analyzer, QStringLiteral("B"));
    emit form->Analyzer->Failure(form->Analyzer, QStringLiteral("B")); // waiting already
    EXPECT_EQ(form->Failures().pending(), 1);

    EXPECT_TRUE(waitUntil([&] { return form->sb->currentMessage() == QStringLiteral("B"); }, 2000));
    EXPECT_TRUE(waitUntil([&] { return form->sb->currentMessage().isEmpty(); }, 2000));

    // Within the quiet time the same failure does not take the panels away again.
    emit form->Analyzer->Failure(form->Analyzer, QStringLiteral("B"));
    EXPECT_TRUE(form->sb->currentMessage().isEmpty());
    emit form->Analyzer->Failure(form->Analyzer, QStringLiteral("C"));
    EXPECT_EQ(form->sb->currentMessage(), QStringLiteral("C"));
}

TEST_F(WindowTest, FailureQueueKeepsTheNewest)
{
    for (const char* m : {"1", "2", "3", "4", "5"})
        form->Failures().report(QString::fromLatin1(m));
    EXPECT_EQ(form->Failures().shown(), QStringLiteral("1"));
    EXPECT_EQ(form->Failures().pending(), FastFailures.maxPending);
    EXPECT_TRUE(waitUntil([&] { return form->Failures().shown() == QStringLiteral("3"); }, 2000));
}

TEST_F(WindowTest, ACapturedKeyBlockReachesCaptionStatusMemoAndThenTheSpectrumCurve)
{
    input->feed(TwoToneBlock(770, 1336)); // key 5, one whole capture block

    EXPECT_EQ(form->windowTitle(), QStringLiteral("Тестовый спектроанализатор. Декодер-кодер DTMF (5)"));
    EXPECT_EQ(form->Label2->text(), QStringLiteral("Status: 5"));
    ASSERT_EQ(MemoLines().size(), 1);
    const QString line = MemoLines().front();
    EXPECT_TRUE(line.startsWith(QStringLiteral("5 | A1= "))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(" Hz] A2= "))) << line.toStdString();
    EXPECT_NE(form->level->text(), QStringLiteral("0%"));
    EXPECT_TRUE(form->PanelText(0).startsWith(QStringLiteral("Амплитуда сигнала ")));

    TCurve* spectrum = form->Graph->Curves()->Items(0);
    EXPECT_EQ(spectrum->Count(), 0); // curves wait for the frame timer
    form->Analyzer->FrameTimerTick();
    ASSERT_GT(spectrum->Count(), 100);
    EXPECT_EQ(spectrum->ColorGraph(), QColor(255, 0, 0));
    EXPECT_EQ(form->Graph->Curves()->Items(2)->Count(), spectrum->Count());

    // The strongest bin lies at one of the two tones.
    const std::vector<double> y = YsOf(spectrum);
    const std::size_t peak = std::size_t(std::max_element(y.begin(), y.end()) - y.begin());
    const double f = spectrum->XAt(peak);
    EXPECT_TRUE(std::abs(f - 770) < 30 || std::abs(f - 1336) < 30) << f;
}

// Noise blocks of a few samples report thousands of times a second: the memo shows the first at
// once and then the newest a few times a second, never each one.
TEST_F(WindowTest, FastNoiseReportsShowTheNewestAFewTimesASecond)
{
    form->rb3->setChecked(true);
    QStringList firstLines;
    QObject::connect(form->Memo1, &QPlainTextEdit::textChanged, [&] {
        const QString first = form->Memo1->document()->firstBlock().text();
        if (!first.isEmpty() && (firstLines.isEmpty() || firstLines.back() != first))
            firstLines << first;
    });
    auto bits = std::make_shared<TBSeries>();
    bits->B = {1};
    const int reports = 2000;
    for (int i = 0; i < reports; ++i)
        emit form->Analyzer->GenRandom_NoiseSoundCard_Data(form->Analyzer, QStringLiteral("sa %1").arg(i),
                                                            "d1", "d2", "k", "p", "c", "r", bits);
    EXPECT_EQ(firstLines, QStringList{"sa 0"});
    const QString last = QStringLiteral("sa %1").arg(reports - 1);
    EXPECT_TRUE(waitUntil([&] { return !firstLines.isEmpty() && firstLines.back() == last; }, 2000));
    EXPECT_EQ(firstLines, (QStringList{"sa 0", last}));
    EXPECT_EQ(MemoLines().size(), 8);
}

// While no sound comes from the recording device the level's panel says so, also after the
// failure's message has gone, until sound comes again; the failures said about the loss are then
// out of date and go.
TEST_F(WindowTest, WithoutSoundThePanelSaysSoUntilSoundComesAgain)
{
    FakeDevices fakes;
    form = std::make_unique<TestForm>(std::move(fakes.devices), FailureNotice::Timing{60000, 600, 3});
    TDTMF* a = form->Analyzer;
    emit a->Failure(a, QStringLiteral("device gone"));
    emit a->Failure(a, QStringLiteral("another word on it"));
    emit a->Hearing(a, false);
    emit a->GetTone(a, 0, -90, 0, 0); // the level drops to 0 with the loss
    const QString noSound = QStringLiteral("Нет звука: устройство записи недоступно");
    EXPECT_EQ(form->PanelText(0), noSound);
    EXPECT_EQ(form->level->text(), QStringLiteral("0 %"));
    EXPECT_EQ(form->sb->currentMessage(), QStringLiteral("device gone"));

    // A loaded file's level is shown all the same.
    a->setStartRealTime(false);
    emit a->GetTone(a, 40, -60, -10, 440);
    EXPECT_TRUE(form->PanelText(0).startsWith(QStringLiteral("Амплитуда сигнала 40 %")));
    emit a->Hearing(a, false);
    a->setStartRealTime(true);
    EXPECT_EQ(form->PanelText(0), noSound);

    emit a->Notice(a, QStringLiteral("device back"));
    emit a->Hearing(a, true);
    EXPECT_EQ(form->sb->currentMessage(), QStringLiteral("device back")) << "failures about the loss go";
    EXPECT_EQ(form->Failures().pending(), 0);
    emit a->GetTone(a, 50, -40, -10, 440);
    EXPECT_EQ(form->PanelText(0), QStringLiteral("Амплитуда сигнала 50 %, уровень шума -40.00 dB"));
}

// A message wider than the status bar ends in "..." instead of being cut at the window's
// edge; the whole of it is the bar's tool tip (and goes to the log).
TEST_F(WindowTest, LongMessagesAreElidedWithTheWholeTextAtHand)
{
    const QString longText = QStringLiteral("Устройство записи остановилось: ") + QString(300, QLatin1Char('x')) +
                             QStringLiteral(" конец");
    form->Failures().report(longText);
    EXPECT_EQ(form->Failures().shown(), longText);
    const QString shown = form->sb->currentMessage();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("..."))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Устройство записи остановилось: xxx")));
    EXPECT_LE(form->sb->fontMetrics().horizontalAdvance(shown), form->sb->width());
    EXPECT_EQ(form->sb->toolTip(), longText);

    form->Failures().report(QStringLiteral("short"));
    EXPECT_TRUE(waitUntil([&] { return form->sb->currentMessage() == QStringLiteral("short"); }, 2000));
    EXPECT_TRUE(form->sb->toolTip().isEmpty());
}
