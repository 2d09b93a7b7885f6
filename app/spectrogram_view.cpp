/*
 * Drives the spectrogram mode of a TGraphM graph, in one of two ways chosen by file_, with empty
 * meaning live sound. The constructor builds the layers, the tile computer, a single-shot settle
 * timer and hidden context-menu actions. SetActive puts the layers into the graph and either
 * listens for live sound or opens the file. Live pieces go through FeedLive into a
 * RollingSpectrogram, and ShowLiveColumns paints its columns into a ring of pixels shown as one or
 * two image tiles. A file is computed by SpectrogramTiles: ViewMoved and the settle timer ask for
 * the visible range, and Updated redraws through ShowFileTiles. Exports take either the visible
 * file range or the held live columns.
 */
#include "spectrogram_view.h"

#include "GraphicsM.h"
#include "colour_map.h"
#include "capture_format.h"
#include "spectrogram_export.h"
#include "spectrogram_layers.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
// Fixed notation with the given number of digits after the point, so Number(-42.345, 1) gives
// "-42.3".
QString Number(double v, int decimals)
{
    return QString::number(v, 'f', decimals);
}
} // namespace

SpectrogramView::SpectrogramView(TGraphM* graph, QObject* parent) : QObject(parent), graph_(graph)
{
    image_ = new SpectrogramImageLayer(this);
    // The image layer asks the view for its hint text, so the hint reads whichever source, file or
    // live, is current.
    image_->setDescribe([this](double t, double y) { return Describe(t, y); });
    // Every change of the visible range reaches ViewMoved, which only a file uses.
    image_->setViewWatcher([this](double lo, double hi, int pixels) { ViewMoved(lo, hi, pixels); });
    marks_ = new MarksLayer(this);
    // The bar uses the same TopDb and RangeDb that colour both the file tiles and the live ring,
    // so its scale matches the pixels.
    bar_ = new ColourBarLayer(SpectrogramTiles::TopDb, SpectrogramTiles::RangeDb, this);
    hzLabels_ = new FrequencyLabelsLayer(this);
    tiles_ = new SpectrogramTiles(this);
    connect(tiles_, &SpectrogramTiles::Updated, this, &SpectrogramView::ShowFileTiles);
    connect(tiles_, &SpectrogramTiles::Failed, this,
            [this](const QString& why) { emit Failure(QStringLiteral("Спектрограмма файла: %1").arg(why)); });
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(SettleMs);
    // Fires SettleMs after the last ViewMoved and computes for the range it recorded, unless the
    // file has been closed meanwhile.
    connect(settle_, &QTimer::timeout, this, [this] {
        if (tiles_->IsOpen())
            tiles_->Show(viewLo_, viewHi_, viewPixels_);
    });
    // A click on a key's label shows the key.
    connect(marks_, &MarksLayer::MarkClicked, this, [this](int, double start, double end) {
        if (!graph_)
            return;
        // The zoom adds at least half a second on each side, or the key's own length if longer: a
        // key at 2.0–3.0 s zooms to 1.0–4.0 s, and one at 1.0–1.1 s zooms to 0.5–1.6 s.
        const double margin = std::max(0.5, (end - start));
        const ValueMap map = graph_->ViewMap();
        if (!map.X.Usable())
            return;
        // Only time is zoomed: the box spans the current visible frequency range.
        const int y0 = int(map.Y.ToPixel(graph_->ViewMinY())), y1 = int(map.Y.ToPixel(graph_->ViewMaxY()));
        graph_->ZoomToBox(QPoint(int(map.X.ToPixel(start - margin)), y0),
                          QPoint(int(map.X.ToPixel(end + margin)), y1));
    });

    // Default asker: a modal save dialog with the default suffix, returning an empty string when
    // cancelled or when no file is selected.
    AskFileName = [this](const QString& caption, const QString& filter, const QString& suffix) {
        QFileDialog dialog(graph_, caption, QString(), filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(suffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    };
    if (graph_) {
        QMenu* menu = graph_->ContextMenu();
        // The separator is kept with the actions so it is shown and hidden with them.
        actions_ << menu->addSeparator();
        actions_ << menu->addAction(QStringLiteral("Сохранить спектрограмму (PNG)…"), this, [this] {
            const QString path =
                AskFileName(QStringLiteral("Сохранить спектрограмму"),
                            QStringLiteral("Изображение PNG (*.png)"), QStringLiteral("png"));
            if (!path.isEmpty())
                ExportPicture(path);
        });
        actions_ << menu->addAction(QStringLiteral("Сохранить спектрограмму (CSV)…"), this, [this] {
            const QString path = AskFileName(QStringLiteral("Сохранить спектрограмму"),
                                             QStringLiteral("Таблица CSV (*.csv)"), QStringLiteral("csv"));
            if (!path.isEmpty())
                ExportTable(path);
        });
        logAction_ = menu->addAction(QStringLiteral("Логарифмическая шкала частот"));
        logAction_->setCheckable(true);
        connect(logAction_, &QAction::toggled, this, [this](bool on) { SetLogFrequency(on); });
        actions_ << logAction_;
        // The actions stay hidden until SetActive(true).
        for (QAction* a : actions_)
            a->setVisible(false);
    }
}

SpectrogramView::~SpectrogramView()
{
    // The export and the tile computation end first, before the layers leave the graph.
    export_.reset();
    tiles_->Close();
    // The layers call back into the view: they leave the graph with it.
    if (active_ && graph_)
        Detach();
    // The actions sit in the graph's menu; they are deleted only while the graph still exists,
    // because graph_ becomes null once it is destroyed.
    if (graph_)
        for (QAction* a : actions_)
            delete a;
}

ImageLayer* SpectrogramView::Image() const
{
    return image_;
}

// ---------------------------------------------------------------------------------------------
// the mode

void SpectrogramView::SetActive(bool active)
{
    // Nothing happens without a graph or when the state is unchanged.
    if (active == active_ || !graph_)
        return;
    active_ = active;
    for (QAction* a : actions_)
        a->setVisible(active);
    if (active) {
        Attach();
        if (file_.isEmpty()) {
            ApplyRanges();
            ConnectSound();
        } else {
            OpenFile();
        }
    } else {
        // Leaving the mode stops listening, cancels file work, stops the timer and drops the live
        // picture before taking the layers out.
        disconnect(soundConnection_);
        tiles_->Close();
        settle_->stop();
        live_.reset();
        Detach();
    }
}

void SpectrogramView::Attach()
{
    // The graph's own settings are saved here so that Detach can give them back.
    savedXTitle_ = graph_->XTitle();
    savedYTitle_ = graph_->YTitle();
    savedCoordinates_ = graph_->ShowCoordinates();
    graph_->setXTitle(QStringLiteral("время, с"));
    graph_->setShowCoordinates(true);
    // Clearing the image ensures no picture left from an earlier session shows before new data
    // arrives.
    image_->Clear();
    for (GraphLayer* layer :
         {static_cast<GraphLayer*>(image_.data()), static_cast<GraphLayer*>(marks_.data()),
          static_cast<GraphLayer*>(bar_.data()), static_cast<GraphLayer*>(hzLabels_.data())})
        graph_->AddLayer(layer);
    graph_->setNavigatorLayer(image_);
}

void SpectrogramView::Detach()
{
    graph_->setNavigatorLayer(nullptr);
    for (GraphLayer* layer :
         {static_cast<GraphLayer*>(image_.data()), static_cast<GraphLayer*>(marks_.data()),
          static_cast<GraphLayer*>(bar_.data()), static_cast<GraphLayer*>(hzLabels_.data())}) {
        graph_->RemoveLayer(layer);
        // Parented back to the view, so the view keeps them while they are out of the graph.
        layer->setParent(this);
    }
    image_->Clear();
    marks_->Clear();
    graph_->setXTitle(savedXTitle_);
    graph_->setYTitle(savedYTitle_);
    graph_->setShowCoordinates(savedCoordinates_);
    // A zoom in seconds and hertz means nothing on the next mode's axes: it starts whole.
    graph_->ShowAll();
}

void SpectrogramView::ApplyRanges()
{
    if (!graph_)
        return;
    // Live time runs from -liveSeconds_ to 0 at the capture rate; an open file runs from 0 to its
    // length at its own rate.
    double x0 = -liveSeconds_, x1 = 0, rate = CaptureSampleRate;
    if (tiles_->IsOpen()) {
        x0 = 0;
        x1 = tiles_->Seconds();
        rate = tiles_->Rate();
    }
    const SpectrogramSettings s = SpectrogramTiles::SettingsFor(scale_);
    const double low = DefaultLowHz(scale_, rate, s.fftSize);
    // Frequency runs from the scale's default low edge up to half the rate, so a 48000 Hz file
    // tops out at AxisY(scale_, 24000).
    const double y0 = SpectrogramTiles::AxisY(scale_, low), y1 = SpectrogramTiles::AxisY(scale_, rate / 2);
    // Widest first, so that no writer sees its minimum above its maximum.
    graph_->setMinXValue(std::min(x0, graph_->MinXValue()));
    // Example: going from 0..5 to -10..0 sets min -10, then max 0, then min -10; going from -10..0
    // to 0..30 keeps min -10, sets max 30, then min 0.
    graph_->setMaxXValue(x1);
    graph_->setMinXValue(x0);
    graph_->setMinYValue(std::min(y0, graph_->MinYValue()));
    graph_->setMaxYValue(y1);
    graph_->setMinYValue(y0);
    // Hertz labels only in the logarithmic scale, where the axis values are lg of the frequency.
    hzLabels_->setShown(scale_ == FrequencyScale::Logarithmic);
    graph_->setYTitle(scale_ == FrequencyScale::Linear ? QStringLiteral("частота, Гц")
                                                       : QStringLiteral("lg частоты, Гц"));
    graph_->ShowAll();
}

void SpectrogramView::SetLogFrequency(bool on)
{
    const FrequencyScale scale = on ? FrequencyScale::Logarithmic : FrequencyScale::Linear;
    // setChecked fires toggled, which re-enters this method; that inner call switches scale_, so
    // this outer call then stops at the next check and the switch happens once.
    if (logAction_ && logAction_->isChecked() != on)
        logAction_->setChecked(on); // comes back here with the scale already set
    if (scale == scale_)
        return;
    scale_ = scale;
    // While inactive only the scale is stored; activation uses it through ApplyRanges or OpenFile.
    if (!active_)
        return;
    if (file_.isEmpty()) {
        // The live picture is dropped because StartLive builds its bands from the settings for the
        // scale.
        live_.reset();
        image_->Clear();
        ApplyRanges();
    } else {
        OpenFile();
    }
}

void SpectrogramView::SetKeyMarks(std::vector<GraphMark> marks, double nowSeconds)
{
    keyMarks_ = std::move(marks);
    // NaN means the marks already count in LiveNow(). Example: LiveNow() 12 and nowSeconds 100
    // give an offset of -88, so a mark at 99.5 is drawn at -0.5 s.
    marksOffset_ = std::isfinite(nowSeconds) ? LiveNow() - nowSeconds : 0;
    if (file_.isEmpty())
        UpdateLiveMarks();
    else
        marks_->SetMarks(keyMarks_);
}

QString SpectrogramView::Describe(double t, double y) const
{
    std::optional<float> level;
    const FrequencyBands* bands = nullptr;
    if (!file_.isEmpty()) {
        level = tiles_->LevelAt(t, y);
        bands = tiles_->Bands();
    } else if (live_) {
        bands = &live_->bands();
        // Live t is seconds before now. With 500 columns made, 0.05 s each and t = -0.12,
        // floor(-2.4) = -3 gives column 497; t at 0 or later never falls among the held columns.
        const long long c = live_->columnsMade() + (long long)std::floor(t / live_->columnSeconds());
        if (c >= live_->oldestHeld() && c < live_->columnsMade())
            level =
                live_->column(c)[SpectrogramTiles::BandOf(*bands, SpectrogramTiles::HzOfAxisY(scale_, y))];
    }
    if (!level)
        return {};
    QString text = QStringLiteral("уровень: %1 дБ")
                       .arg(*level <= SpectrogramBuilder::FloorDb ? QStringLiteral("-∞") : Number(*level, 1));
    if (scale_ == FrequencyScale::Logarithmic)
        text.prepend(
            QStringLiteral("частота: %1 Гц\n").arg(Number(SpectrogramTiles::HzOfAxisY(scale_, y), 0)));
    return text;
}

// ---------------------------------------------------------------------------------------------
// live

void SpectrogramView::SetSoundSource(TDTMF* analyzer)
{
    // The old listener is always dropped; a new one is made only while the mode is live.
    disconnect(soundConnection_);
    analyzer_ = analyzer;
    if (active_ && file_.isEmpty())
        ConnectSound();
}

void SpectrogramView::ConnectSound()
{
    // Connected only while shown: the component widens its capture only for a listener.
    disconnect(soundConnection_);
    if (analyzer_)
        soundConnection_ = connect(analyzer_, &TDTMF::SoundCaptured, this,
                                   [this](TDTMF*, const TSoundPiece& piece) { FeedLive(piece); });
}

void SpectrogramView::SetLiveColumnSamples(int samples)
{
    // A new column size drops the live picture; the next piece rebuilds it with that size.
    if (samples < 1 || samples == liveColumnSamples_)
        return;
    liveColumnSamples_ = samples;
    live_.reset();
}

void SpectrogramView::SetLiveSeconds(double seconds)
{
    // The negated test also rejects NaN.
    if (!(seconds > 0) || seconds == liveSeconds_)
        return;
    liveSeconds_ = seconds;
    live_.reset();
    if (active_ && file_.isEmpty())
        ApplyRanges();
}

void SpectrogramView::StartLive()
{
    // Columns needed to cover liveSeconds_: 10 s at 48000 Hz with 2048-sample columns is 234.375,
    // rounded up to 235.
    const int capacity = int(std::ceil(liveSeconds_ * CaptureSampleRate / liveColumnSamples_));
    live_ = std::make_unique<RollingSpectrogram>(SpectrogramTiles::SettingsFor(scale_), CaptureSampleRate,
                                                 liveColumnSamples_, capacity);
    // The pixel ring is capacity wide and one row per band, all zero until painted.
    ring_ = std::make_shared<std::vector<quint32>>(
        std::size_t(capacity) * std::size_t(live_->bands().count()), 0u);
}

void SpectrogramView::FeedLive(const TSoundPiece& piece)
{
    if (!active_ || !file_.isEmpty() || !piece || piece->empty())
        return;
    // The picture is built lazily, so it picks up the current scale, column size and length.
    if (!live_)
        StartLive();
    const int fresh = live_->feed(piece->data(), piece->size());
    if (fresh > 0)
        ShowLiveColumns(fresh);
}

void SpectrogramView::ShowLiveColumns(int fresh)
{
    const RollingSpectrogram& r = *live_;
    const int bands = r.bands().count(), capacity = r.capacity();
    const long long made = r.columnsMade(), oldest = r.oldestHeld();
    const auto& table = ColourMapTable();
    quint32* px = ring_->data();
    // Only new columns are painted, never older than the oldest still held when more were made
    // than fit.
    for (long long c = std::max(made - fresh, oldest); c < made; ++c) {
        const float* levels = r.column(c);
        const int slot = r.slotOf(c);
        for (int b = 0; b < bands; ++b)
            px[std::size_t(bands - 1 - b) * std::size_t(capacity) + std::size_t(slot)] = table[std::size_t(
                LevelToColourIndex(levels[b], SpectrogramTiles::TopDb, SpectrogramTiles::RangeDb))];
    }
    // The ring in time order: from the oldest column's slot to the end, then from slot 0.
    const double w = r.columnSeconds(), y0 = SpectrogramTiles::AxisBottom(r.bands()),
                 y1 = SpectrogramTiles::AxisTop(r.bands());
    const int count = int(made - oldest), first = r.slotOf(oldest);
    // Example: capacity 200, all 200 held and the oldest in slot 150: a = 50, so slots 150–199
    // cover -200w to -150w, and slots 0–149 then reach 0 s.
    const int a = std::min(count, capacity - first);
    const double x0 = double(oldest - made) * w;
    std::vector<ImageTile> tiles;
    tiles.push_back(ImageTile{SharedBufferImage(ring_, capacity, bands, first, a), x0, x0 + a * w, y0, y1});
    if (count > a)
        tiles.push_back(ImageTile{SharedBufferImage(ring_, capacity, bands, 0, count - a), x0 + a * w,
                                  x0 + count * w, y0, y1});
    image_->SetTiles(std::move(tiles));
    // Marks are shifted again at each repaint so they roll with the columns.
    if (!keyMarks_.empty())
        UpdateLiveMarks();
}

void SpectrogramView::UpdateLiveMarks()
{
    // Live marks roll with the picture: now is 0 s.
    const double now = LiveNow() - marksOffset_;
    std::vector<GraphMark> shown;
    for (const GraphMark& m : keyMarks_)
        if (m.End - now >= -liveSeconds_)
            shown.push_back(GraphMark{m.Start - now, m.End - now, m.Label});
    marks_->SetMarks(std::move(shown));
}

// ---------------------------------------------------------------------------------------------
// file

void SpectrogramView::SetFile(const QString& path)
{
    // An unchanged path does nothing; while inactive the path is only stored and opened on
    // activation.
    if (path == file_)
        return;
    file_ = path;
    if (!active_)
        return;
    tiles_->Close();
    settle_->stop();
    image_->Clear();
    marks_->Clear();
    // The old source's marks are dropped, since their times belong to it.
    keyMarks_.clear();
    if (file_.isEmpty()) {
        ApplyRanges();
        ConnectSound();
    } else {
        OpenFile();
    }
}

void SpectrogramView::OpenFile()
{
    disconnect(soundConnection_);
    live_.reset();
    image_->Clear();
    QString error;
    // Even on failure the ranges are applied, so the axes follow the current scale before the
    // failure is reported.
    if (!tiles_->Open(file_, scale_, error)) {
        ApplyRanges();
        emit Failure(QStringLiteral("Спектрограмма файла недоступна: %1").arg(error));
        return;
    }
    ApplyRanges();
    marks_->SetMarks(keyMarks_);
    // The whole file at once, at the plot's width of the last layout.
    viewLo_ = 0;
    viewHi_ = tiles_->Seconds();
    // With no plot width from a layout, 400 pixels are assumed.
    viewPixels_ = graph_ && graph_->PlotWidth() > 0 ? graph_->PlotWidth() : 400;
    tiles_->Show(viewLo_, viewHi_, viewPixels_);
}

void SpectrogramView::ViewMoved(double lo, double hi, int pixels)
{
    // The range is stored even without a file, so the settle timer always uses the latest one.
    viewLo_ = lo;
    viewHi_ = hi;
    viewPixels_ = pixels;
    if (!tiles_->IsOpen())
        return;
    // A view that was at rest is computed for at once (a key press, one wheel step); one that
    // keeps moving (a drag) again once it rests, and what it no longer shows is cancelled.
    if (!settle_->isActive())
        tiles_->Show(lo, hi, pixels);
    // Each move restarts the timer, so it fires SettleMs after the last move.
    settle_->start();
}

void SpectrogramView::ShowFileTiles()
{
    // Each update hands over every tile across the whole file; updates that arrive after the mode
    // is left are ignored.
    if (active_ && tiles_->IsOpen())
        image_->SetTiles(tiles_->TilesOver(0, tiles_->Seconds()));
}

// ---------------------------------------------------------------------------------------------
// export

std::vector<SpectrogramKeySpan> SpectrogramView::KeySpans(double shift) const
{
    std::vector<SpectrogramKeySpan> spans;
    for (const GraphMark& m : keyMarks_)
        if (!m.Label.isEmpty())
            spans.push_back(
                SpectrogramKeySpan{m.Start + shift, m.End + shift, char(m.Label.at(0).toLatin1())});
    return spans;
}

void SpectrogramView::ExportPicture(const QString& path)
{
    StartExport(true, path);
}

void SpectrogramView::ExportTable(const QString& path)
{
    StartExport(false, path);
}

bool SpectrogramView::Exporting() const
{
    return export_ && export_->Running();
}

void SpectrogramView::CancelExport()
{
    if (export_)
        export_->Cancel();
}

void SpectrogramView::StartExport(bool picture, const QString& path)
{
    SpectrogramExportRequest r;
    r.kind = picture ? SpectrogramExportRequest::Kind::Picture : SpectrogramExportRequest::Kind::Table;
    r.path = path;
    // At least 16 columns, and 400 pixels when the plot has no width.
    const int pixels = std::max(16, graph_ && graph_->PlotWidth() > 0 ? graph_->PlotWidth() : 400);
    if (!file_.isEmpty() && tiles_->IsOpen()) {
        // The visible range again, one column per pixel, from every sample.
        const double rate = tiles_->Rate();
        // Example: a 2 s file at 8000 Hz viewed from -1 to 2.5 s gives lo 0 and hi 2, so first is
        // 0 and length is 16000 frames.
        const double lo = graph_ ? std::max(0.0, graph_->ViewMinX()) : 0;
        const double hi = graph_ ? std::min(tiles_->Seconds(), graph_->ViewMaxX()) : tiles_->Seconds();
        r.file = file_;
        r.settings = SpectrogramTiles::SettingsFor(scale_);
        r.first = (long long)std::floor(lo * rate);
        // At least one frame is exported, even for an empty range.
        r.length = std::max(1LL, std::min(tiles_->Frames(), (long long)std::ceil(hi * rate)) - r.first);
        r.columns = int(std::min<long long>(pixels, r.length));
        r.keys = KeySpans(0);
    } else if (file_.isEmpty() && live_ && live_->columnsMade() > 0) {
        const RollingSpectrogram& l = *live_;
        const std::size_t bands = std::size_t(l.bands().count());
        // The held columns are copied oldest first, each column with all its bands.
        for (long long c = l.oldestHeld(); c < l.columnsMade(); ++c)
            r.levels.insert(r.levels.end(), l.column(c), l.column(c) + bands);
        r.columns = int(l.columnsMade() - l.oldestHeld());
        r.bands = std::make_shared<FrequencyBands>(l.bands());
        r.secondsPerColumn = l.columnSeconds();
        // The start is negative so the last column ends at 0 s, as on screen.
        r.startSeconds = -r.columns * r.secondsPerColumn;
        // A shift of marksOffset_ - LiveNow() moves the marks into the picture's time, just as
        // UpdateLiveMarks does.
        r.keys = KeySpans(marksOffset_ - LiveNow());
    } else {
        // With nothing to export, the attempt ends at once with an error and no worker is started.
        emit Exported(path, QStringLiteral("спектрограмма пуста"));
        return;
    }
    export_.reset(); // a new export replaces the one under way
    export_ = std::make_unique<SpectrogramExport>(std::move(r), graph_);
    connect(export_.get(), &SpectrogramExport::Finished, this,
            [this](const QString& p, const QString& error) { emit Exported(p, error); });
}
