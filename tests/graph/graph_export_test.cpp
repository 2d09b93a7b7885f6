// Keeping what the graph shows: the picture as a PNG, the visible curves as a CSV table, and the
// context menu that offers both.
#include "graph_export.h"
#include "graph_fixture.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <clocale>

namespace {

// A graph whose save dialog answers with a file of the test's choice.
class SavingGraph : public TGraphM {
public:
    // The file name each save prompt returns; an empty one acts as a cancelled prompt.
    QString answer;
    int asked = 0;

protected:
    QString AskSaveFileName(const QString&, const QString&, const QString&) override
    {
        ++asked;
        return answer;
    }
};

// Reads the file as UTF-8 and splits it on newlines with empty parts dropped, so a trailing
// newline adds no line. A file that cannot be opened gives an empty list.
QStringList Lines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A spectrum and its noise line on the same frequencies, shared as the window shares them.
void AddSpectrum(TGraphM& g)
{
    // Both series carry the same shared `sp` and raw pointers into its vectors, and both use one x
    // array. That shared x is what lets the table give them a single frequency column.
    struct Spectrum {
        std::vector<double> x, y, noise;
    };
    auto sp = std::make_shared<Spectrum>();
    for (int i = 0; i < 1024; ++i) {
        // Point 36 has x = 36 × 21.533203125 = 775.1953125 and y = -60.25 + 90 = 29.75; other
        // points have y = -60.25 + 0, 1 or 2.
        sp->x.push_back(i * 21.533203125);
        sp->y.push_back(-60.25 + (i == 36 ? 90 : i % 3));
    }
    sp->noise.assign(1024, -57.125);
    TCurve* s = g.Curves()->Add();
    s->setTitle(QStringLiteral("уровень, дБ"));
    s->SetSeries(TCurveSeries{sp, sp->x.data(), 0, 1, sp->y.data(), 1024, nullptr});
    TCurve* n = g.Curves()->Add();
    n->setTitle(QStringLiteral("шум, дБ"));
    n->SetSeries(TCurveSeries{sp, sp->x.data(), 0, 1, sp->noise.data(), 1024, nullptr});
    g.setXTitle(QStringLiteral("частота, Гц"));
}

} // namespace

