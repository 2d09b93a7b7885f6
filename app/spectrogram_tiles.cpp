/*
 * Keeps a cache of spectrogram tiles keyed by level and index, and feeds their stretches to worker
 * threads. Show, on the GUI thread, maps a view to tiles, cancels unwanted work, creates missing
 * tiles and queues their unfinished stretches. WorkerLoop pops jobs under mutex_, and Compute
 * fills a Work's levels, advancing done[p] atomically. Notify coalesces progress into one queued
 * RefreshSoon, which paces Refresh as it colours new columns into each Tile's pixels. TilesOver
 * and LevelAt read only columns already painted. Open must succeed before Show does anything;
 * Close and the destructor first stop and join the workers.
 */
#include "spectrogram_tiles.h"

#include "colour_map.h"
#include "compute_spectrogram.h"
#include "spectrogram_source.h"

#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>

SpectrogramSettings SpectrogramTiles::SettingsFor(FrequencyScale scale)
{
    SpectrogramSettings s;
    s.bands = 513;
    s.scale = scale;
    // The logarithmic axis spends half its bands below 700 Hz: a longer transform gives them
    // bins of their own.
    s.fftSize = scale == FrequencyScale::Linear ? 1024 : 4096;
    return s;
}

SpectrogramTiles::SpectrogramTiles(QObject* parent) : QObject(parent)
{
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setSingleShot(true);
    connect(refreshTimer_, &QTimer::timeout, this, &SpectrogramTiles::Refresh);
}

SpectrogramTiles::~SpectrogramTiles()
{
    // The threads use this object, so they are joined before any member is destroyed.
    StopWorker();
}

void SpectrogramTiles::StopWorker()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        // A stretch under way sees cancelled through its progress callback. Queued jobs are
        // dropped so that no woken thread takes one.
        for (const Job& j : current_)
            if (j.work)
                j.work->cancelled = true;
        queue_.clear();
    }
    // Every waiting worker wakes to see stop_, and join blocks until each has left its loop.
    wake_.notify_all();
    for (std::thread& t : workers_)
        t.join();
    workers_.clear();
    // Reset only after the threads are gone, so a later Open can start new ones.
    stop_ = false;
    current_.clear();
    pending_ = 0;
}

void SpectrogramTiles::Close()
{
    StopWorker();
    tiles_.clear();
    bands_.reset();
    sources_.clear();
    path_.clear();
    frames_ = 0;
    rate_ = 0;
    lastNeeded_.clear();
}

bool SpectrogramTiles::Open(const QString& path, FrequencyScale scale, QString& error)
{
    // The previous file's workers and tiles go first, even when this open then fails.
    Close();
    std::string why;
    std::unique_ptr<SampleSource> source = OpenSpectrogramSource(QFile::encodeName(path).toStdString(), why);
    if (!source || source->frames() < 1) {
        // An empty source gets a fixed message; a failed open passes on the reader's reason.
        error = source ? QStringLiteral("в файле нет отсчётов") : QString::fromLocal8Bit(why.c_str());
        return false;
    }
    settings_ = SettingsFor(scale);
    try {
        // Checks the settings against the rate once, so that the worker's builders cannot fail.
        SpectrogramBuilder probe(settings_, source->rate(), {0, 1, 1});
        bands_ = std::make_unique<FrequencyBands>(probe.bands());
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
        return false;
    }
    path_ = path;
    scale_ = scale;
    rate_ = source->rate();
    frames_ = source->frames();
    // One reader slot per worker index, matching current_.
    sources_.resize(Workers);
    sources_[0] = std::move(source); // the others open the file when they first need it
    sourcePath_ = QFile::encodeName(path).toStdString();
    // firstView_ is cleared at the end of the next Show, so only that view's tiles are pinned.
    firstView_ = true;
    current_.assign(Workers, Job{});
    // The threads start last, once every field they read is set.
    for (int k = 0; k < Workers; ++k)
        workers_.emplace_back([this, k] { WorkerLoop(k); });
    return true;
}

