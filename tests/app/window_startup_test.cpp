// The window as it comes up, its layout at other sizes, and closing it.
#include "window_fixture.h"

#include "event_loop.h"

#include "GraphicsM.h"
#include "number_format.h"
#include "shape.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>

using namespace window_test;

namespace {

// Grabs what the widget actually paints and reads its middle pixel, so the colour check follows
// the drawing and not any stored colour; for the 15-pixel trigger box that is column 7.
QColor CentreColour(QWidget* w)
{
    const QImage image = w->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

// Checks the state right after construction, before any sound or user action: window flags, the
// selected mode, empty texts and the values handed to the analyser.
TEST_F(WindowTest, StartsInSpectrumModeWithEmptyMemoRedBoxAndComponentDefaults)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("  Тестовый спектроанализатор. Декодер-кодер DTMF"));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    EXPECT_TRUE(form->rb1->isChecked());
    EXPECT_FALSE(form->rb2->isChecked());
    EXPECT_FALSE(form->rb3->isChecked());
    EXPECT_TRUE(MemoLines().isEmpty());
    EXPECT_EQ(form->level->text(), QStringLiteral("0%"));
    EXPECT_EQ(form->ind2->width(), 0);
    EXPECT_EQ(form->Label2->text(), QStringLiteral("Status:"));

    // The indicator flag is off and the box is painted pure red; both are checked so that a flag
    // and a picture that disagree would fail.
    EXPECT_FALSE(form->TriggerIndicator);
    EXPECT_EQ(CentreColour(form->TriggerBox), QColor(255, 0, 0));

    // Only the spin edit is handed to the component; the bar shows 20 over a threshold of 25.
    EXPECT_EQ(form->Analyzer->GenRandom_NoiseSoundCard_BufSize(), 50000);
    EXPECT_EQ(form->tr->value(), 20);
    EXPECT_EQ(form->Analyzer->TriggerOff_Threshold_Sound(), 25);
    EXPECT_EQ(form->Analyzer->TriggerOff_Time_ms(), 2000);
    EXPECT_EQ(form->Analyzer->FFT_noise(), 0);
    // Capture is already open and running after construction with the fixture's devices, before
    // the window is shown.
    EXPECT_TRUE(form->Analyzer->StartRealTime());
    EXPECT_TRUE(form->Analyzer->captureOpen());
    // The analyser starts with "." as its decimal separator.
    EXPECT_EQ(form->Analyzer->numberSeparators().decimal, ".");
}

TEST_F(WindowTest, ControlsHoldTheirTextsRangesAndHints)
{
    // Anchored at both ends, so the key field must hold exactly ten digits; letters, "*" or "#"
    // would fail even though the tooltip lists them.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{10}$")).match(form->Edit1->text()).hasMatch());
    EXPECT_EQ(form->Edit1->toolTip(),
              QStringLiteral("Введите набор DTMF\n--------------------------\n1234567890*#abcd"));
    EXPECT_EQ(form->sp->minimum(), 1);
    EXPECT_EQ(form->sp->maximum(), 1000000);
    EXPECT_EQ(form->sp->value(), 50000);
    EXPECT_EQ(form->tr->minimum(), 0);
    EXPECT_EQ(form->tr->maximum(), 100);
    EXPECT_EQ(form->tr->toolTip(), QStringLiteral("Пороговый уровень срабатывания"));
    EXPECT_EQ(form->sp->toolTip(), QStringLiteral("Количество отсчетов для ГСЧ"));
    EXPECT_FALSE(form->rb3->toolTip().isEmpty());

    // Each check box is paired with its caption; all six must start unchecked. Captions are
    // written as UTF-8 source text, hence QString::fromUtf8 when comparing.
    const struct {
        QCheckBox* box;
        const char* caption;
    } boxes[] = {{form->CheckBox1, "тестовый"},     {form->CheckBox2, "load signal"},
                 {form->CheckBox3, "save ГСЧ"},     {form->CheckBox4, "abs(Am) отсечь уровень"},
                 {form->CheckBox5, "record sound"}, {form->CheckBox6, "recognize GSA"}};
    for (const auto& b : boxes) {
        EXPECT_EQ(b.box->text(), QString::fromUtf8(b.caption));
        EXPECT_FALSE(b.box->isChecked()) << b.caption;
    }

    // Qt's dialog folds the two blanks before "SHARC" into one in its own list; what it shows
    // keeps both (OpenDialogOffersEveryLoadableTypeWithItsTextAsWritten).
    EXPECT_EQ(form->od->nameFilters(), (QStringList{QStringLiteral("Аудиоданные WAV/MP3 (*.wav *.mp3)"),
                                                    QStringLiteral("Аудиоданные FLAC/OGG (*.flac *.ogg *.oga)"),
                                                    QStringLiteral("Файл данных SHARC (*.dmp *.dat)"),
                                                    QStringLiteral("Все файлы (*)")}));
}

