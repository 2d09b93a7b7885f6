// The window as it comes up, its layout at other sizes, and closing it.
#include "window_fixture.h"

#include "event_loop.h"

#include "GraphicsM.h"
#include "number_format.h"
#include "shape.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>

using namespace window_test;

namespace {

QColor CentreColour(QWidget* w)
{
    const QImage image = w->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

TEST_F(WindowTest, StartsInSpectrumModeWithEmptyMemoRedBoxAndComponentDefaults)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("  Тестовый спектроанализатор. Декодер-кодер DTMF"));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(form->minimumSize(), QSize(624, 284)); // no frame under the offscreen platform

    EXPECT_TRUE(form->rb1->isChecked());
    EXPECT_FALSE(form->rb2->isChecked());
    EXPECT_FALSE(form->rb3->isChecked());
    EXPECT_TRUE(MemoLines().isEmpty());
    EXPECT_EQ(form->level->text(), QStringLiteral("0%"));
    EXPECT_EQ(form->ind2->width(), 0);
    EXPECT_EQ(form->Label2->text(), QStringLiteral("Status:"));

    EXPECT_FALSE(form->TriggerIndicator);
    EXPECT_EQ(CentreColour(form->TriggerBox), QColor(255, 0, 0));
    EXPECT_EQ(form->TriggerBox->width(), 15);

    // Only the spin edit is handed to the component; the bar shows 20 over a threshold of 25.
    EXPECT_EQ(form->Analyzer->GenRandom_NoiseSoundCard_BufSize(), 50000);
    EXPECT_EQ(form->tr->value(), 20);
    EXPECT_EQ(form->Analyzer->TriggerOff_Threshold_Sound(), 25);
    EXPECT_EQ(form->Analyzer->TriggerOff_Time_ms(), 2000);
    EXPECT_EQ(form->Analyzer->FFT_noise(), 0);
    EXPECT_TRUE(form->Analyzer->StartRealTime());
    EXPECT_TRUE(form->Analyzer->captureOpen());
    EXPECT_EQ(form->Analyzer->numberSeparators().decimal, ".");
}

TEST_F(WindowTest, ControlsHoldTheirTextsRangesAndHints)
{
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

    const struct {
        QCheckBox* box;
        const char* caption;
    } boxes[] = {{form->CheckBox1, "тестовый"},     {form->CheckBox2, "load signal"},
                 {form->CheckBox3, "save ГСЧ"},     {form->CheckBox4, "abs(Am) отсечь уровень"},
                 {form->CheckBox5, "record sound"}, {form->CheckBox6, "recognize GSA"}};
    for (const auto& b : boxes) {
        EXPECT_EQ(b.box->text(), QString::fromUtf8(b.caption));
        EXPECT_FALSE(b.box->isChecked()) << b.caption;
        EXPECT_GE(b.box->width(), b.box->sizeHint().width()) << b.caption << " cuts its caption";
    }

    // Qt's dialog folds the two blanks before "SHARC" into one in its own list; what it shows
    // keeps both (OpenDialogOffersEveryLoadableTypeWithItsTextAsWritten).
    EXPECT_EQ(form->od->nameFilters(), (QStringList{QStringLiteral("Аудиоданные WAV/MP3 (*.wav *.mp3)"),
                                                    QStringLiteral("Аудиоданные FLAC/OGG (*.flac *.ogg *.oga)"),
                                                    QStringLiteral("Файл данных SHARC (*.dmp *.dat)"),
                                                    QStringLiteral("Все файлы (*)")}));

    // The recording panel is wider than its design's 50 pixels where that would cut its text.
    const int widths[] = {275, 115, 165};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(form->sbPanels[std::size_t(i)]->width(), widths[i]);
    EXPECT_GE(form->sbPanels[3]->width(), 50);
    EXPECT_EQ(form->Memo1->maximumBlockCount(), TForm1::MemoLineLimit);
}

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
    // The graph takes the client area left of the panel and above the status bar.
    EXPECT_EQ(g->geometry(), QRect(0, 0, 642 - 250, 299 - 19));
}

TEST_F(WindowTest, ResizingKeepsBottomControlsAtTheirDistanceAndStretchesMemoAndGraph)
{
    form->show();
    const int grow = 101;
    const QRect check6 = form->CheckBox6->geometry();
    const QRect memo = form->Memo1->geometry();
    const QRect edit = form->Edit1->geometry();
    form->resize(700, 299 + grow);

    EXPECT_EQ(form->Graph->geometry(), QRect(0, 0, 700 - 250, 299 + grow - 19));
    EXPECT_EQ(form->Panel2->geometry(), QRect(700 - 250, 0, 250, 299 + grow - 19));
    EXPECT_EQ(form->CheckBox6->geometry(), check6.translated(0, grow));
    EXPECT_EQ(form->Edit1->geometry(), edit.translated(0, grow));
    EXPECT_EQ(form->Memo1->geometry(), memo.adjusted(0, 0, 0, grow));
    EXPECT_EQ(form->sb->geometry(), QRect(0, 299 + grow - 19, 700, 19));
    // The trigger box follows the top-right corner.
    EXPECT_EQ(form->TriggerBox->geometry().right(), 700 - 5);
    EXPECT_LE(form->TriggerBox->geometry().bottom(), 14);
    EXPECT_GT(form->TriggerBox->mapTo(form.get(), QPoint(0, 0)).x(),
              form->rb3->mapTo(form.get(), QPoint(form->rb3->width(), 0)).x())
        << "the box covers the last display-mode button";
}

TEST_F(WindowTest, ClosingFreesTheComponentFirstThenTheGraph)
{
    std::vector<std::string> order;
    QObject::connect(form->Analyzer, &QObject::destroyed, [&] { order.push_back("analyzer"); });
    QObject::connect(form->Graph, &QObject::destroyed, [&] { order.push_back("graph"); });
    form->show();
    EXPECT_TRUE(form->close());
    EXPECT_EQ(order, (std::vector<std::string>{"analyzer", "graph"}));
    EXPECT_EQ(form->Analyzer, nullptr);
    EXPECT_EQ(form->Graph, nullptr);
}

TEST(WindowStart, MissingRecordingDeviceIsShownInTheStatusBar)
{
    FakeDevices fakes(/*inputFails=*/true);
    TestForm form(std::move(fakes.devices), FastFailures);
    EXPECT_TRUE(waitUntil(
        [&] { return form.sb->currentMessage() == QStringLiteral("fake: no recording device"); }, 2000))
        << form.sb->currentMessage().toStdString();
}
