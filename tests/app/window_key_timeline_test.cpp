// The window's key timeline: a loaded file's keys as spans on its oscillogram and in the key
// list, a click that moves the view to a key, the file's own level in the status bar, and the
// keys of live sound.
#include "window_fixture.h"

#include "GraphicsM.h"
#include "event_loop.h"
#include "key_list.h"
#include "key_timeline.h"
#include "marks_layer.h"
#include "spectrogram_view.h"
#include "wav_builder.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <fstream>

using namespace window_test;

namespace {

constexpr char SentKeys[] = "2580";

struct Level {
    double peak = 0, peakDb = 0, rmsDb = 0;
};

// A stereo file (both channels alike) of SentKeys at about half of full scale: the starts of its
// keys in frames come back in `starts`, its peak and RMS in `level`.
QString WriteKeyFile(const QTemporaryDir& dir, std::vector<long long>& starts, Level* level = nullptr)
{
    test_signals::KeySignal s;
    s.leadMs = 2000;
    s.trailMs = 2000;
    s.amplitude = 0.25; // two tones: peaks reach 0.5
    const std::vector<float> mono = test_signals::KeySequence(SentKeys, s, &starts);
    std::vector<std::int16_t> pcm;
    for (float x : mono) {
        const auto v = std::int16_t(std::lround(x * 32767));
        pcm.push_back(v);
        pcm.push_back(v);
    }
    if (level) {
        double peak = 0, energy = 0;
        for (std::size_t i = 0; i < pcm.size(); i += 2) {
            const double x = pcm[i] / 32768.0;
            peak = std::max(peak, std::abs(x));
            energy += x * x;
        }
        *level = {peak, 20 * std::log10(peak), 10 * std::log10(energy / double(pcm.size() / 2))};
    }
    const QString path = dir.filePath(QStringLiteral("keys.wav"));
    const std::vector<std::uint8_t> bytes = test_wav::Wav16(pcm, 2);
    std::ofstream(QFile::encodeName(path).toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

class WindowKeyTimelineTest : public WindowTest {
protected:
    // Loads `path` in the oscillogram mode and waits for its keys.
    void Load(const QString& path)
    {
        form->rb2->setChecked(true);
        form->dialogAnswer = path;
        form->CheckBox2->click();
        ASSERT_TRUE(waitUntil([&] { return !form->Analyzer->loading(); }, 20000));
        form->Analyzer->FrameTimerTick();
        ASSERT_TRUE(waitUntil([&] { return !form->Keys->scanning(); }, 20000));
    }
    void Paint()
    {
        QImage img(form->Graph->size(), QImage::Format_RGB32);
        form->Graph->PaintTo(img);
    }
};

TEST_F(WindowKeyTimelineTest, AFilesKeysAreSpansOnItsOscillogramAndItsLevelIsInTheStatusBar)
{
    QTemporaryDir dir;
    std::vector<long long> starts;
    Level level;
    const QString path = WriteKeyFile(dir, starts, &level);
    emit form->Analyzer->GetTone(form->Analyzer, 70, -40.0, -3.0, 697); // the last live level
    Load(path);

    // Spans in the oscillogram's units: samples, two per frame.
    const std::vector<GraphMark>& marks = form->KeyMarks->Marks();
    ASSERT_EQ(marks.size(), 4u);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(marks[i].Label, QString(QLatin1Char(SentKeys[i])));
        EXPECT_NEAR(marks[i].Start, 2.0 * double(starts[i]), 2 * 0.0032 * 44100);
        EXPECT_NEAR(marks[i].End - marks[i].Start, 2 * 0.1 * 44100, 2 * 0.0064 * 44100);
    }

    // The file's own level, not the live 70 %, and not its first (silent) block's either.
    ASSERT_GT(level.peak, 0.45);
    const QString percent = QString::number(int(level.peak * 100)) + QStringLiteral(" %");
    EXPECT_EQ(form->PanelText(0), QStringLiteral("Амплитуда файла: пик %1 dBFS, RMS %2 dBFS")
                                      .arg(level.peakDb, 0, 'f', 2)
                                      .arg(level.rmsDb, 0, 'f', 2));
    EXPECT_EQ(form->level->text(), percent);
    emit form->Analyzer->GetTone(form->Analyzer, 0, -90.0, -90.0, 0);
    EXPECT_TRUE(form->PanelText(0).startsWith(QStringLiteral("Амплитуда файла: пик")));
    EXPECT_EQ(form->level->text(), percent);

    // The spectrum has no time axis: no spans there; back in the oscillogram they return.
    form->rb1->setChecked(true);
    form->Analyzer->FrameTimerTick();
    EXPECT_TRUE(form->KeyMarks->Marks().empty());
    form->rb2->setChecked(true);
    form->Analyzer->FrameTimerTick();
    EXPECT_EQ(form->KeyMarks->Marks().size(), 4u);

    // Back to live sound: live keys, no spans, the live level again.
    form->CheckBox2->click();
    EXPECT_EQ(form->Keys->source(), KeyTimeline::Source::Live);
    EXPECT_TRUE(form->KeyMarks->Marks().empty());
    emit form->Analyzer->GetTone(form->Analyzer, 37, -52.314, -12.5, 440);
    EXPECT_EQ(form->PanelText(0), QStringLiteral("Амплитуда сигнала 37 %, уровень шума -52.31 dB"));
}

TEST_F(WindowKeyTimelineTest, TheListShowsTheKeysAndAClickOnOneOrOnItsSpanMovesTheViewThere)
{
    QTemporaryDir dir;
    std::vector<long long> starts;
    Load(WriteKeyFile(dir, starts));
    TGraphM* g = form->Graph;
    Paint();
    ASSERT_EQ(g->Scale(), 100);

    KeyListWindow* list = form->OpenKeyList();
    ASSERT_TRUE(list->isVisible());
    QTableWidget* table = list->table();
    ASSERT_EQ(table->rowCount(), 4);
    for (int c = 0; c < table->columnCount(); ++c) {
        const QString heading = table->horizontalHeaderItem(c)->text();
        EXPECT_GE(table->horizontalHeader()->sectionSize(c), table->horizontalHeader()->sectionSizeHint(c))
            << heading.toStdString() << " is cut";
    }
    EXPECT_EQ(table->item(2, 1)->text(), QStringLiteral("8"));
    EXPECT_EQ(table->item(2, 0)->text(), QString::number(form->Keys->keys()[2].start, 'f', 3));
    const QStringList copied = list->CopyText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(copied.size(), 5); // a header and the four keys
    EXPECT_EQ(copied[0], QStringLiteral("время, с\tклавиша\tдлительность, с"));
    EXPECT_TRUE(copied[3].contains(QStringLiteral("\t8\t"))) << copied[3].toStdString();

    // A click on the row of key 8: the view closes in on it in time alone.
    const double yLo = g->ViewMinY(), yHi = g->ViewMaxY();
    table->show();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(2, 1)).center());
    const GraphMark key8 = form->KeyMarks->Marks()[2];
    EXPECT_GT(g->Scale(), 100);
    EXPECT_LE(g->ViewMinX(), key8.Start);
    EXPECT_GE(g->ViewMaxX(), key8.End);
    EXPECT_LT(g->ViewMaxX() - g->ViewMinX(), 10 * (key8.End - key8.Start)); // the key is no speck
    EXPECT_EQ(g->ViewMinY(), yLo);
    EXPECT_EQ(g->ViewMaxY(), yHi);