// The sizes the window is made to, in one place. The recording panel is wider than its 50
// pixels where that would cut its texts (see EveryControlIsWholeAndApartAtEverySize).
TEST_F(WindowTest, MadeToItsSizes)
{
    const QSize least = form->minimumSize(); // shown, it leaves room for the frame
    form->show();
    // Each row pairs a measured width or height with its design value; the row's label is streamed
    // into the failure message, so a mismatch names what is off.
    const struct {
        const char* what;
        int actual;
        int made;
    } sizes[] = {
        {"client width", form->width(), 642},
        {"client height", form->height(), 299},
        {"least width", least.width(), 624},
        {"least height", least.height(), 284},
        {"panel width", form->Panel2->width(), 250},
        {"status bar height", form->sb->height(), 19},
        {"trigger box width", form->TriggerBox->width(), 15},
        {"status panel 1", form->sbPanels[0]->width(), 275},
        {"status panel 2", form->sbPanels[1]->width(), 115},
        {"status panel 3", form->sbPanels[2]->width(), 165},
    };
    for (const auto& s : sizes)
        EXPECT_EQ(s.actual, s.made) << s.what;
    // The fourth status panel has only a lower bound: its width may exceed 50 to keep its text
    // whole.
    EXPECT_GE(form->sbPanels[3]->width(), 50);
}

// The graph is a child of the window itself and starts with three curves, X from 0 to 100, Y from
// -1 to 100 and the navigator shown; a scale of 100 is what the graph reports with no zoom.
TEST_F(WindowTest, GraphHasThreeCurvesItsRangesAndTheNavigator)
{
    TGraphM* g = form->Graph;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->parentWidget(), form.get());
    EXPECT_EQ(g->Curves()->Count(), 3);
    EXPECT_EQ(g->MinXValue(), 0);
    EXPECT_EQ(g->MaxXValue(), 100);
    EXPECT_EQ(g->MinYValue(), -1);
    EXPECT_EQ(g->MaxYValue(), 100);
    EXPECT_EQ(g->Scale(), 100);
    EXPECT_TRUE(g->NavigatorShown());
}

TEST_F(WindowTest, ResizingKeepsBottomControlsAtTheirDistanceAndStretchesMemoAndGraph)
{
    form->show();
    const int grow = 101;
    const QSize before = form->size();
    const int panelWidth = form->Panel2->width();
    const QRect check6 = form->CheckBox6->geometry();
    const QRect memo = form->Memo1->geometry();
    const QRect edit = form->Edit1->geometry();
    // The window grows by 58 pixels in width and 101 in height. From the design size 642 x 299
    // that gives 700 x 400; with the 19-pixel status bar the bar's top is at 381, and the
    // 250-pixel panel starts at x = 450.
    form->resize(before.width() + 58, before.height() + grow);
    const QSize after = form->size();
    // Asserted rather than expected, because every geometry below is computed from the new size.
    ASSERT_EQ(after, QSize(before.width() + 58, before.height() + grow));

    // The panel keeps its width at the right edge; the graph takes the rest, both above the bar.
    const int barTop = after.height() - form->sb->height();
    EXPECT_EQ(form->Panel2->geometry(), QRect(after.width() - panelWidth, 0, panelWidth, barTop));
    EXPECT_EQ(form->Graph->geometry(), QRect(0, 0, after.width() - panelWidth, barTop));
    EXPECT_EQ(form->sb->geometry(), QRect(0, barTop, after.width(), form->sb->height()));
    // Controls at the bottom move down by exactly the growth; the memo keeps its top and grows by
    // the same amount, so it absorbs the extra height.
    EXPECT_EQ(form->CheckBox6->geometry(), check6.translated(0, grow));
    EXPECT_EQ(form->Edit1->geometry(), edit.translated(0, grow));
    EXPECT_EQ(form->Memo1->geometry(), memo.adjusted(0, 0, 0, grow));
    // The trigger box follows the top-right corner.
    EXPECT_EQ(form->TriggerBox->geometry().right(), after.width() - 5);
    EXPECT_LE(form->TriggerBox->geometry().bottom(), 14);
}

namespace {

// Where a widget is drawn, in the window's coordinates.
QRect InWindow(const QWidget* w, const QWidget* window)
{
    // mapTo follows the parent chain up to the window, while the size stays the widget's own, so
    // the rectangle can reach past the window's edge; the size test relies on that to find cut-off
    // controls.
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// Whether the widget's text has the room it needs in the `shown` pixels of its width.
bool TextFits(const QWidget* w, int shown, QString& why)
{
    // Labels need their text plus the frame on both sides; buttons and spin boxes use their size
    // hint, which counts the indicator or arrows; a line edit gets its text plus 6 pixels. Other
    // widgets, such as the graph, slider or level bar, always count as fitting.
    const QFontMetrics fm(w->font());
    int needs = 0;
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        text = label->text();
        needs = fm.horizontalAdvance(text) + 2 * label->frameWidth();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        text = button->text();
        needs = button->sizeHint().width();
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
        text = edit->text();
        needs = fm.horizontalAdvance(text) + 6;
    } else if (const auto* spin = qobject_cast<const QSpinBox*>(w)) {
        text = QString::number(spin->maximum());
        needs = spin->sizeHint().width();
    } else {
        return true;
    }
    // The reason is written before the comparison, so a failure reports the text, the pixels it
    // needs and the pixels it has.
    why = QStringLiteral("\"%1\" needs %2 pixels, has %3").arg(text).arg(needs).arg(shown);
    return shown >= needs;
}

} // namespace

