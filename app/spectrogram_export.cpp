/*
 * Writes a spectrogram to a file on a worker thread: it either recomputes a file's range or takes
 * live columns, then writes a CSV table or a rendered PNG through a QSaveFile. The worker shares
 * only the cancel flag and a 0 to 1000 progress count with the GUI thread; a 100 ms timer copies
 * that count into the dialog. The result comes back as a queued call that clears running_, closes
 * the dialog and emits Finished. Destruction cancels the worker and joins it before the dialog
 * goes.
 */
#include "spectrogram_export.h"

#include "compute_spectrogram.h"
#include "spectrogram_source.h"

#include <QFile>
#include <QImage>
#include <QProgressDialog>
#include <QSaveFile>
#include <QTimer>

#include <cstdio>
#include <exception>

namespace {
struct Columns {
    std::vector<float> levels;
    std::shared_ptr<const FrequencyBands> bands;
    std::vector<double> starts; // seconds
    double endSeconds = 0;
};

// The file's range, computed again. False when cancelled; throws on a read error.
bool ComputeColumns(const SpectrogramExportRequest& r, Columns& out, std::atomic<bool>& cancelled,
                    std::atomic<int>& permille)
{
    std::string why;
    auto source = OpenSpectrogramSource(QFile::encodeName(r.file).toStdString(), why);
    if (!source)
        throw std::runtime_error(why);
    const double rate = source->rate();
    SpectrogramBuilder builder(r.settings, rate, SpectrogramRange{r.first, r.length, r.columns});
    SpectrogramRun run;
    run.progress = [&](int done) {
        // Computing fills 0 to 900 of the count. Example: 100 of 400 columns gives 225. The max
        // keeps zero columns from dividing by zero. Returning false stops ComputeSpectrogram.
        permille = int(900.0 * done / std::max(1, r.columns));
        return !cancelled.load();
    };
    if (!ComputeSpectrogram(*source, builder, run))
        return false;
    // Levels are stored column by column, each column holding `bands` values, the lowest band
    // first.
    const std::size_t bands = std::size_t(builder.bands().count());
    out.bands = std::make_shared<FrequencyBands>(builder.bands());
    out.levels.resize(std::size_t(builder.columnsDone()) * bands);
    for (int c = 0; c < builder.columnsDone(); ++c) {
        std::copy(builder.column(c), builder.column(c) + bands,
                  out.levels.begin() + std::ptrdiff_t(c * bands));
        out.starts.push_back(builder.columnStartSeconds(c));
    }
    // Example: first 48000, length 96000 at 48000 Hz ends at 3 s.
    out.endSeconds = double(r.first + r.length) / rate;
    return true;
}

bool WriteTable(QSaveFile& file, const Columns& c, std::atomic<bool>& cancelled, std::atomic<int>& permille)
{
    std::string line = "time_s";
    char number[64];
    // The header row holds each centre frequency with up to ten significant digits.
    for (double hz : c.bands->centres()) {
        std::snprintf(number, sizeof number, ",%.10g", hz);
        line += number;
    }
    line += '\n';
    const std::size_t bands = std::size_t(c.bands->count());
    for (std::size_t col = 0; col < c.starts.size(); ++col) {
        // `line` always holds the row still to be written: the header on the first pass, each row
        // on the pass after it, and the last row after the loop.
        if (file.write(line.data(), qint64(line.size())) != qint64(line.size()))
            return false;
        if (cancelled.load())
            return false;
        // Writing fills 900 to 1000. Example: row 50 of 200 gives 925.
        permille = 900 + int(100.0 * double(col) / double(c.starts.size()));
        std::snprintf(number, sizeof number, "%.6f", c.starts[col]);
        line = number;
        const float* levels = &c.levels[col * bands];
        for (std::size_t b = 0; b < bands; ++b) {
            std::snprintf(number, sizeof number, ",%.2f", double(levels[b]));
            line += number;
        }
        line += '\n';
    }
    return file.write(line.data(), qint64(line.size())) == qint64(line.size());
}
} // namespace

