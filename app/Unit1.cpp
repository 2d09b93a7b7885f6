// The main window: creation, window events and the handlers of its controls.
#include "Unit1.h"

#include "GraphicsM.h"
#include "TDTMF.h"
#include "anchor_layout.h"
#include "destroy_watch.h"
#include "device_menu.h"
#include "load_progress.h"
#include "number_format.h"
#include "number_separators.h"
#include "shape.h"
#include "spectrogram_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QWindow>

#include <exception>

TForm1::TForm1(Devices devices, FailureNotice::Timing failureTiming)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    // A small caption with only the close button. (A Qt::Tool window would lose its task-bar
    // entry and, on some desktops, hide whenever another program is active.)
    setWindowTitle(QStringLiteral("  Тестовый спектроанализатор. Декодер-кодер DTMF"));
    CreateControls();
    FormCreate(std::move(devices), failureTiming);
    destroyWatch_ = std::make_unique<DestroyWatch>(*this);
}

TForm1::~TForm1()
{
    FreeRunTimeObjects();
}

void TForm1::FormCreate(Devices devices, FailureNotice::Timing failureTiming)
{
    // Qt paints every widget through a back buffer already: nothing to switch on for the
    // window and the memo.
    separators_ = ProgramNumberSeparators();
    failures_ = new FailureNotice(sb, failureTiming, this);
    loadProgress_ = new LoadProgressView(sbPanels[0], this);

    Graph = new TGraphM();
    for (int i = 0; i < 3; ++i)
        Graph->Curves()->Add(); // 0 spectrum, 1 oscillogram, 2 noise level
    // Column titles of the graph's "save data" table.
    Graph->Curves()->Items(0)->setTitle(QStringLiteral("уровень, дБ"));
    Graph->Curves()->Items(1)->setTitle(QStringLiteral("отсчёт"));
    Graph->Curves()->Items(2)->setTitle(QStringLiteral("уровень шума, дБ"));
    connect(Graph, &TGraphM::Exported, this, [this](TGraphM*, const QString& path, const QString& error) {
        const QString where = QDir::toNativeSeparators(path);
        if (error.isEmpty())
            failures_->inform(QStringLiteral("Сохранено: %1").arg(where));
        else
            failures_->report(QStringLiteral("Не удаётся сохранить %1: %2").arg(where, error));
    });
    Graph->setMinXValue(0);
    Graph->setMinYValue(-1);
    Graph->setMaxYValue(100);
    Graph->SetScale(100);
    Graph->setParent(this);
    TriggerBox->raise();

    // The navigator is placed from the graph's screen rectangle: lay the window out at its
    // design size and centre it before asking for it.
    resize(DesignClientWidth, DesignClientHeight);
    setMinimumSize(MinWindowWidth, MinWindowHeight);
    if (const QScreen* s = screen()) {
        const QRect avail = s->availableGeometry();
        move(avail.center() - QPoint(DesignClientWidth / 2, DesignClientHeight / 2));
    }
    PlaceChildren();
    Graph->ShowNavigator(true);
    CreateSpectrogram();

    DeviceMenu::applyRemembered(devices, *failures_);
    Analyzer = new TDTMF(nullptr, std::move(devices));
    Analyzer->setNumberSeparators(separators_);
    Analyzer->setTriggerOff_Time_ms(2000);
    Analyzer->setFFT_noise(0);
    // A failure of the constructor (no recording device) reaches Failure from the event loop,
    // after this connection.
    ConnectAnalyzer();
    Spectrogram->SetSoundSource(Analyzer);
    Spectrogram->SetLiveColumnSamples(Analyzer->FFT_point());
    // After the analyzer's FileLoaded handler (which gives the status bar back) and before the
    // controls' handlers (a new load drops the last file's keys before it starts).
    CreateKeyTimeline();

    ConnectControls();
    spChange();
}

