#pragma once
// Saving the spectrogram the view shows: as a PNG picture with axes and colour bar, or as a CSV
// table (a header row "time_s" and each band's centre frequency in Hz, then one row per column:
// the time in seconds where it starts, then the level of each band in dB, lowest band first).
// A file's columns are computed again for the visible range at one column per pixel, from every
// sample, on a worker thread with a progress dialog; live columns are taken as they are. The
// file is written under a temporary name and put in place only when complete, so a cancelled or
// failed export leaves nothing behind.
#include "frequency_bands.h"
#include "spectrogram.h"
#include "spectrogram_picture.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class QProgressDialog;
class QTimer;
class QWidget;

struct SpectrogramExportRequest {
    enum class Kind { Picture, Table };
    Kind kind = Kind::Picture;
    QString path;
    // A file's range to compute: `columns` columns over samples [first, first + length).
    QString file;
    SpectrogramSettings settings;
    long long first = 0, length = 0;
    int columns = 0;
    // Or columns at hand (live): `columns` x bands levels, column by column.
    std::vector<float> levels;
    std::shared_ptr<const FrequencyBands> bands;
    double startSeconds = 0, secondsPerColumn = 0;
    std::vector<SpectrogramKeySpan> keys;
};

class SpectrogramExport : public QObject {
    Q_OBJECT
public:
    // Starts at once; the dialog (a child of `owner`) shows after 300 ms if it is not done.
    SpectrogramExport(SpectrogramExportRequest request, QWidget* owner);
    ~SpectrogramExport() override; // cancels and waits
    bool Running() const { return running_; }
    void Cancel();

signals:
    // The file was written (`error` empty) or not (why, in Russian).
    void Finished(const QString& path, const QString& error);

private:
    void CloseDialog();

    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> permille_ = std::make_shared<std::atomic<int>>(0);
    QProgressDialog* dialog_ = nullptr;
    QTimer* poll_ = nullptr;
    bool running_ = true;
    std::thread worker_;
};
