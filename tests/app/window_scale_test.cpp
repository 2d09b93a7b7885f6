// The window at the edges of real use: an hour of loaded sound drawn by reference, zoomed views
// that change mode, and a memo that always shows its newest line.
#include "window_fixture.h"

#include "GraphicsM.h"
#include "event_loop.h"
#include "wav_builder.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdio>

using namespace window_test;

namespace {

// A 770 + 1336 Hz key whose level rises over the file.
QString WriteKeyWav(const QTemporaryDir& dir, int seconds)
{
    const QString path = dir.filePath(QStringLiteral("long.wav"));
    const double samples = seconds * 44100.0;
    test_wav::WriteLongWav(QFile::encodeName(path).toStdString(), seconds, [&](std::uint32_t i) {
        const double t = i / 44100.0;
        const double level = 3000 + 20000 * std::floor(i / 44100.0) * 44100.0 / samples;
        return level * (std::sin(2 * M_PI * 770 * t) + std::sin(2 * M_PI * 1336 * t)) / 2;
    });
    return path;
}

} // namespace

TEST_F(WindowTest, ALongLoadedFileIsFedToTheCurveOncePerChange)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int seconds = 180;
    form->dialogAnswer = WriteKeyWav(dir, seconds);
    form->rb2->setChecked(true);
    form->CheckBox2->click();
    ASSERT_TRUE(waitUntil([&] { return !form->Analyzer->loading(); }, 60000));

    TCurve* osc = form->Graph->Curves()->Items(1);
    form->Analyzer->FrameTimerTick();
    const std::size_t n = std::size_t(seconds) * 44100;
    ASSERT_EQ(std::size_t(osc->Count()), n);
    // By reference: the curve shows the component's own samples, with the envelope made by the
    // loader, and the X range reaches the last sample.
    EXPECT_EQ(osc->Series().Y, form->Analyzer->analysis().Last.frame->Y.data());
    EXPECT_EQ(osc->Data().Envelope, &form->Analyzer->analysis().Last.frame->Envelope);
    EXPECT_EQ(form->Graph->MaxXValue(), double(n - 1));
    EXPECT_LE(form->Graph->MaxYValue(), 128);

    // Ticks without new data change nothing.
    const std::uint64_t fed = osc->Revision();
    for (int i = 0; i < 10; ++i)
        form->Analyzer->FrameTimerTick();
    EXPECT_EQ(osc->Revision(), fed);

    // The spectrum shows its own range, not the waveform's, and back again.
    form->rb1->setChecked(true);
    form->Analyzer->FrameTimerTick();
    TCurve* spectrum = form->Graph->Curves()->Items(0);
    EXPECT_EQ(osc->Count(), 0);
    ASSERT_EQ(spectrum->Count(), 1024);
    EXPECT_DOUBLE_EQ(form->Graph->MaxXValue(), spectrum->XAt(1023));
    form->rb2->setChecked(true);
    form->Analyzer->FrameTimerTick();
    EXPECT_EQ(std::size_t(osc->Count()), n);
    EXPECT_EQ(form->Graph->MaxXValue(), double(n - 1));

    // Live analysis back on: the window returns to live blocks and lets the file go.
    form->CheckBox2->click();
    input->feed(TwoToneBlock(770, 1336));
    form->Analyzer->FrameTimerTick();
    EXPECT_EQ(osc->Count(), 2048);
    EXPECT_LT(form->Analyzer->analysis().Last.frame->Y.capacity(), 4096u);
}

