// The window's key timeline: the receiver's keys of a loaded sound file (or of live sound) as
// spans on the file's oscillogram and in a list, and the loaded file's own level in the status
// bar in place of the last live one.
#include "Unit1.h"

#include "GraphicsM.h"
#include "TDTMF.h"
#include "event_texts.h"
#include "key_list.h"
#include "key_timeline.h"
#include "marks_layer.h"
#include "shape.h"
#include "spectrogram_view.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QScreen>

#include <algorithm>

namespace {
// Around a key the view shows at least this much on either side, seconds.
constexpr double KeyMarginSeconds = 0.1;
// A key still sounding is shown this long.
constexpr double ShortestKeySeconds = 0.04;
} // namespace

void TForm1::CreateKeyTimeline()
{
    Keys = new KeyTimeline(this);
    KeyMarks = new MarksLayer();
    Graph->AddLayer(KeyMarks);
    Keys->listen();

    connect(Analyzer, &TDTMF::SoundCaptured, Keys, [this](TDTMF*, const TSoundPiece& piece) {
        if (piece && Analyzer && Analyzer->StartRealTime())
            Keys->feed(*piece);
    });
    connect(Keys, &KeyTimeline::Changed, this, [this] { ShowKeyMarks(); });
    connect(Keys, &KeyTimeline::Finished, this, &TForm1::KeyScanFinished);
    connect(KeyMarks, &MarksLayer::MarkClicked, this, [this](int index, double, double) { GoToKey(index); });
    connect(Spectrogram->Marks(), &MarksLayer::MarkClicked, this, [this](int index, double, double) { GoToKey(index); });

    Graph->ContextMenu()->addSeparator();
    Graph->ContextMenu()->addAction(QStringLiteral("Клавиши DTMF…"), this, [this] { OpenKeyList(); });

    // Live sound and a file each have keys of their own: the box switches between them. (This
    // runs before the box's own handler, so a new load starts without the last file's keys.)
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool fromFile) {
        fileShown_ = false;
        if (fromFile)
            Keys->clear();
        else
            Keys->listen();
        ShowKeyMarks();
    });
    // The keys are looked for while the file is read (from its first progress report on), so
    // that both are done at about the same time.
    const auto scanning = [this](const QString& path) {
        return Keys->source() == KeyTimeline::Source::File && Keys->path() == path;
    };
    connect(Analyzer, &TDTMF::FileLoadProgress, this, [this, scanning](TDTMF*, const QString& path, int) {
        if (CheckBox2->isChecked() && TDTMF::IsSoundFileName(path) && !scanning(path))
            Keys->scanFile(path);
    });
    connect(Analyzer, &TDTMF::FileLoaded, this, [this, scanning](TDTMF*, const QString& path, bool ok) {
        if (!ok || !CheckBox2->isChecked() || !TDTMF::IsSoundFileName(path)) {
            Keys->clear(); // also a scan of a file that could not be loaded: one failure is enough
            return;
        }
        fileShown_ = true;
        if (!scanning(path))
            Keys->scanFile(path);
        ShowFileLevel();
        ShowKeyMarks(); // the keys found while the file was read, on its new spectrogram too
        if (!Keys->scanning())
            KeyScanFinished(Keys->failure().isEmpty()); // it ended before the load
    });
}

void TForm1::ShowKeyMarks()
{
    if (!KeyMarks)
        return;
    // The spectrogram's time axis is in seconds: of the file, or of the sound heard live.
    if (Spectrogram) {
        if (Keys->source() == KeyTimeline::Source::Live)
            Spectrogram->SetKeyMarks(Keys->marks(), Keys->now());
        else
            Spectrogram->SetKeyMarks(Keys->marks());
    }
    // Only a file's oscillogram has a time axis: X counts its samples, channels interleaved.
    const double samplesPerSecond = Keys->fileRate() * Keys->fileChannels();
    if (!fileShown_ || shown_.mode != ShownMode::Oscillogram || Keys->source() != KeyTimeline::Source::File ||
        !(samplesPerSecond > 0)) {
        if (!KeyMarks->Marks().empty())
            KeyMarks->Clear();
        return;
    }
    std::vector<GraphMark> marks = Keys->marks();
    for (GraphMark& m : marks) {
        m.Start *= samplesPerSecond;
        m.End *= samplesPerSecond;
    }
    KeyMarks->SetMarks(std::move(marks));
}