    // A click on the span of key 0 in the label strip moves there and selects its row.
    g->ShowAll();
    Paint();
    const GraphMark key0 = form->KeyMarks->Marks()[3];
    const LayerCanvas canvas = g->Canvas();
    const QPoint onLabel(int(canvas.Map.X.ToPixel((key0.Start + key0.End) / 2)), canvas.Plot.top() + 4);
    ASSERT_EQ(form->KeyMarks->MarkAt(onLabel, canvas), 3);
    QTest::mouseClick(g, Qt::LeftButton, {}, onLabel);
    EXPECT_GT(g->Scale(), 100);
    EXPECT_LE(g->ViewMinX(), key0.Start);
    EXPECT_GE(g->ViewMaxX(), key0.End);
    ASSERT_EQ(table->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(table->selectionModel()->selectedRows().front().row(), 3);

    // Escape puts the list away, as it would a dialog.
    QTest::keyClick(table, Qt::Key_Escape);
    EXPECT_FALSE(list->isVisible());
}

TEST_F(WindowKeyTimelineTest, AFilesKeysAreSpansInSecondsOnItsSpectrogramAndAClickMovesThere)
{
    QTemporaryDir dir;
    std::vector<long long> starts;
    const QString path = WriteKeyFile(dir, starts);
    Load(path);
    form->rb4->setChecked(true);
    SpectrogramView* view = form->Spectrogram;
    ASSERT_EQ(view->File(), path);
    const std::vector<GraphMark>& marks = view->Marks()->Marks();
    ASSERT_EQ(marks.size(), 4u);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(marks[i].Label, QString(QLatin1Char(SentKeys[i])));
        EXPECT_NEAR(marks[i].Start, double(starts[i]) / 44100, 0.0032);
    }