int SpectrogramTiles::LevelFor(double t0, double t1, int pixels) const
{
    // needed is samples per pixel, and k rises while the next level's column still fits in it. For
    // 10 s at 48000 Hz on 1000 px, needed is 480: 64 << 2 = 256 fits but 512 does not, so k = 2.
    // Zero pixels count as one, and k stops at 40.
    const double needed = (t1 - t0) * rate_ / std::max(1, pixels);
    int k = 0;
    // The coarsest columns no wider than a pixel; and no level whose single tile would hold
    // the whole file several times over.
    while (k < 40 && double(static_cast<long long>(BaseColumnSamples) << (k + 1)) <= needed)
        ++k;
    return k;
}

std::shared_ptr<SpectrogramTiles::Work> SpectrogramTiles::MakeWork(Key key) const
{
    auto w = std::make_shared<Work>();
    w->key = key;
    w->samplesPerColumn = static_cast<long long>(BaseColumnSamples) << key.level;
    w->first = key.index * TileColumns * w->samplesPerColumn;
    // The last tile of the file gets fewer columns, rounded up. At level 0 with 100000 frames,
    // tile 6 starts at 98304, leaving 1696 samples, ceil(1696 / 64) = 27 columns.
    const long long left = frames_ - w->first;
    w->columns =
        int(std::min<long long>(TileColumns, (left + w->samplesPerColumn - 1) / w->samplesPerColumn));
    w->bands = bands_->count();
    // Untouched memory costs nothing until a worker writes its columns there.
    w->levels.reset(new float[std::size_t(w->columns) * std::size_t(w->bands)]);
    // Each stretch starts empty, with done[p] at its first column. With 256 columns, the stretches
    // start at 0, 32, 64 and so on.
    for (int p = 0; p < Stretches; ++p)
        w->done[p] = w->from(p);
    return w;
}

bool SpectrogramTiles::Work::finished() const
{
    // A stretch is done once its count has reached the next stretch's first column.
    for (int p = 0; p < Stretches; ++p)
        if (!stretchDone(p))
            return false;
    return true;
}

bool SpectrogramTiles::Tile::anyPainted() const
{
    for (int p = 0; p < Stretches; ++p)
        if (painted[p] > work->from(p))
            return true;
    return false;
}

bool SpectrogramTiles::Tile::isPainted(int column) const
{
    // Stretches are painted independently, so a column can be painted while an earlier one is not.
    for (int p = 0; p < Stretches; ++p)
        if (column >= work->from(p) && column < work->from(p + 1))
            return column < painted[p];
    return false;
}