void TForm1::ConnectAnalyzer()
{
    connect(Analyzer, &TDTMF::TriggerOff, this, &TForm1::AnalyzerTriggerOff);
    connect(Analyzer, &TDTMF::GetTone, this, &TForm1::AnalyzerGetTone);
    connect(Analyzer, &TDTMF::Key, this, &TForm1::AnalyzerKey);
    connect(Analyzer, &TDTMF::Spektra, this, &TForm1::AnalyzerSpektra);
    connect(Analyzer, &TDTMF::DataOsc, this, &TForm1::AnalyzerDataOsc);
    connect(Analyzer, &TDTMF::GenRandom_NoiseSoundCard_Data, this, &TForm1::AnalyzerGenRandomData);
    connect(Analyzer, &TDTMF::RecordSound, this, &TForm1::AnalyzerRecordSound);
    connect(Analyzer, &TDTMF::TriggerOffGSA, this, &TForm1::AnalyzerTriggerOffGSA);
    connect(Analyzer, &TDTMF::Failure, this, &TForm1::AnalyzerFailure);
    connect(Analyzer, &TDTMF::Notice, this,
            [this](TDTMF*, const QString& message) { failures_->inform(message); });
    connect(Analyzer, &TDTMF::Hearing, this, [this](TDTMF*, bool hearing) { AnalyzerHearing(hearing); });
    connect(Analyzer, &TDTMF::RecordingFinished, this, [this](TDTMF*, const QString& path) {
        failures_->inform(QStringLiteral("Запись сохранена: %1").arg(QDir::toNativeSeparators(path)));
    });
    connect(Analyzer, &TDTMF::FileLoadProgress, this,
            [this](TDTMF*, const QString&, int percent) { loadProgress_->progress(percent); });
    connect(Analyzer, &TDTMF::FileLoaded, this,
            [this](TDTMF*, const QString& path, bool ok) {
                loadProgress_->finished();
                // A new file starts at the whole view, not at the last one's zoom.
                if (ok) {
                    Graph->ShowAll();
                    Spectrogram->SetFile(path);
                }
            });
}

void TForm1::ConnectControls()
{
    // An error escaping a handler is shown like the component's failures; the program goes on.
    const auto guarded = [this](void (TForm1::*handler)()) {
        return [this, handler] {
            try {
                (this->*handler)();
            } catch (const std::exception& e) {
                failures_->report(QString::fromLocal8Bit(e.what()));
            }
        };
    };
    Edit1->installEventFilter(this);
    connect(sp, &QSpinBox::valueChanged, this, guarded(&TForm1::spChange));
    connect(tr, &QSlider::valueChanged, this, guarded(&TForm1::trChange));
    connect(CheckBox1, &QCheckBox::toggled, this, guarded(&TForm1::CheckBox1Click));
    connect(CheckBox2, &QCheckBox::toggled, this, guarded(&TForm1::CheckBox2Click));
    connect(CheckBox3, &QCheckBox::toggled, this, guarded(&TForm1::CheckBox3Click));
    connect(CheckBox4, &QCheckBox::toggled, this, guarded(&TForm1::CheckBox4Click));
    connect(CheckBox5, &QCheckBox::toggled, this, guarded(&TForm1::CheckBox5Click));
    connect(CheckBox6, &QCheckBox::toggled, this, guarded(&TForm1::CheckBox6Click));
    connect(rb4, &QRadioButton::toggled, this, [this](bool on) {
        try {
            SpectrogramChosen(on);
        } catch (const std::exception& e) {
            failures_->report(QString::fromLocal8Bit(e.what()));
        }
    });
}

void TForm1::CreateSpectrogram()
{
    Spectrogram = new SpectrogramView(Graph, this);
    connect(Spectrogram, &SpectrogramView::Failure, this, [this](const QString& message) { failures_->report(message); });
    connect(Spectrogram, &SpectrogramView::Exported, this, [this](const QString& path, const QString& error) {
        const QString where = QDir::toNativeSeparators(path);
        if (error.isEmpty())
            failures_->inform(QStringLiteral("Сохранено: %1").arg(where));
        else
            failures_->report(QStringLiteral("Не удаётся сохранить %1: %2").arg(where, error));
    });
}

void TForm1::SpectrogramChosen(bool on)
{
    if (!Graph || !Spectrogram)
        return;
    // The curves give way to the picture; the next block of another mode sets its own ranges.
    if (on)
        for (int i = 0; i < Graph->Curves()->Count(); ++i)
            Graph->Curves()->Items(i)->Clear();
    shown_ = Shown{};
    Spectrogram->SetActive(on);
}

QString TForm1::PanelText(int index) const
{
    return sbPanels.at(std::size_t(index))->text();
}

// --- layout and the trigger box ------------------------------------------------------------

QRect TForm1::TriggerBoxRect(int clientWidth, int captionHeight)
{
    // 15 pixels wide, from T down to 15, where T centres an 11-pixel font in a caption bar. In a
    // caption the box stood left of the caption's buttons (45 ... 30 pixels from the right);
    // inside the client area it takes the right end of the display-mode row instead.
    const int top = int(RoundHalfEven((captionHeight - 11) / 2.0)) + 1;
    return QRect(clientWidth - 19, top, 15, 15 - top);
}

