// The controls of the main window, their texts, hints, ranges and places at the design size.
#include "Unit1.h"

#include "anchor_layout.h"
#include "device_menu.h"
#include "memo_batch.h"
#include "report_pace.h"
#include "shape.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>

#include <algorithm>

namespace {

constexpr int Panel2DesignHeight = TForm1::DesignClientHeight - TForm1::StatusBarHeight; // 280
// The display-mode rows: three buttons beside the trigger box, the spectrogram's below them.
constexpr int Panel1Height = 44;
constexpr std::array<int, 4> PanelWidths{275, 115, 165, 50};
constexpr int StatusPanelGap = 2;

void MakeWhite(QWidget* w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

void MakeGreyText(QLabel* label)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::gray);
    label->setPalette(pal);
}

QCheckBox* NewCheckBox(const QString& caption, QWidget* parent)
{
    auto* box = new QCheckBox(caption, parent);
    box->setChecked(false);
    return box;
}

// The design width, or more where this system's font needs it to show the whole caption.
QRect Fit(const QWidget* w, QRect design)
{
    design.setWidth(std::max(design.width(), w->sizeHint().width()));
    return design;
}

// A label sized to its text.
QLabel* NewLabel(const QString& caption, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->adjustSize();
    return label;
}

// A label that fills its own background: a new text then repaints the label alone, not the
// panel behind it as well. For the texts that change with every block of sound.
void MakeOpaque(QLabel* label)
{
    label->setAutoFillBackground(true);
}

// The file types "load signal" offers, as the user reads them.
const QStringList OpenDialogFilters = {
    QStringLiteral("Аудиоданные WAV/MP3 (*.wav *.mp3)"),
    QStringLiteral("Аудиоданные FLAC/OGG (*.flac *.ogg *.oga)"),
    QStringLiteral("Файл данных  SHARC (*.dmp *.dat)"),
    QStringLiteral("Все файлы (*)"),
};

// Sets the dialog's filters and shows them as written: the dialog collapses runs of blanks in
// a filter's text, and the type list of Qt's own dialog is written back with the texts above.
// (It picks a filter by its place in the list, not by its text.)
void ShowNameFilters(QFileDialog* dialog, const QStringList& filters)
{
    dialog->setNameFilters(filters);
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (!types || types->count() != filters.size())
        return;
    for (int i = 0; i < filters.size(); ++i)
        types->setItemText(i, filters[i]);
}

} // namespace

void TForm1::CreateControls()
{
    // "MS Sans Serif", 11 pixels. Elsewhere a condensed face one pixel smaller shows the captions
    // in about the same widths.
    QFont f = font();
    if (QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif"))) {
        f.setFamilies({QStringLiteral("MS Sans Serif")});
        f.setPixelSize(11);
    } else {
        f.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow"),
                       QStringLiteral("Arial Narrow"), QStringLiteral("DejaVu Sans")});
        f.setPixelSize(10);
    }
    setFont(f);

    CreateStatusBar();

    Panel2 = new QFrame(this);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel2->setLineWidth(1);
    MakeWhite(Panel2);
    CreatePanel2Controls();

    od = new QFileDialog(this);
    od->setFileMode(QFileDialog::ExistingFile);
    od->setAcceptMode(QFileDialog::AcceptOpen);
    ShowNameFilters(od, OpenDialogFilters);

    TriggerBox = new TShape(this);
    TriggerBox->setPenColor(Qt::black);
    TriggerBox->setBrushColor(QColor(255, 0, 0));
}

void TForm1::CreateStatusBar()
{
    sb = new QStatusBar(this);
    sb->setFixedHeight(StatusBarHeight);
    sb->setSizeGripEnabled(false); // the window's frame resizes it; the grip took the panels' room
    // The panels side by side in a row of their own, at their own widths: a window too narrow
    // for all of them cuts the last one at its edge, where the status bar's layout would push
    // them over each other.
    auto* row = new QWidget(sb);
    int x = 0, height = 0;
    for (std::size_t i = 0; i < sbPanels.size(); ++i) {
        auto* panel = new QLabel(row);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        MakeOpaque(panel);
        int width = PanelWidths[i];
        if (i == 3) {
            // 50 pixels cut "Stop record" short: the recording panel is as wide as its texts.
            const QFontMetrics fm(panel->font());
            const int text = std::max(fm.horizontalAdvance(QStringLiteral("Start record")),
                                      fm.horizontalAdvance(QStringLiteral("Stop record")));
            width = std::max(width, text + 2 * panel->frameWidth() + 6);
        }
        // Fixed in both directions: a text written twenty times a second then repaints the panel
        // without laying the whole status bar out again.
        height = panel->sizeHint().height();
        panel->setFixedSize(width, height);
        panel->move(x, 0);
        x += width + StatusPanelGap;
        sbPanels[i] = panel;
    }
    row->setFixedHeight(height);
    row->setMinimumWidth(0);
    row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    sb->addWidget(row, 1);
}

