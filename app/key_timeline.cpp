/*
 * Collects the DTMF keys of either the live capture or a sound file into keys_, which the list
 * window and the graph marks read. Live mode feeds each captured block through a DtmfReceiver on
 * the caller's thread. File mode runs decoding and a peak/RMS measurement on a worker thread that
 * hands results back as queued calls. Every result carries the generation it was started under,
 * and cancelScan raises generation_, so anything an earlier worker posted is ignored. clear,
 * listen and scanFile each reset everything first, so one source is active at a time.
 */
#include "key_timeline.h"

#include "capture_format.h"
#include "capture_stream.h"
#include "dtmf_receiver.h"

#include <QFile>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <exception>
#include <limits>

namespace {
// Keys are shown as decode prints them: letters in upper case.
char KeyChar(char key)
{
    return char(std::toupper(static_cast<unsigned char>(key)));
}

double Decibels(double amplitude)
{
    return amplitude > 0 ? 20 * std::log10(amplitude) : -std::numeric_limits<double>::infinity();
}

// Receiver events to keys: a key-down opens a key, its key-up (or the next key-down) ends it.
class KeyCollector {
public:
    explicit KeyCollector(double rate) : rate_(rate) {}

    // A key-up for a different key leaves the open key alone, and a key-down closes any open key
    // at its own sample. Example at rate 8000: down '5' at sample 800 and up '5' at 1600 give
    // start 0.1 s and duration 0.1 s. A key still open when the events stop produces no entry.
    void take(std::vector<DtmfEvent>& events, std::vector<TimelineKey>& keys)
    {
        for (const DtmfEvent& e : events) {
            if (open_ && (e.down || e.key == openKey_)) {
                keys.push_back({double(openSample_) / rate_, double(e.sample - openSample_) / rate_, KeyChar(openKey_)});
                open_ = false;
            }
            if (e.down) {
                open_ = true;
                openKey_ = e.key;
                openSample_ = e.sample;
            }
        }
        events.clear();
    }

private:
    double rate_;
    bool open_ = false;
    char openKey_ = 0;
    long long openSample_ = 0;
};
} // namespace

struct KeyTimeline::Live {
    DtmfReceiver receiver{double(CaptureSampleRate)};
    std::vector<float> samples;
    std::vector<DtmfEvent> events;
    long long sounding = -1; // index in keys_ of the key still down
    long long heard = 0;     // samples fed since listen()
};

KeyTimeline::KeyTimeline(QObject* parent) : QObject(parent) {}

KeyTimeline::~KeyTimeline()
{
    cancelScan();
}

void KeyTimeline::cancelScan()
{
    ++generation_; // whatever the worker already posted is dropped
    scanning_ = false;
    if (cancelled_)
        cancelled_->store(true);
    // The worker checks the flag once per block it reads, so the join waits for at most one
    // block's work.
    if (worker_.joinable())
        worker_.join();
    cancelled_.reset();
}

void KeyTimeline::clear()
{
    cancelScan();
    live_.reset();
    const bool had = !keys_.empty() || source_ != Source::None;
    keys_.clear();
    source_ = Source::None;
    path_.clear();
    level_ = {};
    failure_.clear();
    fileRate_ = 0;
    fileChannels_ = 0;
    // Changed is emitted only when there was something to clear, so clearing an empty timeline
    // emits nothing.
    if (had)
        emit Changed();
}

void KeyTimeline::listen()
{
    clear();
    source_ = Source::Live;
    live_ = std::make_unique<Live>();
    emit Changed();
}

void KeyTimeline::feed(const std::vector<std::int16_t>& samples)
{
    if (source_ != Source::Live || !live_ || samples.empty())
        return;
    Live& l = *live_;
    // `heard` counts every fed sample, so now() advances even while no key is found.
    l.heard += (long long)samples.size();
    l.samples.resize(samples.size());
    std::transform(samples.begin(), samples.end(), l.samples.begin(),
                   [](std::int16_t s) { return float(s) / 32768.0f; });
    l.receiver.feed(l.samples.data(), l.samples.size(), l.events);
    if (l.events.empty())
        return;
    for (const DtmfEvent& e : l.events) {
        // Event samples count from this Live's own receiver, so times are seconds since listen().
        const double t = double(e.sample) / CaptureSampleRate;
        // Any event, up or down, ends the key still down, with its duration measured to this
        // event. Until then the duration stays 0, which marks() and the list read as still
        // sounding.
        if (l.sounding >= 0 && std::size_t(l.sounding) < keys_.size()) {
            TimelineKey& k = keys_[std::size_t(l.sounding)];
            k.duration = std::max(0.0, t - k.start);
            l.sounding = -1;
        }
        if (e.down) {
            if (keys_.size() >= MaxLiveKeys)
                keys_.erase(keys_.begin(), keys_.begin() + std::ptrdiff_t(keys_.size() - MaxLiveKeys + 1));
            keys_.push_back({t, 0, KeyChar(e.key)});
            l.sounding = (long long)keys_.size() - 1;
        }
    }
    l.events.clear();
    emit Changed();
}