void SpectrogramTiles::Show(double t0, double t1, int pixels)
{
    // The negated comparison also rejects NaN windows.
    if (!IsOpen() || !(t1 > t0))
        return;
    const int k = LevelFor(t0, t1, pixels);
    const long long tileSamples = (static_cast<long long>(BaseColumnSamples) << k) * TileColumns;
    // The final tile index. Level 0 tiles hold 16384 samples, so 100000 frames give 99999 / 16384
    // = 6.
    const long long last = (frames_ - 1) / tileSamples;
    // The window's tile range is clamped into the file, and i1 never falls below i0.
    const long long i0 =
        std::clamp<long long>((long long)std::floor(t0 * rate_ / double(tileSamples)), 0, last);
    const long long i1 =
        std::clamp<long long>((long long)std::floor(t1 * rate_ / double(tileSamples)), i0, last);
    std::vector<Key> needed;
    for (long long i = i0; i <= i1; ++i)
        needed.push_back(Key{k, i});
    // The stretches of those tiles that the view overlaps, nearest its middle first.
    const long long columnSamples = static_cast<long long>(BaseColumnSamples) << k;
    const double lo = t0 * rate_, hi = t1 * rate_, middle = (lo + hi) / 2;
    std::vector<std::pair<Key, int>> stretches;
    std::vector<double> distance;
    for (const Key& key : needed) {
        const long long first = key.index * tileSamples;
        const int columns = int(std::min<long long>(TileColumns, (frames_ - first + columnSamples - 1) / columnSamples));
        for (int p = 0; p < Stretches; ++p) {
            // Stretch p's sample span [a, b) uses the same column split as Work::from.
            const double a = double(first + columnSamples * (columns * p / Stretches)),
                         b = double(first + columnSamples * (columns * (p + 1) / Stretches));
            if (b > a && b > lo && a < hi) {
                stretches.emplace_back(key, p);
                distance.push_back(std::abs((a + b) / 2 - middle));
            }
        }
    }
    std::vector<std::size_t> order(stretches.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // stable_sort keeps tile order among stretches at equal distance.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return distance[a] < distance[b]; });
    std::vector<std::pair<Key, int>> wanted;
    for (std::size_t i : order)
        wanted.push_back(stretches[i]);
    // The same stretches in the same order return early, so repaints of an unmoved view queue
    // nothing and cancel nothing.
    if (wanted == lastNeeded_)
        return;
    lastNeeded_ = wanted;
    const auto isNeeded = [&](const Key& key) {
        return std::find(needed.begin(), needed.end(), key) != needed.end();
    };

    std::vector<Job> queue;
    {
        std::lock_guard lock(mutex_);
        // Work under way or queued for tiles outside the view is cancelled; the queue is rebuilt
        // below from scratch.
        for (const Job& j : current_)
            if (j.work && !isNeeded(j.work->key))
                j.work->cancelled = true;
        for (const Job& j : queue_)
            if (!isNeeded(j.work->key))
                j.work->cancelled = true;
        queue_.clear();
    }
    // Unfinished tiles that are no longer wanted go: they would never be finished.
    for (auto it = tiles_.begin(); it != tiles_.end();) {
        const Work& w = *it->second.work;
        // A cancelled tile that did finish stays, since its levels are complete.
        if (!w.finished() && w.cancelled.load())
            it = tiles_.erase(it);
        else
            ++it;
    }
    for (const Key& key : needed) {
        auto it = tiles_.find(key);
        if (it == tiles_.end()) {
            // painted starts equal to done, so Refresh paints nothing until a worker advances a
            // stretch.
            Tile t;
            t.work = MakeWork(key);
            for (int p = 0; p < Stretches; ++p)
                t.painted[p] = t.work->from(p);
            it = tiles_.emplace(key, std::move(t)).first;
        }
        // useClock_ stamps each use for eviction, and pinning, once set, stays.
        it->second.used = ++useClock_;
        it->second.pinned = it->second.pinned || firstView_;
    }
    // New, or queued before and still waiting, or under way.
    for (const auto& [key, p] : wanted) {
        const std::shared_ptr<Work>& w = tiles_.at(key).work;
        // Only stretches not yet complete are queued, in nearest-middle order.
        if (!w->cancelled && !w->stretchDone(p))
            queue.push_back(Job{w, p});
    }
    firstView_ = false;
    {
        std::lock_guard lock(mutex_);
        // A stretch a worker is already running is not queued a second time.
        for (const Job& j : queue)
            if (std::find(current_.begin(), current_.end(), j) == current_.end())
                queue_.push_back(j);
        // Busy reads pending_ without the lock; it counts queued stretches plus live ones under
        // way.
        pending_ = int(queue_.size()) + UnderWay();
    }
    wake_.notify_all();
    // Runs after the needed tiles exist, so the needed list shields them.
    Evict(needed);
    Notify();
}

void SpectrogramTiles::Evict(const std::vector<Key>& needed)
{
    // Drops the least recently used tile that is neither pinned nor needed, until the cache fits.
    // If only shielded tiles remain, it stops above the bound. A running Job's shared_ptr keeps an
    // erased tile's Work alive.
    while (CachedBytes() > MemoryBound) {
        auto victim = tiles_.end();
        for (auto it = tiles_.begin(); it != tiles_.end(); ++it) {
            if (it->second.pinned || std::find(needed.begin(), needed.end(), it->first) != needed.end())
                continue;
            if (victim == tiles_.end() || it->second.used < victim->second.used)
                victim = it;
        }
        if (victim == tiles_.end())
            return;
        tiles_.erase(victim);
    }
}

std::size_t SpectrogramTiles::CachedBytes() const
{
    std::size_t bytes = 0;
    for (const auto& [key, t] : tiles_)
        bytes += std::size_t(t.work->columns) * std::size_t(t.work->bands) * (sizeof(float) + sizeof(quint32));
    return bytes;
}

bool SpectrogramTiles::Busy() const
{
    return pending_.load() > 0;
}

int SpectrogramTiles::UnderWay() const
{
    // Cancelled stretches still running are not counted, so Busy can turn false before their
    // threads return.
    return int(
        std::count_if(current_.begin(), current_.end(), [](const Job& j) { return j.work && !j.work->cancelled; }));
}

void SpectrogramTiles::WorkerLoop(int worker)
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // Sleeps until there is a stop or work; a stop wins over a non-empty queue.
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_)
                return;
            job = queue_.front();
            queue_.pop_front();
            // Recording the job under the same lock lets Show and StopWorker cancel it.
            current_[std::size_t(worker)] = job;
        }
        if (!job.work->cancelled)
            Compute(worker, *job.work, job.stretch);
        // pending_ is recounted after each job. Unless it reached zero, Notify leaves the columns
        // to a paced refresh.
        bool idle = false;
        {
            std::lock_guard lock(mutex_);
            current_[std::size_t(worker)] = Job{};
            pending_ = int(queue_.size()) + UnderWay();
            idle = pending_ == 0;
        }
        if (idle) // the last columns are drawn at once, not when a paced refresh comes
            QMetaObject::invokeMethod(
                this, [this] { RefreshSoon(); }, Qt::QueuedConnection);
        else
            Notify();
    }
}