void TForm1::PlaceChildren()
{
    const int w = width(), h = height();
    const int above = std::max(h - StatusBarHeight, 0);
    sb->setGeometry(0, above, w, StatusBarHeight);
    Panel2->setGeometry(std::max(w - PanelWidth, 0), 0, PanelWidth, above);
    panel2Layout_->apply(Panel2->size());
    if (Graph)
        Graph->setGeometry(0, 0, std::max(w - PanelWidth, 0), above);
    FormPaint();
}

void TForm1::FormPaint()
{
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    TriggerBox->setGeometry(TriggerBoxRect(width(), caption));
    TriggerBox->setBrushColor(TriggerIndicator ? QColor(0, 255, 0) : QColor(255, 0, 0));
    TriggerBox->raise();
}

void TForm1::FitMinimumSize()
{
    // The least size is that of the whole window; Qt's minimum is that of the client area.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    setMinimumSize(MinWindowWidth - frame.left() - frame.right(),
                   MinWindowHeight - frame.top() - frame.bottom());
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceChildren(); // FormCanResize: the box is redrawn at every resize
}

void TForm1::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    FitMinimumSize(); // the frame becomes known once the window manager has framed the window
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FitMinimumSize();
}

void TForm1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Edit1->setFocus(); // FormActivate
}

// FormCloseQuery: the component goes first (it stops capture and tone output and finishes an
// open recording), then the graph; the close is never refused.
void TForm1::closeEvent(QCloseEvent* event)
{
    FreeRunTimeObjects();
    event->accept();
}

void TForm1::FreeRunTimeObjects()
{
    delete Analyzer;
    Analyzer = nullptr;
    delete Spectrogram; // takes its layers out of the graph
    Spectrogram = nullptr;
    delete Graph;
    Graph = nullptr;
}

// --- control handlers ------------------------------------------------------------------------

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (!text.isEmpty())
            Edit1KeyPress(text.front());
    }
    return QWidget::eventFilter(watched, event); // the key goes on to the edit unchanged
}

void TForm1::Edit1KeyPress(QChar key)
{
    if (key == QChar(13) && Analyzer)
        Analyzer->setDTMF_keys(Edit1->text());
}

void TForm1::spChange()
{
    if (Analyzer)
        Analyzer->setGenRandom_NoiseSoundCard_BufSize(sp->value());
}

void TForm1::trChange()
{
    if (Analyzer)
        Analyzer->setTriggerOff_Threshold_Sound(tr->value());
}

void TForm1::CheckBox1Click()
{
    if (!Analyzer)
        return;
    Analyzer->setGenSinus_BitsPerSample(TDTMF::bits16);
    Analyzer->setGenSinus_Freq(440);
    Analyzer->setGenSinus_Start(CheckBox1->isChecked());
}

void TForm1::CheckBox2Click()
{
    if (!Analyzer)
        return;
    // The recording device stays open; only the analysis of its blocks stops. Live analysis
    // back on drops a load under way.
    Analyzer->setStartRealTime(!CheckBox2->isChecked());
    // Live sound again, or a new file coming: the last file's spectrogram stops.
    Spectrogram->SetFile(QString());
    if (!CheckBox2->isChecked()) {
        loadProgress_->finished();
        return;
    }
    QString fileName;
    if (!ExecuteOpenDialog(fileName)) {
        // Live analysis stays off while the box is checked; say how to get it back.
        failures_->inform(QStringLiteral("Файл не выбран: анализ в реальном времени остановлен, пока отмечено «load signal»"));
        return;
    }
    // A new load: its failure is said even when the last load failed the same way.
    failures_->userActed();
    // Read on a worker thread: the window goes on, the status bar tells how far it got.
    Analyzer->setLoadWavMp3Sharc_path(fileName);
    if (Analyzer->loading())
        loadProgress_->started(fileName);
}

bool TForm1::ExecuteOpenDialog(QString& fileName)
{
    if (od->exec() != QDialog::Accepted || od->selectedFiles().isEmpty())
        return false;
    fileName = od->selectedFiles().constFirst();
    return true;
}

void TForm1::CheckBox3Click()
{
    if (Analyzer)
        Analyzer->setGenRandom_NoiseSoundCard_SaveToFile(CheckBox3->isChecked());
}

void TForm1::CheckBox4Click()
{
    if (Analyzer)
        Analyzer->setFFT_cut_minusamp(CheckBox4->isChecked());
}

void TForm1::CheckBox5Click()
{
    if (Analyzer)
        Analyzer->setTriggerOff_Record_Sound(CheckBox5->isChecked());
}

void TForm1::CheckBox6Click()
{
    if (Analyzer)
        Analyzer->setTriggerOff_Record_Sound_Recognize(CheckBox6->isChecked());
}