// What a user sees at the least size, the design size and larger ones: every control whole,
// inside the window, none over another, no text cut; the graph beside the panel. Only the status
// bar's last panel may run past the window's edge at the least size, with its text whole.
TEST_F(WindowTest, EveryControlIsWholeAndApartAtEverySize)
{
    form->show();
    // The status panels with their longest texts.
    form->sbPanels[0]->setText(QStringLiteral("Нет звука: устройство записи недоступно"));
    form->sbPanels[3]->setText(QStringLiteral("Start record"));
    form->level->setText(QStringLiteral("100%"));

    const std::vector<std::pair<const char*, QWidget*>> controls = {
        {"graph", form->Graph},         {"rb1", form->rb1},
        {"rb2", form->rb2},             {"rb3", form->rb3},
        {"rb4", form->rb4},             {"trigger box", form->TriggerBox},
        {"memo", form->Memo1},          {"level bar", form->ind1},
        {"level", form->level},         {"trigger slider", form->tr},
        {"slider label", form->Label1}, {"keys", form->Edit1},
        {"noise samples", form->sp},    {"status label", form->Label2},
        {"тестовый", form->CheckBox1},  {"load signal", form->CheckBox2},
        {"save ГСЧ", form->CheckBox3},  {"abs(Am)", form->CheckBox4},
        {"record sound", form->CheckBox5}, {"recognize GSA", form->CheckBox6},
        {"status 1", form->sbPanels[0]}, {"status 2", form->sbPanels[1]},
        {"status 3", form->sbPanels[2]}, {"status 4", form->sbPanels[3]},
    };
    const QSize least = form->minimumSize();
    // Five sizes: the least, the design size, tall at the least width, wide at the least height,
    // and a large one.
    for (const QSize size : {least, QSize(642, 299), QSize(least.width(), 700), QSize(1200, least.height()),
                             QSize(1280, 800)}) {
        SCOPED_TRACE(testing::Message() << "window " << size.width() << " x " << size.height());
        form->resize(size);
        QCoreApplication::processEvents();
        ASSERT_EQ(form->size(), size);
        const QRect window = form->rect();
        for (const auto& [name, w] : controls) {
            EXPECT_TRUE(w->isVisibleTo(form.get())) << name;
            const QRect r = InWindow(w, form.get());
            EXPECT_FALSE(r.isEmpty()) << name;
            // Only the last status panel may leave the window; its visible part is still checked
            // below for whole height and room for its text.
            if (w != form->sbPanels[3]) {
                EXPECT_TRUE(window.contains(r)) << name << " leaves the window";
            }
            // The part inside the window must keep the control's full height, and its width is
            // what TextFits measures.
            const QRect shown = r.intersected(window);
            EXPECT_EQ(shown.height(), r.height()) << name;
            QString why;
            EXPECT_TRUE(TextFits(w, shown.width(), why)) << name << ": " << why.toStdString();
        }
        // Each unordered pair is checked once: 24 controls give 276 pairs.
        for (std::size_t i = 0; i < controls.size(); ++i)
            for (std::size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(InWindow(controls[i].second, form.get())
                                 .intersects(InWindow(controls[j].second, form.get())))
                    << controls[i].first << " overlaps " << controls[j].first;
        // The graph takes what the panel and the status bar leave.
        EXPECT_EQ(form->Graph->geometry().right() + 1, form->Panel2->geometry().left());
        // right() + 1 and bottom() + 1 meeting the neighbour's edge means neither a gap nor an
        // overlap.
        EXPECT_EQ(form->Graph->geometry().bottom() + 1, form->sb->geometry().top());
    }
}

TEST_F(WindowTest, ClosingFreesTheComponentFirstThenTheGraph)
{
    // The destroyed handlers write into this vector by reference; it outlives them because close
    // runs within the test.
    std::vector<std::string> order;
    QObject::connect(form->Analyzer, &QObject::destroyed, [&] { order.push_back("analyzer"); });
    QObject::connect(form->Graph, &QObject::destroyed, [&] { order.push_back("graph"); });
    form->show();
    EXPECT_TRUE(form->close());
    EXPECT_EQ(order, (std::vector<std::string>{"analyzer", "graph"}));
    // After closing, the form's own pointers to the analyser and the graph are null.
    EXPECT_EQ(form->Analyzer, nullptr);
    EXPECT_EQ(form->Graph, nullptr);
}

TEST(WindowStart, MissingRecordingDeviceIsShownInTheStatusBar)
{
    // Built outside the fixture so that its recording device can fail; the status message is
    // polled for up to 2 s, since it may appear only after construction returns.
    FakeDevices fakes(/*inputFails=*/true);
    TestForm form(std::move(fakes.devices), FastFailures);
    EXPECT_TRUE(waitUntil(
        [&] { return form.sb->currentMessage() == QStringLiteral("fake: no recording device"); }, 2000))
        << form.sb->currentMessage().toStdString();
}