double KeyTimeline::now() const
{
    return live_ ? double(live_->heard) / CaptureSampleRate : 0.0;
}

std::vector<GraphMark> KeyTimeline::marks() const
{
    std::vector<GraphMark> out;
    out.reserve(keys_.size());
    const double heard = now();
    for (const TimelineKey& k : keys_) {
        // A live key still sounding reaches up to the time heard so far. File keys, and live keys
        // whose duration is known, end at start + duration.
        const double end = k.duration > 0 || source_ != Source::Live ? k.start + k.duration : std::max(k.start, heard);
        out.push_back({k.start, end, QString(QLatin1Char(k.key))});
    }
    return out;
}

void KeyTimeline::scanFile(const QString& path)
{
    clear();
    source_ = Source::File;
    path_ = path;
    scanning_ = true;
    const std::uint64_t generation = generation_;
    // The flag is shared, so the worker still holds it after cancelScan resets cancelled_.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    cancelled_ = cancelled;
    const std::string fileName = QFile::encodeName(path).toStdString();
    emit Changed(); // a new source, no keys yet

    // Members are touched only through post, which queues each call to run on this object's
    // thread. The worker itself works on its own locals and captured copies.
    worker_ = std::thread([this, generation, cancelled, fileName] {
        const auto post = [this](auto f) { QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection); };
        try {
            CaptureStream input(fileName, CaptureStream::Output::Native);
            const double rate = input.nativeRate();
            post([this, generation, sourceRate = double(input.sourceRate()), channels = input.sourceChannels()] {
                takeFormat(generation, sourceRate, channels);
            });
            DtmfReceiver receiver(rate);
            KeyCollector collector(rate);
            std::vector<DtmfEvent> events;
            std::vector<TimelineKey> batch;
            std::vector<float> samples(1 << 16);
            double peak = 0, energy = 0;
            long long count = 0;
            // Keys go to the window a few times a second, not one by one; the first at once.
            auto lastPost = std::chrono::steady_clock::time_point{};
            const auto flush = [&](bool force) {
                const auto now = std::chrono::steady_clock::now();
                if (batch.empty() || (!force && now - lastPost < std::chrono::milliseconds(250)))
                    return;
                lastPost = now;
                post([this, generation, keys = std::move(batch)]() mutable { takeBatch(generation, std::move(keys)); });
                batch.clear();
            };
            while (const std::size_t got = input.readNative(samples.data(), samples.size())) {
                // A cancelled scan returns without posting takeEnd. The raised generation already
                // voids its earlier posts.
                if (cancelled->load(std::memory_order_relaxed))
                    return;
                for (std::size_t i = 0; i < got; ++i) {
                    const double x = samples[i];
                    peak = std::max(peak, std::abs(x));
                    energy += x * x;
                }
                count += (long long)got;
                receiver.feed(samples.data(), got, events);
                collector.take(events, batch);
                flush(false);
            }
            receiver.finish(events);
            collector.take(events, batch);
            flush(true);
            FileLevel level;
            level.known = count > 0;
            level.peak = std::min(1.0, peak);
            level.peakDb = Decibels(peak);
            // An empty file gives known false, and FileLevelPanel shows it as not yet measured.
            level.rmsDb = count > 0 ? Decibels(std::sqrt(energy / double(count))) : Decibels(0);
            post([this, generation, level] { takeEnd(generation, true, QString(), level); });
        } catch (const std::exception& e) {
            // An exception that follows a cancellation is not reported.
            if (cancelled->load())
                return;
            const QString error = QString::fromLocal8Bit(e.what());
            post([this, generation, error] { takeEnd(generation, false, error, {}); });
        }
    });
}

void KeyTimeline::takeBatch(std::uint64_t generation, std::vector<TimelineKey> keys)
{
    // Batches from a scan that was cancelled or replaced are dropped here.
    if (generation != generation_)
        return;
    keys_.insert(keys_.end(), keys.begin(), keys.end());
    emit Changed();
}

void KeyTimeline::takeFormat(std::uint64_t generation, double rate, int channels)
{
    if (generation != generation_)
        return;
    fileRate_ = rate;
    fileChannels_ = channels;
}

void KeyTimeline::takeEnd(std::uint64_t generation, bool ok, const QString& error, FileLevel level)
{
    if (generation != generation_)
        return;
    scanning_ = false;
    // takeEnd is the worker's last post, so this join returns promptly.
    if (worker_.joinable())
        worker_.join(); // it has posted its last word and is ending
    cancelled_.reset();
    level_ = level;
    failure_ = error;
    emit Finished(ok);
}
