// The spectrogram mode of the window: live sound rolls into the picture, a loaded file is drawn
// whole from its own samples, the hint tells the level, exports write a picture and a table, and
// a cancelled export leaves no file. The other modes draw as before once it is left.
#include "window_fixture.h"

#include "GraphicsM.h"
#include "event_loop.h"
#include "spectrogram_view.h"
#include "wav_builder.h"

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace window_test;

namespace {
int StrongestBand(const RollingSpectrogram& r, long long c)
{
    const float* col = r.column(c);
    return int(std::max_element(col, col + r.bands().count()) - col);
}

// The level the hint tells at (t, hz), as a number.
double HintLevel(const SpectrogramView& v, double t, double hz)
{
    const QString text = v.Describe(t, hz);
    const qsizetype at = text.indexOf(QStringLiteral("уровень: "));
    if (at < 0)
        return NAN;
    const QString number = text.mid(at + 9).section(QLatin1Char(' '), 0, 0);
    return number == QStringLiteral("-∞") ? -INFINITY : number.toDouble();
}

bool HasLayer(const TGraphM* g, const GraphLayer* layer)
{
    const auto& all = g->Layers();
    return std::find(all.begin(), all.end(), layer) != all.end();
}
} // namespace

TEST_F(WindowTest, LiveSoundRollsIntoTheSpectrogramAndLeavingTheModeBringsTheSpectrumBack)
{
    form->show();
    SpectrogramView* view = form->Spectrogram;
    ASSERT_NE(view, nullptr);
    TGraphM* g = form->Graph;
    const std::size_t layersBefore = g->Layers().size();
    form->rb4->setChecked(true);
    EXPECT_TRUE(HasLayer(g, view->Image()));
    EXPECT_TRUE(HasLayer(g, view->Marks()));
    EXPECT_EQ(g->MinXValue(), -SpectrogramView::DefaultLiveSeconds);
    EXPECT_EQ(g->MaxXValue(), 0);

    // Key 5 (770 + 1336 Hz), twelve blocks.
    for (int i = 0; i < 12; ++i)
        input->feed(TwoToneBlock(770, 1336));
    ASSERT_TRUE(waitUntil([&] { return view->Live() && view->Live()->columnsMade() >= 11; }, 5000));
    const RollingSpectrogram& live = *view->Live();
    EXPECT_EQ(live.columnSamples(), form->Analyzer->FFT_point()) << "one column per block";
    const long long newest = live.columnsMade() - 1;
    const double strongest = live.bands().centreHz(StrongestBand(live, newest));
    EXPECT_LT(std::min(std::abs(strongest - 770), std::abs(strongest - 1336)), 44100.0 / 1024) << strongest;
    ASSERT_FALSE(view->Image()->Tiles().empty());
    // The newest column ends at 0 s; the tiles cover every column made.
    double covered = 0;
    for (const ImageTile& t : view->Image()->Tiles()) {
        EXPECT_LE(t.X1, 1e-9);
        covered += t.X1 - t.X0;
    }
    EXPECT_NEAR(covered, double(live.columnsMade()) * live.columnSeconds(), 1e-9);
    // The hint: both tones stand out; 5 kHz is near the floor of 8-bit sound widened.
    const double t = -live.columnSeconds() / 2;
    EXPECT_GT(HintLevel(*view, t, 1336), -20);
    EXPECT_LT(HintLevel(*view, t, 5000), HintLevel(*view, t, 1336) - 30);
    QImage img(g->size(), QImage::Format_RGB32);
    g->PaintTo(img); // lays the plot out over the new ranges
    const QString hint = g->HintText(QPoint(g->PlotLeft() + g->PlotWidth() - 2, g->height() / 2));
    EXPECT_TRUE(hint.contains(QStringLiteral("время, с"))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(QStringLiteral("частота, Гц"))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(QStringLiteral("уровень:"))) << hint.toStdString();

    // Keys set from outside, in seconds of captured sound, roll with the picture.
    const double now = view->LiveNow();
    view->SetKeyMarks({GraphMark{now - 0.2, now - 0.1, QStringLiteral("5")}});
    ASSERT_EQ(view->Marks()->Marks().size(), 1u);
    EXPECT_NEAR(view->Marks()->Marks()[0].Start, -0.2, 1e-9);
    // In a time base of its own (a receiver that started earlier), with its "now" given.
    view->SetKeyMarks({GraphMark{100.5, 100.7, QStringLiteral("9")}}, 101.0);
    ASSERT_EQ(view->Marks()->Marks().size(), 1u);
    EXPECT_NEAR(view->Marks()->Marks()[0].Start, -0.5, 1e-9);
    const long long made = view->Live()->columnsMade();
    input->feed(TwoToneBlock(770, 1336));
    ASSERT_TRUE(waitUntil([&] { return view->Live()->columnsMade() > made; }, 5000));
    EXPECT_NEAR(view->Marks()->Marks()[0].Start, -0.5 - 2048 / 44100.0, 1e-9) << "it rolls with the picture";

    // Back to the spectrum: the layers leave, the spectrum is drawn on its own axis again.
    form->rb1->setChecked(true);
    EXPECT_FALSE(HasLayer(g, view->Image()));
    EXPECT_EQ(g->Layers().size(), layersBefore);
    input->feed(TwoToneBlock(770, 1336));
    form->Analyzer->FrameTimerTick();
    EXPECT_EQ(g->XTitle(), QStringLiteral("частота, Гц"));
    EXPECT_GT(form->Graph->Curves()->Items(0)->Count(), 100);
    EXPECT_EQ(g->MinXValue(), 0);
}

