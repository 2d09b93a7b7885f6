#pragma once
// A file's spectrogram in tiles, computed on a worker thread from every sample of the file and
// drawn as it is computed.
//
// Levels of detail: at level k a column covers BaseColumnSamples << k samples, and tile i of
// level k covers the TileColumns columns from sample i * TileColumns * (BaseColumnSamples << k).
// A view of T seconds on P pixels asks for the coarsest level whose columns are no wider than
// T / P, so each pixel column gets a column of its own, and for the tiles of that level that it
// overlaps. Tiles are the same whatever view asked for them, so a scroll reuses the tiles it
// still overlaps and computes only the new ones.
//
// Memory: finished tiles stay cached (levels as floats for the hint, and their picture) up to
// MemoryBound bytes; beyond it the tiles used longest ago go first, but never those of the
// first view of the file (the whole file) nor those the view shows. A tile costs
// TileColumns x bands x 8 bytes: 1 MB at 513 bands, so the bound holds 64 of them.
//
// Drawing: the view draws every cached tile it overlaps, coarse first, so that while a finer
// tile is being computed the coarser one shows through its columns not yet done.
//
// Workers: each tile is split into Stretches stretches of neighbouring columns, and Workers
// threads take the stretches a view overlaps in turn, each reading the file with a reader of
// its own. So the tiles of a view are computed side by side and evenly however many there are,
// the threads share nothing while they compute, and what a view does not show of its tiles is
// left for a view that does (the coarser tile shows there meanwhile). The columns are those
// of one pass.

#include "frequency_bands.h"
#include "image_layer.h"
#include "sample_source.h"
#include "shared_image.h"
#include "spectrogram.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QTimer;

class SpectrogramTiles : public QObject {
    Q_OBJECT
public:
    static constexpr int TileColumns = 256;
    static constexpr int BaseColumnSamples = 64;
    static constexpr std::size_t MemoryBound = std::size_t(64) << 20;
    static constexpr float TopDb = 0, RangeDb = 120;
    static constexpr int Workers = 2;
    static constexpr int Stretches = 8; // per tile
    // While tiles are computed, new columns are drawn at most this often: each Updated
    // redraws the graph, and drawing at the workers' pace took a core away from them.
    static constexpr int RefreshMs = 25;

    // How a file's spectrogram is made: transform length and window per frequency scale.
    static SpectrogramSettings SettingsFor(FrequencyScale scale);

    explicit SpectrogramTiles(QObject* parent = nullptr);
    ~SpectrogramTiles() override; // cancels and waits for the worker

    // Opens the file and forgets the last one's tiles. False with the reason when it cannot be
    // read (the caller says so).
    bool Open(const QString& path, FrequencyScale scale, QString& error);
    void Close();
    bool IsOpen() const { return bands_ != nullptr; }
    QString Path() const { return path_; }
    FrequencyScale Scale() const { return scale_; }
    double Rate() const { return rate_; }
    long long Frames() const { return frames_; }
    double Seconds() const { return rate_ > 0 ? double(frames_) / rate_ : 0; }
    const FrequencyBands* Bands() const { return bands_.get(); }

    // The view [t0, t1] seconds on `pixels` columns: the tiles it needs are computed, nearest
    // the middle first; a tile under way that it does not need is cancelled.
    void Show(double t0, double t1, int pixels);
    // The level a view of (t1 - t0) seconds on `pixels` columns asks for.
    int LevelFor(double t0, double t1, int pixels) const;

    // The cached tiles over [t0, t1], coarse first, as pictures placed in seconds and on the
    // frequency axis (Hz, or log10 Hz on the logarithmic scale).
    std::vector<ImageTile> TilesOver(double t0, double t1) const;
    // The level in dB at (t seconds, y on the frequency axis) from the finest tile that has it.
    std::optional<float> LevelAt(double t, double y) const;
    // Y of a frequency on the picture's axis (Hz, or log10 Hz on the logarithmic scale), and back.
    static double AxisY(FrequencyScale scale, double hz);
    static double HzOfAxisY(FrequencyScale scale, double y);
    // The picture's frequency axis: bottom and top edges (the outer edges of the outer bands).
    static double AxisBottom(const FrequencyBands& bands);
    static double AxisTop(const FrequencyBands& bands);
    // The band nearest a frequency.
    static int BandOf(const FrequencyBands& bands, double hz);

    // True while tiles are being computed or wait for it.
    bool Busy() const;
    std::size_t CachedBytes() const;
    int CachedTiles() const { return int(tiles_.size()); }

signals:
    // New columns are in the tiles' pictures (coalesced: one signal for all the worker finished
    // since the last).
    void Updated();
    // A tile could not be computed (a read error): why.
    void Failed(const QString& message);
    // Every tile the last view asked for is done.
    void Idle();

private:
    struct Key {
        int level = 0;
        long long index = 0;
        bool operator<(const Key& o) const { return level != o.level ? level > o.level : index < o.index; }
        bool operator==(const Key& o) const { return level == o.level && index == o.index; }
    };
    // What the workers fill and the GUI thread reads: in stretch p, the levels of columns
    // [from(p), done[p]).
    struct Work {
        Key key;
        long long first = 0, samplesPerColumn = 0;
        int columns = 0, bands = 0;
        std::unique_ptr<float[]> levels; // not cleared: only columns done are read
        std::atomic<int> done[Stretches];
        std::atomic<bool> cancelled{false};
        int from(int p) const { return columns * p / Stretches; }
        bool stretchDone(int p) const { return done[p].load() == from(p + 1); }
        bool finished() const;
    };
    // One worker's share of a tile.
    struct Job {
        std::shared_ptr<Work> work;
        int stretch = 0;
        bool operator==(const Job& o) const { return work == o.work && stretch == o.stretch; }
    };
    struct Tile {
        std::shared_ptr<Work> work;
        PixelBuffer pixels; // columns x bands, highest band in the top row; made at the first paint
        int painted[Stretches] = {};
        bool pinned = false;
        std::uint64_t used = 0;
        bool anyPainted() const;
        bool isPainted(int column) const;
    };

    std::shared_ptr<Work> MakeWork(Key key) const;
    void Evict(const std::vector<Key>& needed);
    int UnderWay() const; // stretches under way and still wanted; under mutex_
    void WorkerLoop(int worker);
    void Compute(int worker, Work& w, int stretch);
    void Notify();
    // On the GUI thread after a Notify: refreshes now, or once RefreshMs have passed since the
    // last while the workers are still busy.
    void RefreshSoon();
    // Takes the columns the workers have finished into the tiles' pictures.
    void Refresh();
    void StopWorker();

    QString path_;
    FrequencyScale scale_ = FrequencyScale::Linear;
    SpectrogramSettings settings_;
    double rate_ = 0;
    long long frames_ = 0;
    std::unique_ptr<FrequencyBands> bands_;
    std::map<Key, Tile> tiles_; // GUI thread
    std::uint64_t useClock_ = 0;
    bool firstView_ = true;
    std::vector<std::pair<Key, int>> lastNeeded_; // tiles' stretches the last view overlapped

    // Shared with the workers.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::vector<Job> current_; // per worker: the stretch under way, or none
    bool stop_ = false;
    std::vector<std::unique_ptr<SampleSource>> sources_; // per worker, its alone once it runs
    std::string sourcePath_;
    std::atomic<bool> notified_{false}; // a refresh is coming; the workers need not ask again
    QElapsedTimer sinceRefresh_;
    QTimer* refreshTimer_ = nullptr;
    std::atomic<int> pending_{0}; // stretches queued or under way
    std::vector<std::thread> workers_;
};