void SpectrogramTiles::Compute(int worker, Work& w, int stretch)
{
    // A stretch in one thread: a transform costs far less than handing its block to another
    // thread and waiting for it on a busy machine (measured: the hour took 3.7 s in two
    // threads, 0.9 s in one). The workers share a tile's stretches, never their blocks.
    std::unique_ptr<SampleSource>& source = sources_[std::size_t(worker)];
    // Any exception from opening, building or reading cancels the whole tile and posts Failed to
    // the GUI thread.
    try {
        SpectrogramBuilder builder(settings_, rate_,
                                   SpectrogramRange{w.first, w.samplesPerColumn * w.columns, w.columns,
                                                    w.from(stretch), w.from(stretch + 1)});
        SpectrogramRun run;
        // Small blocks for the narrow tiles of a deep zoom, large ones for the rest.
        run.blockFrames = std::size_t(std::clamp<long long>(w.samplesPerColumn * 16, 4096, 65536));
        const std::size_t bands = std::size_t(w.bands);
        std::atomic<int>& stretchDone = w.done[stretch];
        // Given the absolute column index reached, it copies the new columns from the builder
        // before storing done. A reader that loads done therefore finds those levels written. It
        // returns false once the tile is cancelled.
        run.progress = [&](int done) {
            for (int c = stretchDone.load(); c < done; ++c)
                std::memcpy(&w.levels[std::size_t(c) * bands], builder.column(c), bands * sizeof(float));
            if (done > stretchDone.load()) {
                stretchDone.store(done);
                Notify();
            }
            return !w.cancelled.load();
        };
        // The reader starts where the last tile left it: back to the start, from where the
        // computation seeks on (or reads up to) the tile.
        if (!source || !source->seek(0)) {
            std::string why;
            // A reader that is missing or cannot seek back is reopened from the stored path. The
            // worker's slot keeps it for later stretches.
            source = OpenSpectrogramSource(sourcePath_, why);
            if (!source)
                throw std::runtime_error(why);
        }
        ComputeSpectrogram(*source, builder, run);
    } catch (const std::exception& e) {
        w.cancelled = true;
        const QString message = QString::fromLocal8Bit(e.what());
        QMetaObject::invokeMethod(
            this, [this, message] { emit Failed(message); }, Qt::QueuedConnection);
    }
}

void SpectrogramTiles::Notify()
{
    // Only the first caller since the last Refresh posts to the GUI thread; Refresh clears the
    // flag.
    if (!notified_.exchange(true))
        QMetaObject::invokeMethod(
            this, [this] { RefreshSoon(); }, Qt::QueuedConnection);
}

void SpectrogramTiles::RefreshSoon()
{
    // Before any refresh, since counts as a full interval, so the first notice refreshes at once.
    const qint64 since = sinceRefresh_.isValid() ? sinceRefresh_.elapsed() : RefreshMs;
    // Refreshes now once 25 ms have passed or the work has drained. Otherwise one timer is armed
    // for the rest: 10 ms after a refresh, it fires in 15 ms.
    if (since >= RefreshMs || !Busy()) {
        refreshTimer_->stop();
        Refresh();
    } else if (!refreshTimer_->isActive()) {
        refreshTimer_->start(int(RefreshMs - since));
    }
}

