// Presentation of the analyzer's events: status panels, level label and bar, caption, memo and
// the graph's curves. Every handler runs on the main thread when the component raises its event.
#include "Unit1.h"

#include "GraphicsM.h"
#include "TDTMF.h"
#include "event_texts.h"
#include "memo_batch.h"
#include "report_pace.h"
#include "shape.h"
#include "speech_reply.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QCheckBox>
#include <QScrollBar>

#include <algorithm>

namespace {

const QColor SpectrumColor(255, 0, 0);
const QColor OscillogramColor(0, 0, 255);
const QColor NoiseLineColor(0, 255, 0);

// Memo texts come with CR LF line ends (a service's reply); the memo takes plain line breaks.
QString PlainLines(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Shows the newest line, wherever the memo was scrolled to (the edit only follows when it
// was at the end already).
void ScrollToEnd(QPlainTextEdit* memo)
{
    QScrollBar* bar = memo->verticalScrollBar();
    bar->setValue(bar->maximum());
}

// One text as memo lines.
void AppendText(QPlainTextEdit* memo, const QString& text)
{
    memo->appendPlainText(PlainLines(text));
    ScrollToEnd(memo);
}

// Clears the memo and writes `lines` as its content.
void SetMemoText(QPlainTextEdit* memo, const QStringList& lines)
{
    memo->setPlainText(PlainLines(lines.join(QLatin1Char('\n'))));
    ScrollToEnd(memo);
}

} // namespace

void TForm1::AnalyzerTriggerOff(TDTMF*, bool onoff)
{
    sbPanels[1]->setText(EventTexts::TriggerPanel(onoff));
    TriggerIndicator = onoff;
    FormPaint();
}

void TForm1::AnalyzerGetTone(TDTMF*, int asum, double noise_level, double a0, double f0)
{
    sbPanels[2]->setText(EventTexts::TonePanel(a0, f0, separators_));
    if (fileShown_)
        return; // the level shown is the whole file's (Unit1_keys.cpp), not its first block's
    level->setText(EventTexts::LevelCaption(asum));
    // Without sound from the device the panel keeps saying so (a loaded file's level is shown).
    if (hearing_ || !Analyzer || !Analyzer->StartRealTime())
        sbPanels[0]->setText(EventTexts::AmplitudePanel(asum, noise_level, separators_));
    ind2->resize(EventTexts::LevelBarWidth(asum, ind1->width()), ind2->height());
}

void TForm1::AnalyzerKey(TDTMF*, const QString& key, double a1, double a2, double f1, double f2)
{
    setWindowTitle(EventTexts::KeyCaption(key));
    // The memo keeps its last MemoLineLimit lines: a key held for a minute would add 1300.
    memoLines_->add(EventTexts::KeyLine(key, a1, f1, a2, f2, separators_));
    Label2->setText(EventTexts::KeyStatus(key));
}

void TForm1::FlushMemoLines()
{
    memoLines_->flush();
}

void TForm1::AppendMemoLines(const QString& lines)
{
    AppendText(Memo1, lines);
}

void TForm1::AnalyzerSpektra(TDTMF*, const TXYSnapshot& series, double noise_level)
{
    if (!rb1->isChecked() || !Graph || !series)
        return;
    Graph->setMinYValue(CheckBox4->isChecked() ? -1 : -120);
    if (shown_.mode == ShownMode::Spectrum && shown_.series == series.get() &&
        shown_.version == series->Version && shown_.noise == noise_level)
        return; // the same spectrum as on the last tick: nothing to redraw
    TCurves& curves = *Graph->Curves();
    if (shown_.mode != ShownMode::Spectrum) {
        // Each mode shows its own range: the waveform's X and Y must not squeeze the spectrum.
        curves.Items(1)->Clear();
        Graph->setMinXValue(0);
        Graph->setMaxYValue(100);
        Graph->setXTitle(QStringLiteral("частота, Гц"));
    }
    const std::size_t n = std::min(series->X.size(), series->Y.size());
    // Its X range is its frequencies (a loaded file's rate may differ from the live one).
    if (n > 0)
        Graph->setMaxXValue(series->X[n - 1]);

    TCurve* spectrum = curves.Items(0);
    TCurve* noise = curves.Items(2);
    spectrum->setColorGraph(SpectrumColor);
    noise->setColorGraph(NoiseLineColor);
    spectrum->SetSeries(TCurveSeries{series, series->X.data(), 0, 1, series->Y.data(), n, nullptr});
    // The noise line: one point per bin, all at the noise level, on the spectrum's frequencies.
    struct NoiseLine {
        TXYSnapshot spectrum;
        std::vector<double> y;
    };
    auto line = std::make_shared<NoiseLine>(NoiseLine{series, std::vector<double>(n, noise_level)});
    noise->SetSeries(TCurveSeries{line, series->X.data(), 0, 1, line->y.data(), n, nullptr});
    shown_ = Shown{ShownMode::Spectrum, series.get(), series->Version, noise_level};
    ShowKeyMarks();
}

void TForm1::AnalyzerDataOsc(TDTMF*, const TYSnapshot& series)
{
    if ((!rb2->isChecked() && !rb3->isChecked()) || !Graph || !Analyzer || !series)
        return;
    const std::size_t n = series->Count();
    // FFT_point for live blocks; a loaded file's waveform runs to its last sample, so that zoom
    // and pan reach all of it.
    Graph->setMaxXValue(std::max(double(Analyzer->FFT_point()), n > 0 ? double(n - 1) : 0.0));
    if (shown_.mode == ShownMode::Oscillogram && shown_.series == series.get() &&
        shown_.version == series->Version)
        return;
    TCurves& curves = *Graph->Curves();
    if (shown_.mode != ShownMode::Oscillogram) {
        curves.Items(0)->Clear();
        curves.Items(2)->Clear();
        Graph->setMinXValue(0);
        Graph->setMinYValue(-1);
        Graph->setMaxYValue(100);
        Graph->setXTitle(QStringLiteral("номер отсчёта"));
    }
    TCurve* osc = curves.Items(1);
    osc->setColorGraph(OscillogramColor);
    // By reference: a loaded hour of sound is drawn from the component's own samples and the
    // envelope made with them.
    const MinMaxEnvelope* envelope = series->Envelope.Empty() ? nullptr : &series->Envelope;
    const std::int16_t* pcm = series->Pcm.empty() ? nullptr : series->Pcm.data();
    osc->SetSeries(TCurveSeries{series, nullptr, 0, 1, pcm ? nullptr : series->Y.data(), n, envelope, pcm});
    shown_ = Shown{ShownMode::Oscillogram, series.get(), series->Version, 0};
    ShowKeyMarks();
}

void TForm1::AnalyzerGenRandomData(TDTMF*, const QString& sa, const QString& dispers_sm,
                                   const QString& disters_ne, const QString& koef_asim, const QString& pic,
                                   const QString& crit_serial_correlation, const QString& raspred,
                                   const TBSnapshot& series)
{
    if (!rb3->isChecked())
        return;
    noiseReport_ = QStringList{sa, dispers_sm, disters_ne, koef_asim, pic, crit_serial_correlation, raspred,
                               EventTexts::NoiseCountLine(series ? qsizetype(series->B.size()) : 0)};
    noisePace_->offer();
}

void TForm1::ShowNoiseReport()
{
    if (!rb3->isChecked())
        return; // the mode changed while the report waited
    memoLines_->discard(); // the report takes the place of the key lines as well
    SetMemoText(Memo1, noiseReport_);
}

void TForm1::AnalyzerHearing(bool hearing)
{
    hearing_ = hearing;
    if (!hearing) {
        // Kept until sound comes again: the failure's message is gone after a few seconds. (A
        // loaded file's own level stays.)
        if (!fileShown_)
            sbPanels[0]->setText(EventTexts::NoSoundPanel());
        return;
    }
    // What was said about the lost device is out of date now.
    failures_->dropFailures();
}

void TForm1::AnalyzerTriggerOffGSA(TDTMF*, const QString& full_answer_google, const QString& recognize_flag,
                                   const QString& recognize_text, int recognize_accuracy)
{
    noisePace_->discard(); // an older noise report must not replace the reply
    // Written as one text: appended one by one, an empty reply would not make the empty first
    // line (an edit that holds nothing takes its first line as its only one).
    memoLines_->discard(); // the report takes the place of the key lines as well
    // A real reply is a line; a hostile one of a megabyte would hold the window for minutes.
    const QString shown = QString::fromStdString(ReplyForDisplay(full_answer_google.toStdString()));
    SetMemoText(Memo1, QStringList{shown, recognize_flag,
                                   EventTexts::RecognizedTextLine(recognize_text),
                                   EventTexts::AccuracyLine(recognize_accuracy)});
}

void TForm1::AnalyzerRecordSound(TDTMF*, int, const QString& status)
{
    sbPanels[3]->setText(status);
}

void TForm1::AnalyzerFailure(TDTMF*, const QString& message)
{
    failures_->report(message);
}