class WindowFileSpectrogramTest : public WindowTest {
protected:
    void Load(const QString& path)
    {
        form->dialogAnswer = path;
        form->CheckBox2->click();
        ASSERT_TRUE(waitUntil([&] { return !form->Analyzer->loading(); }, 20000));
        ASSERT_TRUE(waitUntil(
            [&] { return form->Spectrogram->Tiles()->IsOpen() && !form->Spectrogram->Tiles()->Busy(); },
            20000));
        QCoreApplication::processEvents();
    }
    // Writes SECONDS of 16-bit sound to NAME in the test's folder and loads it in the spectrogram
    // mode of a shown window.
    void ShowFile(const char* name, int seconds, const std::function<double(std::uint32_t)>& sample)
    {
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QString::fromLatin1(name));
        test_wav::WriteLongWav(QFile::encodeName(path).toStdString(), seconds, sample);
        form->show();
        form->rb4->setChecked(true);
        Load(path);
    }
    QTemporaryDir dir;
};

TEST_F(WindowFileSpectrogramTest, AFileIsDrawnWholeFromItsOwnSamplesAndTheHintTellsTheLevel)
{
    // 1000 Hz at -50 dBFS for a second, then 3000 Hz: a tone an 8-bit reading would lose.
    const double a = 32768 * std::pow(10.0, -50 / 20.0);
    ASSERT_NO_FATAL_FAILURE(ShowFile("tones.wav", 3, [a](std::uint32_t i) {
        return a * std::sin(2 * M_PI * (i < 44100 ? 1000 : 3000) * i / 44100.0);
    }));
    SpectrogramView* view = form->Spectrogram;
    TGraphM* g = form->Graph;
    EXPECT_EQ(g->MinXValue(), 0);
    EXPECT_DOUBLE_EQ(g->MaxXValue(), 3.0);
    ASSERT_FALSE(view->Image()->Tiles().empty());
    EXPECT_NEAR(HintLevel(*view, 0.5, 1000), -50, 1.5);
    EXPECT_LT(HintLevel(*view, 0.5, 3000), -80);
    EXPECT_NEAR(HintLevel(*view, 2.0, 3000), -50, 1.5);
    EXPECT_LT(HintLevel(*view, 2.0, 1000), -80);

    // A zoom into the second half asks for finer tiles, which are computed and drawn over.
    const int before = view->Tiles()->CachedTiles();
    g->ZoomTime(4);
    QImage img(g->size(), QImage::Format_RGB32);
    g->PaintTo(img);
    ASSERT_TRUE(
        waitUntil([&] { return view->Tiles()->CachedTiles() > before && !view->Tiles()->Busy(); }, 5000));
    EXPECT_NEAR(HintLevel(*view, g->ViewMinX() + 0.01, 1000), -50, 1.5);

    // The logarithmic axis: Y in lg Hz, the hint names the frequency.
    view->SetLogFrequency(true);
    ASSERT_TRUE(waitUntil([&] { return view->Tiles()->IsOpen() && !view->Tiles()->Busy(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_NEAR(g->MaxYValue(), std::log10(22050.0), 1e-9);
    EXPECT_NEAR(HintLevel(*view, 2.0, std::log10(3000.0)), -50, 1.5);
    EXPECT_TRUE(view->Describe(2.0, std::log10(3000.0)).contains(QStringLiteral("частота: 3000 Гц")));

    // Live sound again: the file's picture goes.
    form->CheckBox2->click();
    EXPECT_FALSE(view->Tiles()->IsOpen());
    EXPECT_TRUE(view->Image()->Tiles().empty());
}

TEST_F(WindowFileSpectrogramTest, AZoomOfThePictureDoesNotCarryIntoTheOscillogram)
{
    // A box of seconds and hertz means nothing in samples and levels: the oscillogram that comes
    // back shows the file whole, not an empty corner of it.
    ASSERT_NO_FATAL_FAILURE(
        ShowFile("tone.wav", 3, [](std::uint32_t i) { return 8000 * std::sin(2 * M_PI * 1000 * i / 44100.0); }));
    TGraphM* g = form->Graph;
    QImage img(g->size(), QImage::Format_RGB32);
    g->PaintTo(img);
    const int left = g->PlotLeft(), top = 20;
    ASSERT_TRUE(g->ZoomToBox(QPoint(left + g->PlotWidth() / 10, top + g->PlotHeight() / 5),
                             QPoint(left + g->PlotWidth() / 3, top + g->PlotHeight() / 2)));
    ASSERT_GT(g->Scale(), 100);

    form->rb2->setChecked(true);
    form->Analyzer->FrameTimerTick();
    QCoreApplication::processEvents();
    g->PaintTo(img);
    EXPECT_EQ(g->Scale(), 100);
    EXPECT_DOUBLE_EQ(g->ViewMinX(), g->MinXValue());
    EXPECT_DOUBLE_EQ(g->ViewMaxX(), g->MaxXValue());
    EXPECT_DOUBLE_EQ(g->ViewMinY(), g->MinYValue());
    EXPECT_DOUBLE_EQ(g->ViewMaxY(), g->MaxYValue());
}

TEST_F(WindowFileSpectrogramTest, ExportsWriteThePictureAndTheTableAndACancelledOneLeavesNoFile)
{
    // Ten minutes: long enough that the export is still computing when it is cancelled.
    ASSERT_NO_FATAL_FAILURE(
        ShowFile("long.wav", 600, [](std::uint32_t i) { return 3000 * std::sin(2 * M_PI * 697 * i / 44100.0); }));
    SpectrogramView* view = form->Spectrogram;
    QSignalSpy exported(view, &SpectrogramView::Exported);

    const QString cancelled = dir.filePath(QStringLiteral("cancelled.csv"));
    view->ExportTable(cancelled);
    EXPECT_TRUE(view->Exporting());
    view->CancelExport();
    ASSERT_TRUE(waitUntil([&] { return !view->Exporting(); }, 20000));
    ASSERT_EQ(exported.size(), 1);
    EXPECT_EQ(exported[0][1].toString(), QStringLiteral("сохранение отменено"));
    EXPECT_FALSE(QFile::exists(cancelled));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "a temporary file stayed behind";

    // The first minute, one column per pixel of the plot.
    TGraphM* g = form->Graph;
    g->ZoomTime(10);
    QImage img(g->size(), QImage::Format_RGB32);
    g->PaintTo(img);
    const double lo = g->ViewMinX(), hi = g->ViewMaxX();
    const int pixels = g->PlotWidth();
    const QString table = dir.filePath(QStringLiteral("view.csv"));
    view->ExportTable(table);
    ASSERT_TRUE(waitUntil([&] { return !view->Exporting(); }, 20000));
    ASSERT_EQ(exported.size(), 2);
    EXPECT_TRUE(exported[1][1].toString().isEmpty()) << exported[1][1].toString().toStdString();
    QFile f(table);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), pixels + 1);
    const QStringList header = lines[0].split(QLatin1Char(','));
    EXPECT_EQ(header[0], QStringLiteral("time_s"));
    EXPECT_EQ(header.size(), 1 + 513);
    EXPECT_EQ(header[1].toDouble(), 0);
    EXPECT_DOUBLE_EQ(header[513].toDouble(), 22050);
    EXPECT_NEAR(lines[1].section(QLatin1Char(','), 0, 0).toDouble(), lo, 1.0 / 44100);
    EXPECT_NEAR(lines.last().section(QLatin1Char(','), 0, 0).toDouble(), hi - (hi - lo) / pixels, 1e-3);
    // 697 Hz lies in band 16 (689 Hz) at 3000 / 32768: about -21 dB less the scalloping.
    const double level697 = lines[5].split(QLatin1Char(','))[1 + 16].toDouble();
    EXPECT_NEAR(level697, 20 * std::log10(3000 / 32768.0), 1.5);

    const QString picture = dir.filePath(QStringLiteral("view.png"));
    view->ExportPicture(picture);
    ASSERT_TRUE(waitUntil([&] { return !view->Exporting(); }, 20000));
    ASSERT_EQ(exported.size(), 3);
    const QImage png(picture);
    ASSERT_FALSE(png.isNull());
    EXPECT_GT(png.width(), pixels) << "axes and colour bar beside the columns";
    EXPECT_GT(png.height(), 513);
}