void TForm1::GoToKey(int index)
{
    const std::vector<TimelineKey>& keys = Keys->keys();
    if (index < 0 || index >= int(keys.size()))
        return;
    if (KeyList)
        KeyList->SelectKey(index);
    // X units per second: a file's spectrogram counts seconds, its oscillogram samples.
    const bool spectrogram = Spectrogram && Spectrogram->Active() && !Spectrogram->File().isEmpty();
    const double unitsPerSecond =
        spectrogram ? 1.0
                    : (shown_.mode == ShownMode::Oscillogram ? Keys->fileRate() * Keys->fileChannels() : 0.0);
    if (!fileShown_ || !(unitsPerSecond > 0))
        return; // live keys have no place on the graph
    const TimelineKey& k = keys[std::size_t(index)];
    const double duration = std::max(k.duration, ShortestKeySeconds);
    const double margin = std::max(duration, KeyMarginSeconds);
    const double lo = (k.start - margin) * unitsPerSecond;
    const double hi = (k.start + duration + margin) * unitsPerSecond;
    const double min = Graph->MinXValue(), max = Graph->MaxXValue();
    const auto visible = [&] { return Graph->Scale() > 100 ? Graph->ViewMaxX() - Graph->ViewMinX() : max - min; };
    const double wanted = std::min(hi - lo, max - min);
    // Zoomed in on time only when the key would be too small to see or would not fit.
    if (double now = visible(); now > 4 * wanted || now < wanted) {
        Graph->setAnchor(QPoint(-1, 0));
        Graph->ZoomTime(now / wanted);
    }
    if (Graph->Scale() <= 100)
        return; // the whole file is in view
    const double width = visible();
    const double left = std::clamp((lo + hi) / 2 - width / 2, min, std::max(min, max - width));
    Graph->SetViewOrigin(left, Graph->ViewMaxY());
}

KeyListWindow* TForm1::OpenKeyList()
{
    if (!KeyList) {
        KeyList = new KeyListWindow(Keys, this);
        connect(KeyList, &KeyListWindow::KeyChosen, this, &TForm1::GoToKey);
        // Beside the main window (to the right, where the navigator does not usually go),
        // kept on the screen.
        QPoint at = frameGeometry().topRight() + QPoint(8, 0);
        if (const QScreen* s = screen()) {
            const QRect avail = s->availableGeometry();
            if (at.x() + KeyList->width() > avail.right())
                at.setX(frameGeometry().left() - 8 - KeyList->width());
            at.setX(std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() - KeyList->width())));
            at.setY(std::clamp(at.y(), avail.top(), std::max(avail.top(), avail.bottom() - KeyList->height())));
        }
        KeyList->move(at);
    }
    KeyList->show();
    KeyList->raise();
    return KeyList;
}

void TForm1::ShowFileLevel()
{
    const FileLevel& l = Keys->level();
    level->setText(l.known ? EventTexts::LevelCaption(EventTexts::FileLevelPercent(l.peak))
                           : QStringLiteral("— %"));
    ind2->resize(EventTexts::LevelBarWidth(l.known ? EventTexts::FileLevelPercent(l.peak) : 0, ind1->width()),
                 ind2->height());
    sbPanels[0]->setText(EventTexts::FileLevelPanel(l.known, l.peakDb, l.rmsDb, separators_));
}

void TForm1::KeyScanFinished(bool ok)
{
    if (!fileShown_)
        return;
    if (!ok) {
        sbPanels[0]->setText(QStringLiteral("Амплитуда файла: не измерена"));
        failures_->report(QStringLiteral("Клавиши файла не найдены: %1").arg(Keys->failure()));
        return;
    }
    ShowFileLevel();
    const std::size_t n = Keys->keys().size();
    if (n > 0)
        failures_->inform(QStringLiteral("Клавиш в файле: %1 (список: Ctrl + правый щелчок по графику, «Клавиши DTMF…»)")
                              .arg(n));
}
