#pragma once
// TForm1: the main window. It owns the analyzer component (Analyzer) and the graph (Graph), both
// made in FormCreate; the right-hand panel's controls switch the component's features, and the
// eight Analyzer* handlers turn the component's reports into texts, the level bar and curves.
//
// Unit1.cpp: creation, window events and the control handlers; Unit1_controls.cpp: the controls
// and their places; Unit1_events.cpp: presentation of the component's events.
#include "devices.h"
#include "failure_notice.h"
#include "number_format.h"

#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>

class AnchorLayout;
class KeyListWindow;
class KeyTimeline;
class MarksLayer;
class DestroyWatch;
class DeviceMenu;
class LoadProgressView;
class MemoBatch;
class ReportPace;
class SpectrogramView;
class QCheckBox;
class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStatusBar;
#include "series.h"

class TDTMF;
class TGraphM;
class TShape;

// No Q_OBJECT: the window declares no signals or slots, and the macro's static tr() would clash
// with the track bar's name.
class TForm1 : public QWidget {
public:
    static constexpr int DesignClientWidth = 642;
    static constexpr int DesignClientHeight = 299;
    static constexpr int MinWindowWidth = 624;
    static constexpr int MinWindowHeight = 284;
    static constexpr int PanelWidth = 250;
    static constexpr int StatusBarHeight = 19;
    static constexpr int MemoLineLimit = 1000; // a sounding key adds about 21 lines a second

    // The program hands in Devices::system(); tests hand in fakes. `failureTiming` says how
    // long failures stay in the status bar.
    explicit TForm1(Devices devices, FailureNotice::Timing failureTiming = {});
    ~TForm1() override;

    // --- run-time objects --------------------------------------------------------------------
    TDTMF* Analyzer = nullptr; // freed by FormCloseQuery
    TGraphM* Graph = nullptr;  // freed by FormCloseQuery, after Analyzer
    SpectrogramView* Spectrogram = nullptr; // the spectrogram mode; freed before the graph
    // The DTMF keys of the loaded file or of live sound on a time axis (Unit1_keys.cpp): spans
    // on a file's oscillogram (KeyMarks) and a list (KeyList, made when first opened).
    KeyTimeline* Keys = nullptr;
    MarksLayer* KeyMarks = nullptr;
    KeyListWindow* KeyList = nullptr;
    bool TriggerIndicator = false;

    // --- controls ------------------------------------------------------------------------------
    QStatusBar* sb = nullptr;
    std::array<QLabel*, 4> sbPanels{};
    QFrame* Panel2 = nullptr;
    QFrame* Panel1 = nullptr;
    QRadioButton* rb1 = nullptr;
    QRadioButton* rb2 = nullptr;
    QRadioButton* rb3 = nullptr;
    QRadioButton* rb4 = nullptr; // "спектрограмма"
    QPlainTextEdit* Memo1 = nullptr;
    TShape* ind1 = nullptr;
    TShape* ind2 = nullptr;
    QLabel* level = nullptr;
    QSlider* tr = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QSpinBox* sp = nullptr;
    QLabel* Label2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QCheckBox* CheckBox4 = nullptr;
    QCheckBox* CheckBox5 = nullptr;
    QCheckBox* CheckBox6 = nullptr;
    QFileDialog* od = nullptr;
    TShape* TriggerBox = nullptr; // the trigger indicator

    DeviceMenu* Devices_ = nullptr; // the level bar's context menu of sound devices

    QString PanelText(int index) const;
    FailureNotice& Failures() { return *failures_; }

    // --- window and control handlers ---------------------------------------------------------
    void FormPaint();
    void Edit1KeyPress(QChar key);
    void spChange();
    void trChange();
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void CheckBox4Click();
    void CheckBox5Click();
    void CheckBox6Click();

    // --- presentation of the component's events ----------------------------------------------
    void AnalyzerTriggerOff(TDTMF* Sender, bool onoff);
    void AnalyzerGetTone(TDTMF* Sender, int asum, double noise_level, double a0, double f0);
    void AnalyzerKey(TDTMF* Sender, const QString& key, double a1, double a2, double f1, double f2);
    void AnalyzerSpektra(TDTMF* Sender, const TXYSnapshot& series, double noise_level);
    void AnalyzerDataOsc(TDTMF* Sender, const TYSnapshot& series);
    void AnalyzerGenRandomData(TDTMF* Sender, const QString& sa, const QString& dispers_sm,
                               const QString& disters_ne, const QString& koef_asim, const QString& pic,
                               const QString& crit_serial_correlation, const QString& raspred,
                               const TBSnapshot& series);
    void AnalyzerRecordSound(TDTMF* Sender, int size_kb, const QString& status);
    void AnalyzerTriggerOffGSA(TDTMF* Sender, const QString& full_answer_google,
                               const QString& recognize_flag, const QString& recognize_text,
                               int recognize_accuracy);
    void AnalyzerFailure(TDTMF* Sender, const QString& message);
    // Appends the key lines held back so far (the event loop does it after a delivery, at most
    // every MemoBatch::MinIntervalMs).
    void FlushMemoLines();

    // The list of keys, made on first use and shown (the graph's context menu opens it).
    KeyListWindow* OpenKeyList();
    // Moves the graph's view to the timeline's key `index` (a click in the list or on a span).
    void GoToKey(int index);
    // A sound file is shown (its own level is in the status bar, not the live one).
    bool FileShown() const { return fileShown_; }

    // Where the trigger box goes in a client area `clientWidth` wide.
    static QRect TriggerBoxRect(int clientWidth, int captionHeight);

protected:
    // Shows `od`; true with the chosen file's full name when the user confirmed one.
    virtual bool ExecuteOpenDialog(QString& fileName);

    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate(Devices devices, FailureNotice::Timing failureTiming);
    void CreateControls();
    void CreatePanel2Controls();
    void CreateStatusBar();
    void ConnectControls();
    void ConnectAnalyzer();
    void CreateSpectrogram();
    void SpectrogramChosen(bool on);
    void AppendMemoLines(const QString& lines);
    void CreateKeyTimeline();
    void ShowKeyMarks();
    void ShowFileLevel();
    void KeyScanFinished(bool ok);
    bool fileShown_ = false;
    void PlaceChildren();
    void FitMinimumSize();
    void FreeRunTimeObjects();

    // What the graph shows, so that a tick with the same series version changes nothing.
    enum class ShownMode { None, Spectrum, Oscillogram };
    struct Shown {
        ShownMode mode = ShownMode::None;
        const void* series = nullptr; // held by the curves while shown
        std::uint64_t version = 0;
        double noise = 0;
    };
    Shown shown_;
    MemoBatch* memoLines_ = nullptr; // key lines on their way into the memo
    ReportPace* noisePace_ = nullptr; // noise reports, the newest a few times a second
    QStringList noiseReport_;         // the newest noise report's memo lines
    void ShowNoiseReport();
    bool hearing_ = true; // sound comes from the recording device
    void AnalyzerHearing(bool hearing);

    std::unique_ptr<AnchorLayout> panel2Layout_;
    std::unique_ptr<DestroyWatch> destroyWatch_;
    FailureNotice* failures_ = nullptr;
    LoadProgressView* loadProgress_ = nullptr;
    NumberSeparators separators_; // of every number text the window and the analyzer write
};
