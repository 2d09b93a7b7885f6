// Presentation of the analyzer's events: status panels, level label and bar, caption, memo and
// the graph's curves. Every handler runs on the main thread when the component raises its event.
#include "Unit1.h"

#include "GraphicsM.h"
#include "TDTMF.h"
#include "event_texts.h"
#include "shape.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QCheckBox>

#include <algorithm>

namespace {

const QColor SpectrumColor(255, 0, 0);
const QColor OscillogramColor(0, 0, 255);
const QColor NoiseLineColor(0, 255, 0);

// One text as memo lines; a reply's CR LF line ends become plain line breaks.
void AppendText(QPlainTextEdit* memo, QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    memo->appendPlainText(text);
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
    level->setText(EventTexts::LevelCaption(asum));
    sbPanels[0]->setText(EventTexts::AmplitudePanel(asum, noise_level));
    sbPanels[2]->setText(EventTexts::TonePanel(a0, f0));
    ind2->resize(EventTexts::LevelBarWidth(asum, ind1->width()), ind2->height());
}

void TForm1::AnalyzerKey(TDTMF*, const QString& key, double a1, double a2, double f1, double f2)
{
    setWindowTitle(EventTexts::KeyCaption(key));
    // The memo keeps its last MemoLineLimit lines: a key held for a minute would add 1300.
    Memo1->appendPlainText(EventTexts::KeyLine(key, a1, f1, a2, f2));
    Label2->setText(EventTexts::KeyStatus(key));
}

void TForm1::AnalyzerSpektra(TDTMF*, const TXYSeries& series, double noise_level)
{
    if (!rb1->isChecked() || !Graph)
        return;
    Graph->setMinYValue(CheckBox4->isChecked() ? -1 : -120);
    TCurves& curves = *Graph->Curves();
    curves.Items(1)->Clear();
    TCurve* spectrum = curves.Items(0);
    TCurve* noise = curves.Items(2);
    spectrum->Clear();
    noise->Clear();
    spectrum->setColorGraph(SpectrumColor);
    noise->setColorGraph(NoiseLineColor);

    const std::size_t n = std::min(series.X.size(), series.Y.size());
    spectrum->Reserve(n);
    noise->Reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        try {
            spectrum->AddPoint(series.X[i], series.Y[i]);
            noise->AddPoint(series.X[i], noise_level);
        } catch (...) {
            // A point that cannot be added is left out; the rest of the spectrum still shows.
        }
    }
}

void TForm1::AnalyzerDataOsc(TDTMF*, const TYSeries& series)
{
    if ((!rb2->isChecked() && !rb3->isChecked()) || !Graph || !Analyzer)
        return;
    Graph->setMaxXValue(double(Analyzer->FFT_point()));
    TCurves& curves = *Graph->Curves();
    curves.Items(0)->Clear();
    curves.Items(2)->Clear();
    TCurve* osc = curves.Items(1);
    osc->Clear();
    osc->setColorGraph(OscillogramColor);

    osc->Reserve(series.Y.size());
    for (std::size_t i = 0; i < series.Y.size(); ++i) {
        try {
            osc->AddPoint(double(i), series.Y[i]);
        } catch (...) {
            // As in the spectrum: one lost point does not cost the others.
        }
    }
}

void TForm1::AnalyzerGenRandomData(TDTMF*, const QString& sa, const QString& dispers_sm,
                                   const QString& disters_ne, const QString& koef_asim, const QString& pic,
                                   const QString& crit_serial_correlation, const QString& raspred,
                                   const TBSeries& series)
{
    if (!rb3->isChecked())
        return;
    Memo1->clear();
    for (const QString* line :
         {&sa, &dispers_sm, &disters_ne, &koef_asim, &pic, &crit_serial_correlation, &raspred})
        AppendText(Memo1, *line);
    Memo1->appendPlainText(EventTexts::NoiseCountLine(qsizetype(series.B.size())));
}

void TForm1::AnalyzerRecordSound(TDTMF*, int, const QString& status)
{
    sbPanels[3]->setText(status);
}

void TForm1::AnalyzerTriggerOffGSA(TDTMF*, const QString& full_answer_google, const QString& recognize_flag,
                                   const QString& recognize_text, int recognize_accuracy)
{
    Memo1->clear();
    AppendText(Memo1, full_answer_google);
    AppendText(Memo1, recognize_flag);
    AppendText(Memo1, EventTexts::RecognizedTextLine(recognize_text));
    Memo1->appendPlainText(EventTexts::AccuracyLine(recognize_accuracy));
}

void TForm1::AnalyzerFailure(TDTMF*, const QString& message)
{
    failures_->report(message);
}