    TGraphM* g = form->Graph;
    Paint();
    const GraphMark key8 = marks[2];
    const LayerCanvas canvas = g->Canvas();
    const QPoint onLabel(int(canvas.Map.X.ToPixel((key8.Start + key8.End) / 2)), canvas.Plot.top() + 4);
    ASSERT_EQ(view->Marks()->MarkAt(onLabel, canvas), 2);
    QTest::mouseClick(g, Qt::LeftButton, {}, onLabel);
    EXPECT_GT(g->Scale(), 100);
    EXPECT_LE(g->ViewMinX(), key8.Start);
    EXPECT_GE(g->ViewMaxX(), key8.End);
    EXPECT_LT(g->ViewMaxX() - g->ViewMinX(), 20 * (key8.End - key8.Start)) << "the key is no speck";

    // A new load starts without the last file's keys.
    form->CheckBox2->click();
    EXPECT_TRUE(view->Marks()->Marks().empty());
}

TEST_F(WindowKeyTimelineTest, AFileThatCannotBeLoadedHasNoKeysAndOneFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.wav"));
    std::ofstream(QFile::encodeName(path).toStdString(), std::ios::binary) << std::string(100000, 'x');
    form->rb2->setChecked(true);
    form->dialogAnswer = path;
    form->CheckBox2->click();
    ASSERT_TRUE(waitUntil([&] { return !form->Analyzer->loading(); }, 20000));
    EXPECT_EQ(form->Keys->source(), KeyTimeline::Source::None);
    EXPECT_FALSE(form->Keys->scanning());
    EXPECT_FALSE(form->FileShown());
    waitUntil([] { return false; }, 200); // a scan's failure would arrive now
    EXPECT_EQ(form->Failures().pending(), 0);
    EXPECT_FALSE(form->Failures().shown().contains(QStringLiteral("Клавиши файла"))) << form->Failures().shown().toStdString();
}

TEST_F(WindowKeyTimelineTest, LiveKeysAreListedFromTheCapturedSound)
{
    test_signals::KeySignal s;
    s.amplitude = 0.35;
    const std::vector<float> mono = test_signals::KeySequence("46", s);
    std::vector<double> scaled(mono.begin(), mono.end());
    for (double& v : scaled)
        v *= 127;
    const std::vector<std::uint8_t> bytes = test_signals::ToBytes(scaled);
    for (std::size_t at = 0; at < bytes.size(); at += 1764)
        input->feed(std::vector<std::uint8_t>(bytes.begin() + std::ptrdiff_t(at),
                                              bytes.begin() + std::ptrdiff_t(std::min(bytes.size(), at + 1764))));
    input->feed(std::vector<std::uint8_t>(8820, 128));
    ASSERT_EQ(form->Keys->source(), KeyTimeline::Source::Live);
    ASSERT_EQ(form->Keys->keys().size(), 2u);
    EXPECT_EQ(form->Keys->keys()[0].key, '4');
    EXPECT_EQ(form->Keys->keys()[1].key, '6');
    EXPECT_TRUE(form->KeyMarks->Marks().empty()); // the live oscillogram is one block: no time axis
    KeyListWindow* list = form->OpenKeyList();
    EXPECT_EQ(list->table()->rowCount(), 2);
    EXPECT_TRUE(list->caption()->text().startsWith(QStringLiteral("Звук с устройства записи")));
}

} // namespace