TEST(GraphExport, ThePictureIsTheGraphAsShown)
{
    QTemporaryDir dir;
    TGraphM g;
    g.resize(400, 250);
    AddSpectrum(g);
    // The rendered image is the reference the saved PNG is compared with, pixel by pixel.
    const QImage shown = Render(g);
    QString error;
    const QString path = dir.filePath(QStringLiteral("graph.png"));
    ASSERT_TRUE(g.SaveImage(path, error)) << error.toStdString();
    QImage saved(path);
    ASSERT_EQ(saved.size(), QSize(400, 250));
    // Converted to the same RGB32 format as `Render`'s image so that the raw pixel values compare.
    saved = saved.convertToFormat(QImage::Format_RGB32);
    int different = 0;
    for (int y = 0; y < saved.height(); ++y)
        for (int x = 0; x < saved.width(); ++x)
            different += saved.pixel(x, y) != shown.pixel(x, y);
    EXPECT_EQ(different, 0);

    // Writing into a folder that does not exist fails and fills `error`.
    EXPECT_FALSE(g.SaveImage(dir.filePath(QStringLiteral("no-such-folder/graph.png")), error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(GraphExport, CurvesOnTheSameFrequenciesShareOneColumnOfTheVisibleWindow)
{
    // Under a locale with a decimal comma the table still uses ".".
    const char* old = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    QTemporaryDir dir;
    TGraphM g;
    g.resize(400, 250);
    AddSpectrum(g);
    Render(g);
    const QString path = dir.filePath(QStringLiteral("spectrum.csv"));
    std::string error;
    // An empty callback means no progress reports and no cancel.
    ASSERT_TRUE(WriteCsv(TableOf(g), QFile::encodeName(path).toStdString(), {}, error)) << error;
    QStringList lines = Lines(path);
    // One header line plus one row per shared frequency: both curves fit in one table of 1024
    // rows.
    ASSERT_EQ(lines.size(), 1 + 1024);
    // Titles holding the separator are quoted.
    EXPECT_EQ(lines[0], QString::fromUtf8(R"("частота, Гц","уровень, дБ","шум, дБ")"));
    // Numbers are written with "." and no padding.
    EXPECT_EQ(lines[1], QStringLiteral("0,-60.25,-57.125"));
    EXPECT_EQ(lines[1 + 36], QStringLiteral("775.1953125,29.75,-57.125"));

    // Zoomed: only the rows that are in view.
    g.setAnchor(QPoint(-1, 0));
    // At 400 % about a quarter of the 1024 frequencies, some 256 rows, are in view; hence the
    // bounds of 200 to 300.
    g.SetScale(400);
    Render(g);
    ASSERT_TRUE(WriteCsv(TableOf(g), QFile::encodeName(path).toStdString(), {}, error)) << error;
    lines = Lines(path);
    ASSERT_GT(lines.size(), 200);
    ASSERT_LT(lines.size(), 300);
    for (int i = 1; i < lines.size(); ++i) {
        const double x = lines[i].section(QLatin1Char(','), 0, 0).toDouble();
        ASSERT_GE(x, g.ViewMinX());
        ASSERT_LE(x, g.ViewMaxX());
    }
    // `setlocale` returns null when the German locale is not installed; in that case nothing was
    // changed and nothing is reset.
    if (old)
        std::setlocale(LC_NUMERIC, "C");
}

TEST(GraphExport, CurvesOfDifferentXAreListedOneAfterAnother)
{
    QTemporaryDir dir;
    TGraphM g;
    TCurve* a = g.Curves()->Add();
    a->AddPoint(0, 1);
    a->AddPoint(10, 2);
    TCurve* b = g.Curves()->Add();
    b->setTitle(QStringLiteral("b"));
    b->AddPoint(5, 3.5);
    b->AddPoint(6, -1e-7);
    g.Curves()->Add()->AddPoint(1, 1); // a single point is not drawn: not exported
    Render(g);
    const QString path = dir.filePath(QStringLiteral("two.csv"));
    std::string error;
    ASSERT_TRUE(WriteCsv(TableOf(g), QFile::encodeName(path).toStdString(), {}, error)) << error;
    // When x values differ, the table switches to long form: one row per point, named by title or
    // "curve" plus the index. Small values are written in exponent form.
    EXPECT_EQ(Lines(path),
              (QStringList{"curve,x,y", "curve 0,0,1", "curve 0,10,2", "b,5,3.5", "b,6,-1e-07"}));

    // The same table aimed at a missing folder fails and fills `error`.
    EXPECT_FALSE(WriteCsv(TableOf(g), "/no-such-folder/x.csv", {}, error));
    EXPECT_FALSE(error.empty());
}

TEST(GraphExport, TheContextMenuSavesBothWaysAndAPlainRightClickStillZoomsOut)
{
    QTemporaryDir dir;
    SavingGraph g;
    g.resize(300, 200);
    AddSpectrum(g);
    Render(g);
    QSignalSpy exported(&g, &TGraphM::Exported);

    QMenu* menu = g.ContextMenu();
    // Exactly two entries: the picture first, then the data.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Сохранить изображение…"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Сохранить данные…"));

    g.answer = dir.filePath(QStringLiteral("picture.png"));
    menu->actions()[0]->trigger();
    // The picture is saved before `trigger` returns, so the signal is already there without
    // waiting.
    ASSERT_EQ(exported.count(), 1);
    // The signal's second argument is the path that was saved to.
    EXPECT_EQ(exported[0][1].toString(), g.answer);
    EXPECT_EQ(exported[0][2].toString(), QString());
    EXPECT_EQ(QImage(g.answer).size(), QSize(300, 200));

    g.answer = dir.filePath(QStringLiteral("data.csv"));
    menu->actions()[1]->trigger();
    // The table is written in the background, so this waits for the second signal.
    ASSERT_TRUE(waitUntil([&] { return exported.count() == 2; }, 5000));
    EXPECT_EQ(exported[1][2].toString(), QString());
    EXPECT_EQ(Lines(g.answer).size(), 1 + 1024);

    g.answer.clear(); // cancelled: nothing saved, nothing reported
    menu->actions()[1]->trigger();
    // Three prompts: picture, data and the cancelled one. The empty answer starts no save and
    // sends no signal.
    EXPECT_EQ(g.asked, 3);
    EXPECT_FALSE(g.Exporting());

    // The menu comes with Ctrl or from the keyboard; a plain right click is the zoom's.
    QContextMenuEvent plain(QContextMenuEvent::Mouse, QPoint(50, 50), QPoint(50, 50), Qt::NoModifier);
    QCoreApplication::sendEvent(&g, &plain);
    // Left unaccepted, a plain right click stays free for the zoom.
    EXPECT_FALSE(plain.isAccepted());
    QContextMenuEvent withCtrl(QContextMenuEvent::Mouse, QPoint(50, 50), QPoint(50, 50), Qt::ControlModifier);
    QCoreApplication::sendEvent(&g, &withCtrl);
    EXPECT_TRUE(withCtrl.isAccepted());
    EXPECT_TRUE(menu->isVisible());
    // Hidden again so that the open menu does not outlive the test.
    menu->hide();
}