SpectrogramExport::SpectrogramExport(SpectrogramExportRequest request, QWidget* owner)
{
    dialog_ = new QProgressDialog(QStringLiteral("Сохранение спектрограммы…"), QStringLiteral("Отмена"), 0,
                                  1000, owner);
    // The dialog appears only after 300 ms. With automatic close and reset off, reaching 1000
    // leaves it shown until CloseDialog() closes it.
    dialog_->setMinimumDuration(300);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    connect(dialog_, &QProgressDialog::canceled, this, [this] { Cancel(); });
    poll_ = new QTimer(dialog_);
    // The dialog is updated only on the GUI thread, by polling the shared count that the worker
    // writes.
    connect(poll_, &QTimer::timeout, dialog_, [d = dialog_, p = permille_] { d->setValue(p->load()); });
    poll_->start(100);

    // The worker holds its own shared_ptr copies of the cancel flag and the count.
    worker_ = std::thread([this, r = std::move(request), c = cancelled_, p = permille_] {
        QString error;
        try {
            Columns columns;
            bool ok = true;
            if (!r.file.isEmpty()) {
                ok = ComputeColumns(r, columns, *c, *p);
            } else {
                // Live columns are taken as they are. Example: start 2.0 s at 0.01 s per column
                // puts column 3 at 2.03 s.
                columns.levels = r.levels;
                columns.bands = r.bands;
                for (int i = 0; i < r.columns; ++i)
                    columns.starts.push_back(r.startSeconds + i * r.secondsPerColumn);
                columns.endSeconds = r.startSeconds + r.columns * r.secondsPerColumn;
            }
            QSaveFile file(r.path);
            // After a cancelled computation `ok` is false, so no file is opened and the end check
            // reports the cancellation.
            if (ok && !file.open(QIODevice::WriteOnly))
                error = file.errorString();
            else if (ok && r.kind == SpectrogramExportRequest::Kind::Table) {
                ok = WriteTable(file, columns, *c, *p) && file.commit();
                // A failure caused by cancelling gets no file error; the cancelled message below
                // replaces it.
                if (!ok && !c->load())
                    error = file.errorString();
            } else if (ok) {
                SpectrogramPicture picture;
                picture.columns = int(columns.starts.size());
                picture.levels = columns.levels.data();
                picture.bands = columns.bands.get();
                picture.startSeconds = columns.starts.empty() ? 0 : columns.starts.front();
                picture.endSeconds = columns.endSeconds;
                picture.keys = r.keys;
                picture.showKeys = !r.keys.empty();
                const QImage image = RenderSpectrogramPicture(picture);
                // The picture is rendered in the worker, and the cancel flag is checked once more
                // before saving.
                ok = !c->load() && image.save(&file, "PNG") && file.commit();
                if (!ok && !c->load())
                    error = QStringLiteral("не удаётся записать файл");
            }
            if (!ok && c->load())
                error = QStringLiteral("сохранение отменено");
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
        // The result goes to the GUI thread queued, so running_ and the dialog change only there.
        QMetaObject::invokeMethod(
            this,
            [this, path = r.path, error] {
                running_ = false;
                CloseDialog();
                emit Finished(path, error);
            },
            Qt::QueuedConnection);
    });
}

void SpectrogramExport::Cancel()
{
    cancelled_->store(true);
    // The dialog closes at once after a cancel.
    CloseDialog(); // at once: the worker's report follows when it has stopped
}

void SpectrogramExport::CloseDialog()
{
    poll_->stop();
    dialog_->reset();
    dialog_->hide();
}

SpectrogramExport::~SpectrogramExport()
{
    // The flag is set before the join, so a running progress callback returns false and the worker
    // ends.
    cancelled_->store(true);
    if (worker_.joinable())
        worker_.join();
    // The dialog is deleted only after the join, and the poll timer, its child, goes with it.
    delete dialog_;
}