void TForm1::CreatePanel2Controls()
{
    panel2Layout_ = std::make_unique<AnchorLayout>(QSize(PanelWidth, Panel2DesignHeight));
    AnchorLayout& lay = *panel2Layout_;
    const Qt::Edges leftBottom = Qt::LeftEdge | Qt::BottomEdge;
    const Qt::Edges leftTopRight = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge;
    const int inner = PanelWidth - 2; // inside the one-pixel bevel

    // Display mode. The buttons have no handlers: the event handlers read them.
    Panel1 = new QFrame(Panel2);
    Panel1->setFrameStyle(QFrame::NoFrame);
    MakeWhite(Panel1);
    lay.add(Panel1, QRect(1, 1, inner, Panel1Height), leftTopRight);
    rb1 = new QRadioButton(QStringLiteral("анализатор спектра"), Panel1);
    rb1->setChecked(true);
    rb2 = new QRadioButton(QStringLiteral("осцилл"), Panel1);
    rb3 = new QRadioButton(QStringLiteral("ГСЧ"), Panel1);
    rb3->setToolTip(
        QStringLiteral("Аппаратно-программный генератор случайных чисел на основе звуковой карты"));
    rb4 = new QRadioButton(QStringLiteral("спектрограмма"), Panel1);
    rb4->setToolTip(QStringLiteral("Уровень по времени и частоте: живой звук за последние секунды или весь загруженный файл"));
    // The trigger box takes the row's right end (it cannot go into the caption bar), so the
    // three buttons sit closer together than at 8, 137 and 199.
    Panel1->setStyleSheet(QStringLiteral("QRadioButton { spacing: 4px; }"));
    int x = 5;
    for (QRadioButton* rb : {rb1, rb2, rb3}) {
        rb->setGeometry(x, 4, rb->sizeHint().width(), 17);
        x += rb->width() + 2;
    }
    // The fourth mode has no room beside the trigger box: a row of its own.
    rb4->setGeometry(5, 4 + 17 + 2, rb4->sizeHint().width(), 17);

    Memo1 = new QPlainTextEdit(Panel2);
    Memo1->setFrameStyle(QFrame::NoFrame);
    Memo1->document()->setDocumentMargin(0);
    Memo1->setMaximumBlockCount(MemoLineLimit);
    memoLines_ = new MemoBatch([this](const QString& lines) { AppendMemoLines(lines); }, this);
    noisePace_ = new ReportPace([this] { ShowNoiseReport(); }, this);
    lay.add(Memo1, QRect(1, Panel1Height + 1, inner, 158 - Panel1Height - 1), Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);

    // Level bar: a white frame with the lime bar inside.
    ind1 = new TShape(Panel2);
    lay.add(ind1, QRect(8, 163, 139, 7), leftBottom);
    ind2 = new TShape(Panel2);
    ind2->setBrushColor(QColor(0, 255, 0));
    ind2->setPenColor(Qt::white);
    // Empty until the first level report, like the "0%" beside it (not 111 of 137 wide).
    lay.add(ind2, QRect(9, 164, 0, 5), leftBottom);
    level = NewLabel(QStringLiteral("0%"), Panel2);
    MakeGreyText(level);
    MakeOpaque(level);
    level->setFixedSize(PanelWidth - 2 - 153, level->height()); // as the status panels
    lay.add(level, QRect(153, 158, PanelWidth - 2 - 153, level->height()), leftBottom);
    Devices_ = new DeviceMenu(*this, {ind1, ind2, level});

    tr = new QSlider(Qt::Horizontal, Panel2);
    tr->setRange(0, 100);
    tr->setValue(20);
    tr->setTickPosition(QSlider::NoTicks);
    tr->setToolTip(QStringLiteral("Пороговый уровень срабатывания"));
    lay.add(tr, QRect(3, 173, 150, 11), leftBottom);
    Label1 = NewLabel(QStringLiteral("уровень триггера"), Panel2);
    MakeGreyText(Label1);
    lay.add(Label1, QRect(154, 171, Label1->width(), Label1->height()), leftBottom);

    Edit1 = new QLineEdit(QStringLiteral("1234567890"), Panel2);
    Edit1->setToolTip(QStringLiteral("Введите набор DTMF\n--------------------------\n1234567890*#abcd"));
    lay.add(Edit1, QRect(8, 191, 140, 21), Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);

    sp = new QSpinBox(Panel2);
    sp->setRange(1, 1000000);
    sp->setValue(50000);
    QFont small = sp->font();
    small.setPixelSize(9);
    sp->setFont(small);
    sp->setToolTip(QStringLiteral("Количество отсчетов для ГСЧ"));
    lay.add(sp, QRect(154, 190, 91, 22), leftBottom);

    // Up to the check box beside it, which a long key text must not cover.
    Label2 = NewLabel(QStringLiteral("Status:"), Panel2);
    MakeOpaque(Label2);
    lay.add(Label2, QRect(8, 222, 74 - 8, Label2->height()), leftBottom);

    CheckBox1 = NewCheckBox(QStringLiteral("тестовый"), Panel2);
    lay.add(CheckBox1, Fit(CheckBox1, QRect(74, 221, 73, 17)), leftBottom);
    CheckBox2 = NewCheckBox(QStringLiteral("load signal"), Panel2);
    lay.add(CheckBox2, Fit(CheckBox2, QRect(154, 221, 73, 17)), leftBottom);
    CheckBox4 = NewCheckBox(QStringLiteral("abs(Am) отсечь уровень"), Panel2);
    lay.add(CheckBox4, Fit(CheckBox4, QRect(8, 241, 143, 17)), leftBottom);
    CheckBox3 = NewCheckBox(QStringLiteral("save ГСЧ"), Panel2);
    lay.add(CheckBox3, Fit(CheckBox3, QRect(154, 241, 68, 17)), leftBottom);
    CheckBox5 = NewCheckBox(QStringLiteral("record sound"), Panel2);
    lay.add(CheckBox5, Fit(CheckBox5, QRect(8, 260, 89, 17)), leftBottom);
    CheckBox6 = NewCheckBox(QStringLiteral("recognize GSA"), Panel2);
    lay.add(CheckBox6, Fit(CheckBox6, QRect(154, 260, 95, 19)), leftBottom);
}
