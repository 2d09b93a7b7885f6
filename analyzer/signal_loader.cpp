/*
 * Runs one file load at a time on a worker thread and posts its progress and result back to the
 * context object's thread. Each start bumps a generation number and makes a fresh cancel flag.
 * Posted calls run only while their generation is still current, so a cancelled or replaced load
 * never reaches the handlers.
 */
#include "signal_loader.h"

#include "audio_decode.h"
#include "hex_dump.h"
#include "wav_reader.h"

#include <QFile>
#include <QMetaObject>

#include <algorithm>
#include <exception>

SignalLoader::SignalLoader(QObject* context, Progress progress, Done done)
    : context_(context), progress_(std::move(progress)), done_(std::move(done))
{
}

SignalLoader::~SignalLoader()
{
    cancel();
}

void SignalLoader::cancel()
{
    ++generation_; // whatever is already on its way back is dropped
    busy_ = false;
    // Setting the flag makes the readers' progress callback return false, so the worker stops
    // within one piece of the file; join then waits for it.
    if (cancelled_)
        cancelled_->store(true);
    if (worker_.joinable())
        worker_.join();
    cancelled_.reset();
}

void SignalLoader::start(const QString& path, LoadedSignal::Kind kind, std::size_t maxSamples)
{
    cancel();
    // The generation is taken after cancel() has bumped it, so this load's posts carry a number
    // that no earlier load shares.
    const std::uint64_t generation = ++generation_;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    cancelled_ = cancelled;
    busy_ = true;

    // Only the context's thread touches generation_, busy_ and the handlers: the worker posts.
    auto post = [this, generation](std::function<void()> f) {
        QMetaObject::invokeMethod(
            context_,
            [this, generation, f = std::move(f)] {
                if (generation == generation_)
                    f();
            },
            Qt::QueuedConnection);
    };
    // The cancel flag is captured by value, so it outlives cancelled_ being reset by a later
    // cancel().
    worker_ = std::thread([this, path, kind, maxSamples, cancelled, post] {
        auto result = std::make_shared<LoadedSignal>();
        result->kind = kind;
        result->path = path;
        result->maxSamples = maxSamples;
        // Starting at -1 makes the first call post, even at 0 %. A fraction of 0.537 gives 53, and
        // later calls that still give 53 post nothing.
        int told = -1;
        auto tell = [&](double fraction) {
            const int percent = int(fraction * 100);
            if (percent != told) { // at most a hundred posts per load
                told = percent;
                post([this, percent] { progress_(percent); });
            }
        };
        try {
            Load(*result, *cancelled, tell);
        } catch (const std::exception& e) {
            result->ok = false;
            result->error = e.what();
        }
        // A cancelled load posts no result; its generation is already stale.
        if (cancelled->load())
            return;
        post([this, result] {
            busy_ = false;
            if (result->kind == LoadedSignal::Kind::HexDump)
                dump_ = result->ok ? std::move(result->dump) : HexDump{};
            done_(*result);
        });
    });
}

void SignalLoader::Load(LoadedSignal& r, const std::atomic<bool>& cancelled,
                        const std::function<void(double)>& tell)
{
    const std::string fileName = QFile::encodeName(r.path).toStdString();
    const ReadProgress progress = [&](double fraction) {
        tell(fraction);
        return !cancelled.load(std::memory_order_relaxed);
    };
    std::vector<double>& samples = r.samples.Y;

    if (r.kind == LoadedSignal::Kind::HexDump) {
        if (!ReadSignalFileLines(fileName, r.dump.lines, r.error) ||
            !DumpValuesFromLines(r.dump.lines, r.dump.values, r.error))
            return;
        // The readings are copied, since dump.values stays in the result for the hex dump as well.
        samples = r.dump.values;
        DumpAnalysis dump;
        TXYSeries spectrum;
        AnalyzeDump(r.dump.values, dump, spectrum);
        r.dump.levels = std::move(dump.DumpLevels);
        r.dump.peakIndex = dump.PeakIndex;
        r.noiseLevel = dump.NoiseLevel;
        r.spectrumX = std::move(spectrum.X);
        r.spectrumY = std::move(spectrum.Y);
    } else if (r.path.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive)) {
        TWavInfo info;
        std::vector<std::int16_t>& pcm = r.samples.Pcm;
        // A whole file is read at 16 bits; a short one then goes on the live scale as doubles,
        // like the part of a file read for its analysis alone.
        if (r.maxSamples == SIZE_MAX ? !LoadWavSamples16(fileName, info, pcm, progress)
                                     : !LoadWavSamples(fileName, info, samples, progress, r.maxSamples)) {
            r.error = info.Error;
            return;
        }
        // EnvelopeFrom is 65536. A 65536-sample WAV is turned into doubles by HighByteOf, and its
        // 16-bit copy is freed by the swap. At 65537 samples the data stays at 16 bits and gets an
        // envelope below.
        if (!pcm.empty() && pcm.size() <= EnvelopeFrom) {
            samples.resize(pcm.size());
            std::transform(pcm.begin(), pcm.end(), samples.begin(), HighByteOf);
            std::vector<std::int16_t>().swap(pcm);
        }
        r.sampleRate = info.SampleRate;
        r.channels = info.Channels;
    } else {
        DecodedAudioInfo info;
        if (!DecodeAudioFile(fileName, info, samples, r.error, progress, r.maxSamples))
            return;
        r.sampleRate = info.SampleRate;
        r.channels = info.Channels;
    }
    if (r.samples.Count() == 0) {
        r.error = "the file holds no samples";
        return;
    }
    if (!r.samples.Pcm.empty())
        BuildEnvelope(r.samples.Pcm.data(), r.samples.Pcm.size(), EnvelopeBlockShift, r.samples.Envelope);
    else if (samples.size() > EnvelopeFrom)
        BuildEnvelope(samples.data(), samples.size(), EnvelopeBlockShift, r.samples.Envelope);
    tell(1.0);
    // ok is set last, so every early return above leaves the result failed with its error.
    r.ok = true;
}