void SpectrogramTiles::Refresh()
{
    // Cleared before done is read, so progress made during this pass posts another refresh.
    notified_ = false;
    sinceRefresh_.start();
    const auto& table = ColourMapTable();
    for (auto& [key, t] : tiles_) {
        Work& w = *t.work;
        for (int p = 0; p < Stretches; ++p) {
            const int done = w.done[p].load();
            if (done <= t.painted[p])
                continue;
            if (!t.pixels) // transparent where not yet painted: a coarser tile shows through
                t.pixels = std::make_shared<std::vector<quint32>>(std::size_t(w.columns) * std::size_t(w.bands), 0u);
            quint32* px = t.pixels->data();
            for (int c = t.painted[p]; c < done; ++c) {
                const float* levels = &w.levels[std::size_t(c) * std::size_t(w.bands)];
                for (int b = 0; b < w.bands; ++b)
                    px[std::size_t(w.bands - 1 - b) * std::size_t(w.columns) + std::size_t(c)] =
                        table[std::size_t(LevelToColourIndex(levels[b], TopDb, RangeDb))];
            }
            t.painted[p] = done;
        }
    }
    emit Updated();
    // Idle follows only when nothing is queued or live under way.
    if (!Busy())
        emit Idle();
}

std::vector<ImageTile> SpectrogramTiles::TilesOver(double t0, double t1) const
{
    std::vector<ImageTile> out;
    if (!IsOpen())
        return out;
    // Key's ordering puts higher, coarser levels first, giving the coarse-first draw order. Tiles
    // with nothing painted are left out.
    for (const auto& [key, t] : tiles_) {
        const Work& w = *t.work;
        const double x0 = double(w.first) / rate_,
                     x1 = double(w.first + w.samplesPerColumn * w.columns) / rate_;
        if (x1 < t0 || x0 > t1 || !t.anyPainted())
            continue;
        // The picture shares the tile's pixel buffer and is placed between the tile's start and
        // end times and the outer band edges.
        out.push_back(ImageTile{SharedBufferImage(t.pixels, w.columns, w.bands, 0, w.columns), x0, x1,
                                AxisBottom(*bands_), AxisTop(*bands_)});
    }
    return out;
}

std::optional<float> SpectrogramTiles::LevelAt(double t, double y) const
{
    if (!IsOpen())
        return std::nullopt;
    const int band = BandOf(*bands_, HzOfAxisY(scale_, y));
    // Walking backwards visits the finest levels first. Only painted columns are read, since
    // levels is not cleared.
    for (auto it = tiles_.rbegin(); it != tiles_.rend(); ++it) {
        const Work& w = *it->second.work;
        // Kept as a double so that times before the tile give negative columns and are rejected.
        const double column = std::floor((t * rate_ - double(w.first)) / double(w.samplesPerColumn));
        if (column >= 0 && column < w.columns && it->second.isPainted(int(column)))
            return w.levels[std::size_t(column) * std::size_t(w.bands) + std::size_t(band)];
    }
    return std::nullopt;
}

double SpectrogramTiles::AxisY(FrequencyScale scale, double hz)
{
    return scale == FrequencyScale::Linear ? hz : std::log10(std::max(hz, 1e-3));
}

double SpectrogramTiles::HzOfAxisY(FrequencyScale scale, double y)
{
    return scale == FrequencyScale::Linear ? y : std::pow(10.0, y);
}

double SpectrogramTiles::AxisBottom(const FrequencyBands& bands)
{
    const double low = AxisY(bands.scale(), bands.lowHz()), high = AxisY(bands.scale(), bands.highHz());
    // Half a band step below the lowest band. For example, 513 linear bands from 0 to 24000 Hz
    // step 46.875 Hz, giving a bottom of -23.4375.
    return low - (high - low) / std::max(1, bands.count() - 1) / 2;
}

double SpectrogramTiles::AxisTop(const FrequencyBands& bands)
{
    const double low = AxisY(bands.scale(), bands.lowHz()), high = AxisY(bands.scale(), bands.highHz());
    return high + (high - low) / std::max(1, bands.count() - 1) / 2;
}

int SpectrogramTiles::BandOf(const FrequencyBands& bands, double hz)
{
    const int n = bands.count();
    // The axis position, scaled by n - 1, is rounded to the nearest band and clamped into range.
    return std::clamp(int(std::lround(bands.axisPosition(hz) * (n - 1))), 0, n - 1);
}
