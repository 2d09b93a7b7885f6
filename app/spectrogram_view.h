#pragma once
// The window's spectrogram mode: time in seconds across, frequency up, the level in dB as colour
// with a colour bar, and DTMF keys as labelled spans on the time axis.
//
// Live, it rolls: the last LiveSeconds of captured sound (16-bit, from the component's
// SoundCaptured), one column per analysed block, the newest at 0 s on the right. With a file
// loaded it shows the whole file, computed from every sample off the GUI thread in tiles
// (SpectrogramTiles), drawn as they come, and computed again for the visible range after a zoom
// or scroll has settled. Leaving the mode, or a new file, cancels what is being computed.
//
// The view puts its layers into the graph while the mode is chosen and takes them out when it
// is left, restoring the axis titles, so the other modes draw as before.
#include "TDTMF.h"
#include "marks_layer.h"
#include "rolling_spectrogram.h"
#include "shared_image.h"
#include "spectrogram_picture.h"
#include "spectrogram_tiles.h"

#include <QObject>
#include <QPointer>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

class ColourBarLayer;
class FrequencyLabelsLayer;
class QAction;
class QTimer;
class SpectrogramExport;
class SpectrogramImageLayer;
class TGraphM;

class SpectrogramView : public QObject {
    Q_OBJECT
public:
    static constexpr double DefaultLiveSeconds = 10;
    // A zoom or scroll is computed for at once, and again once it has rested this long.
    static constexpr int SettleMs = 40;

    explicit SpectrogramView(TGraphM* graph, QObject* parent = nullptr);
    ~SpectrogramView() override;

    // The mode chosen (true) or left.
    void SetActive(bool active);
    bool Active() const { return active_; }

    // Where live sound comes from; listened to only while the mode is chosen without a file.
    void SetSoundSource(TDTMF* analyzer);
    // One captured piece at CaptureSampleRate.
    void FeedLive(const TSoundPiece& piece);
    // Samples per live column: the analyser's block.
    void SetLiveColumnSamples(int samples);
    void SetLiveSeconds(double seconds);
    double LiveSecondsShown() const { return liveSeconds_; }
    const RollingSpectrogram* Live() const { return live_.get(); }
    // Seconds of sound captured since the live picture started: the time base of live key marks.
    double LiveNow() const { return live_ ? live_->secondsFed() : 0; }

    // The loaded file to show; empty: live sound again.
    void SetFile(const QString& path);
    QString File() const { return file_; }
    SpectrogramTiles* Tiles() const { return tiles_; }

    void SetLogFrequency(bool on);
    bool LogFrequency() const { return scale_ == FrequencyScale::Logarithmic; }

    // DTMF keys to draw as spans: Start and End in seconds of the file, or, live, in seconds of
    // captured sound, rolling with the picture. Live marks are in LiveNow()'s time base, or in
    // any other that counts the same captured sound when `nowSeconds` says where "now" is in it.
    void SetKeyMarks(std::vector<GraphMark> marks, double nowSeconds = std::nan(""));
    const std::vector<GraphMark>& KeyMarks() const { return keyMarks_; }
    MarksLayer* Marks() const { return marks_; }
    ImageLayer* Image() const;

    // The hint's level line for the value (t, y), empty where there is none.
    QString Describe(double t, double y) const;

    // Saves what the view shows (PNG with axes and colour bar, or CSV) on a worker thread;
    // Exported tells how it ended.
    void ExportPicture(const QString& path);
    void ExportTable(const QString& path);
    bool Exporting() const;
    void CancelExport();
    // Asks where to save; tests answer it themselves. Empty: the user cancelled.
    std::function<QString(const QString& caption, const QString& filter, const QString& suffix)> AskFileName;

signals:
    void Failure(const QString& message);
    void Exported(const QString& path, const QString& error);

private:
    void Attach();
    void Detach();
    void ApplyRanges();
    void ConnectSound();
    void StartLive();
    void ShowLiveColumns(int fresh);
    void UpdateLiveMarks();
    void OpenFile();
    void ShowFileTiles();
    void ViewMoved(double lo, double hi, int pixels);
    void StartExport(bool picture, const QString& path);
    std::vector<SpectrogramKeySpan> KeySpans(double shift) const;

    QPointer<TGraphM> graph_;
    QPointer<SpectrogramImageLayer> image_;
    QPointer<MarksLayer> marks_;
    QPointer<ColourBarLayer> bar_;
    QPointer<FrequencyLabelsLayer> hzLabels_;
    QPointer<TDTMF> analyzer_;
    QMetaObject::Connection soundConnection_;
    bool active_ = false;
    FrequencyScale scale_ = FrequencyScale::Linear;
    std::vector<GraphMark> keyMarks_;
    double marksOffset_ = 0; // live: LiveNow() minus "now" in the marks' time base

    // live
    int liveColumnSamples_ = 2048;
    double liveSeconds_ = DefaultLiveSeconds;
    std::unique_ptr<RollingSpectrogram> live_;
    PixelBuffer ring_; // capacity x bands, column by column in ring slots

    // file
    QString file_;
    SpectrogramTiles* tiles_ = nullptr;
    QTimer* settle_ = nullptr;
    double viewLo_ = 0, viewHi_ = 0;
    int viewPixels_ = 0;

    // the graph's own settings, given back when the mode is left
    QString savedXTitle_, savedYTitle_;
    bool savedCoordinates_ = false;
    QList<QAction*> actions_;
    QAction* logAction_ = nullptr;
    std::unique_ptr<SpectrogramExport> export_;
};