TEST_F(WindowTest, ZoomedViewsKeepAxesAndCurvesTogetherAcrossModes)
{
    form->resize(900, 500);
    // A zoomed, focused graph, with a live key 5 (770 + 1336 Hz) in it.
    TGraphM* g = form->Graph;
    const auto liveBlock = [&] {
        input->feed(TwoToneBlock(770, 1336));
        form->Analyzer->FrameTimerTick();
    };
    const auto spectrumMode = [&] {
        form->rb1->setChecked(true);
        liveBlock();
    };
    const auto oscMode = [&] {
        form->rb2->setChecked(true);
        liveBlock();
    };
    const auto zoom = [&](int scale) {
        g->setAnchor(QPoint(-1, 0));
        g->SetScale(scale);
    };
    const auto ctrlLeft = [&] { QTest::keyClick(g, Qt::Key_Left, Qt::ControlModifier); };
    const auto ctrlRight = [&] { QTest::keyClick(g, Qt::Key_Right, Qt::ControlModifier); };
    struct Case {
        const char* name;
        std::vector<std::function<void()>> steps;
    };
    const Case cases[] = {
        {"spectrum zoomed, to the oscillogram and back",
         {spectrumMode, [&] { zoom(200); }, oscMode, spectrumMode}},
        {"then panned left", {spectrumMode, [&] { zoom(200); }, oscMode, spectrumMode, ctrlLeft, ctrlLeft}},
        {"oscillogram zoomed, to the spectrum", {oscMode, [&] { zoom(400); }, spectrumMode, ctrlRight}},
        {"zoomed further in the spectrum",
         {spectrumMode, [&] { zoom(800); }, ctrlRight, oscMode, spectrumMode}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g->SetScale(100);
        for (const auto& step : c.steps)
            step();
        QImage img(g->size(), QImage::Format_RGB32);
        g->PaintTo(img);
        // The visible window lies inside the range and is as wide as the zoom says.
        EXPECT_GE(g->ViewMinX(), g->MinXValue());
        EXPECT_LE(g->ViewMaxX(), g->MaxXValue());
        EXPECT_NEAR(g->ViewMaxX() - g->ViewMinX(), (g->MaxXValue() - g->MinXValue()) / g->Zoom(), 1e-6);
        // The spectrum's strongest bin is drawn where the axis says its frequency is.
        TCurve* spectrum = g->Curves()->Items(0);
        ASSERT_GT(spectrum->Count(), 100);
        std::size_t peak = 0;
        for (std::size_t i = 1; i < std::size_t(spectrum->Count()); ++i)
            if (spectrum->YAt(i) > spectrum->YAt(peak))
                peak = i;
        const double f = spectrum->XAt(peak);
        if (f < g->ViewMinX() || f > g->ViewMaxX())
            continue; // scrolled away from it
        const int x = int(g->ViewMap().X.ToPixel(f));
        const int y = int(g->ViewMap().Y.ToPixel(spectrum->YAt(peak)));
        EXPECT_EQ(img.pixelColor(x, y), QColor(255, 0, 0))
            << "peak at " << f << " Hz, pixel " << x << "," << y;
    }
}

TEST_F(WindowTest, TheMemoShowsItsNewestLineAfterANoiseReport)
{
    // The first report after a fresh start is taller than the memo; the key lines after it
    // must still come into view.
    // A font at which the report is taller than the memo (a larger desktop font does that).
    QFont big = form->Memo1->font();
    big.setPixelSize(20);
    form->Memo1->setFont(big);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->rb3->setChecked(true);
    auto bits = std::make_shared<TBSeries>();
    bits->B.assign(50000, 1);
    emit form->Analyzer->GenRandom_NoiseSoundCard_Data(
        form->Analyzer, QStringLiteral("Cреднее арифметическое: -0.49"),
        QStringLiteral("Дисперсия смещ.: 0.25"), QStringLiteral("Дисперсия несм.: 0.25"),
        QStringLiteral("Коэффициент ассиметрии: 0.04"), QStringLiteral("Острота пика: -1.99"),
        QStringLiteral("Критерий сериальной корреляции: 0.50"),
        QStringLiteral("Распределение: ассимметричное"), bits);
    QCoreApplication::processEvents();
    form->rb1->setChecked(true);
    for (char key : std::string("1234567890"))
        emit form->Analyzer->Key(form->Analyzer, QString(QChar(key)), -10, -12, 697, 1209);
    QCoreApplication::processEvents();

    const QScrollBar* bar = form->Memo1->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    const QTextBlock last = form->Memo1->document()->lastBlock();
    EXPECT_TRUE(last.text().startsWith(QStringLiteral("0 | ")));
    const QPoint bottom(4, form->Memo1->viewport()->height() - 3);
    EXPECT_EQ(form->Memo1->cursorForPosition(bottom).block().blockNumber(), last.blockNumber());
}
