// A table that is not finished leaves nothing behind: no partial file, no dialog; a table of
// millions of rows says so before it is written.
#include "graph_export.h"
#include "graph_fixture.h"

#include <QFile>
#include <QLocale>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {

// A graph whose two prompts are scripted: the save-file question returns `answer` and the
// row-count confirmation returns `agree`. It records how often a file name was asked for and the
// text of each confirmation, so a test can check which prompts came and in what order.
class AskingGraph : public TGraphM {
public:
    QString answer;
    bool agree = false;
    int asked = 0;
    QStringList questions;

protected:
    QString AskSaveFileName(const QString&, const QString&, const QString&) override
    {
        ++asked;
        return answer;
    }
    // With `agree` left false, every confirmation is declined.
    bool Confirm(const QString& question) override
    {
        questions << question;
        return agree;
    }
};

// Adds one curve of `n` points with x equal to the index and y a sawtooth from -127.5 to 126.5;
// for example i = 300 gives 300 % 255 = 45, so y = -82.5.
void AddSamples(TGraphM& g, std::size_t n)
{
    std::vector<double> x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = double(i);
        y[i] = double(i % 255) - 127.5;
    }
    g.Curves()->Add()->SetPoints(std::move(x), std::move(y));
}

// A graph of `n` samples whose table is being saved through the window's own path.
struct Saving {
    QTemporaryDir dir;
    TGraphM g;
    QString path;
    // Declared after `g`, so it is destroyed before the graph it watches. It is created in the
    // constructor before `SaveData`, so a save that finishes at once is still counted.
    std::unique_ptr<QSignalSpy> done;

    // The order matters: the points must be in place and painted before the save, and the spy must
    // exist before the save starts.
    Saving(std::size_t n, const QString& name)
    {
        AddSamples(g, n);
        Render(g);
        done = std::make_unique<QSignalSpy>(&g, &TGraphM::Exported);
        path = dir.filePath(name);
        g.SaveData(path);
    }
};

// Index 1 is the data entry, whose text the menu test checks.
QAction* SaveDataAction(TGraphM& g)
{
    return g.ContextMenu()->actions().at(1);
}

} // namespace

TEST(GraphExportCancel, AnUnfinishedTableLeavesNoFile)
{
    QTemporaryDir dir;
    TGraphM g;
    AddSamples(g, 300000);
    Render(g);
    const ExportTable table = TableOf(g);
    const std::string path = QFile::encodeName(dir.filePath(QStringLiteral("t.csv"))).toStdString();
    int calls = 0;
    std::string error;
    // The callback returns true on its first call and false on its second (2 < 2), so the write is
    // cancelled after it has begun. It must then report failure and delete what it wrote.
    EXPECT_FALSE(WriteCsv(table, path, [&](double) { return ++calls < 2; }, error));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path))) << "cancelled half way";

    // A file that cannot be opened is not touched (nor made).
    const std::string missing = QFile::encodeName(dir.filePath(QStringLiteral("no/t.csv"))).toStdString();
    // With an empty callback the write cannot be cancelled, so the only failure here is the folder
    // that does not exist, and it must come with a message.
    EXPECT_FALSE(WriteCsv(table, missing, {}, error));
    EXPECT_FALSE(error.empty());
}

TEST(GraphExportCancel, CancellingTheDialogStopsRemovesAndCloses)
{
    // Six million rows keep the writer busy long enough for the dialog to exist and be cancelled
    // partway through.
    Saving saving(6000000, QStringLiteral("big.csv"));
    TGraphM& g = saving.g;
    const QString& path = saving.path;
    QSignalSpy& done = *saving.done;
    auto* dialog = g.findChild<QProgressDialog*>();
    ASSERT_NE(dialog, nullptr);
    // Cancelling only after bytes reach the disk checks that a partly written file is removed, not
    // just one that was never created.
    ASSERT_TRUE(waitUntil([&] { return QFile(path).size() > 0; }, 5000)) << "writing has begun";
    // The dialog's only push button is its cancel button.
    auto* cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_FALSE(dialog->isVisible()) << "closed at once";
    // The save runs in the background, so its end is awaited before the signal and the file are
    // checked.
    ASSERT_TRUE(waitUntil([&] { return !g.Exporting(); }, 10000));
    ASSERT_EQ(done.count(), 1);
    // The signal's third argument is the error text: empty means success.
    EXPECT_FALSE(done[0][2].toString().isEmpty()) << "a cancel is not a success";
    EXPECT_FALSE(QFile::exists(path));
    // Waits so that a show of the dialog still pending on a timer would have happened by now.
    QTest::qWait(400);
    EXPECT_FALSE(dialog->isVisible());
}

TEST(GraphExportCancel, AFastTableLeavesNoDialogBehind)
{
    // Two thousand rows finish before the dialog's minimum duration runs out.
    Saving saving(2000, QStringLiteral("small.csv"));
    TGraphM& g = saving.g;
    QSignalSpy& done = *saving.done;
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }, 5000));
    EXPECT_TRUE(done[0][2].toString().isEmpty());
    EXPECT_TRUE(QFile::exists(saving.path));
    // Past the dialog's minimum duration: it must not come up now, at 0 %.
    QTest::qWait(500);
    // The dialog stays a child of the graph after the save and is only hidden.
    auto* dialog = g.findChild<QProgressDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible());
}

TEST(GraphExportCancel, MillionsOfRowsAreAnnouncedBeforeWriting)
{
    QTemporaryDir dir;
    AskingGraph g;
    // Half a million rows over the limit, so saving must ask first.
    AddSamples(g, TGraphM::ConfirmRows + 500000);
    Render(g);
    g.answer = dir.filePath(QStringLiteral("wave.csv"));
    EXPECT_EQ(g.DataRows(), TGraphM::ConfirmRows + 500000);

    SaveDataAction(g)->trigger();
    ASSERT_EQ(g.questions.size(), 1);
    // The question carries the row count as the current locale formats it, group separators
    // included.
    EXPECT_TRUE(g.questions[0].contains(QLocale().toString(qulonglong(TGraphM::ConfirmRows + 500000))))
        << g.questions[0].toStdString();
    // Declining ends the save before any file name is asked for.
    EXPECT_EQ(g.asked, 0) << "declined: no file asked for, nothing written";
    EXPECT_FALSE(g.Exporting());

    // A zoomed view exports (and counts) what it shows: few enough rows to write without asking.
    g.setAnchor(QPoint(-1, 0));
    // At 1000 % only a small part of the x range is in view, and the row count follows it below
    // the limit.
    g.SetScale(1000);
    EXPECT_LT(g.DataRows(), TGraphM::ConfirmRows);
    SaveDataAction(g)->trigger();
    EXPECT_EQ(g.questions.size(), 1);
    EXPECT_EQ(g.asked, 1);
    // The save started this time, so it is allowed to finish before the graph is destroyed.
    ASSERT_TRUE(waitUntil([&] { return !g.Exporting(); }, 10000));
}
