// Offline analysis of WAV, MP3 and hex-dump files. Writing the path starts the load: reading and
// decoding run on a worker thread (signal_loader.h) while the window goes on; the samples, the
// analysis and the events GetTone and Key follow on the main thread once the file is in. The
// following FrameTimer ticks show the loaded series for as long as live analysis stays off.
//
// Settled here:
//  - The property holds the path while the load runs and reads empty afterwards; a failed
//    hex-dump load keeps it and raises no event.
//  - A new path while a load runs replaces that load; an empty path, or live analysis switched
//    back on, drops it.
//  - FLAC and OGG files are sound files too (decoded like MP3), not hex dumps.
#include "TDTMF.h"

#include "file_reasons.h"
#include "hex_dump.h"
#include "signal_loader.h"
#include "spectrum.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdint>

namespace {
// The extension with its dot, in lower case; empty when the file name has no dot.
QString ExtensionOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

} // namespace

bool TDTMF::IsSoundFileName(const QString& path)
{
    static const QStringList sound = {QStringLiteral(".wav"), QStringLiteral(".mp3"), QStringLiteral(".flac"),
                                      QStringLiteral(".ogg"), QStringLiteral(".oga")};
    return sound.contains(ExtensionOf(path));
}

void TDTMF::setLoadWavMp3Sharc_path(const QString& path)
{
    loadPath_ = path;
    if (path.isEmpty() || startRealTime_) {
        loader_->cancel();
        loadPath_.clear();
        return;
    }
    AnalysisState& st = state();
    // The last file may have been an hour long: its series go now, before the next one is read.
    st.Last.frame.refill();
    st.Last.levels.Y.clear();
    st.Last.spectrum.refill();
    const bool sound = IsSoundFileName(path);
    // The transform takes at most the first power of two from FFT_point on (ChooseTransformLength).
    std::size_t maxSamples = SIZE_MAX;
    if (sound && loadAnalysedPartOnly_)
        maxSamples = std::size_t(ChooseTransformLength(SIZE_MAX, st.Settings.fftSize));
    loader_->start(path, sound ? LoadedSignal::Kind::Sound : LoadedSignal::Kind::HexDump, maxSamples);
}

void TDTMF::SignalLoaded(LoadedSignal& loaded)
{
    const QString path = loaded.path;
    const auto fail = [&] {
        reportFailure(
            tr("Cannot load %1: %2").arg(QFileInfo(path).fileName(), FileReasonText(loaded.error)));
    };
    if (loaded.kind == LoadedSignal::Kind::HexDump) {
        if (!TakeLoadedHexDump(loaded)) {
            fail();
            emit FileLoaded(this, path, false);
            return; // no events, and the property keeps the path of the failed load
        }
    } else if (loaded.ok) {
        AnalyseLoadedSound(loaded);
    } else {
        fail(); // the series stay empty; the events still follow
    }

    EmitToneAndKey();
    loadPath_.clear();
    emit FileLoaded(this, path, loaded.kind == LoadedSignal::Kind::HexDump || loaded.ok);
}

// The analysis of a live block on the file's first N samples.
void TDTMF::AnalyseLoadedSound(LoadedSignal& loaded)
{
    AnalysisState& st = state();
    LastAnalysis& last = st.Last;
    last.frame.assign(std::move(loaded.samples));
    const TYSeries& samples = *last.frame;
    // The transform reads the first samples only: those of a file held at 16 bits go on the
    // live scale for it.
    std::vector<double> head;
    if (!samples.Pcm.empty()) {
        head.resize(std::size_t(ChooseTransformLength(samples.Pcm.size(), st.Settings.fftSize)));
        std::transform(samples.Pcm.begin(), samples.Pcm.begin() + std::ptrdiff_t(head.size()), head.begin(),
                       HighByteOf);
    }
    // Channels stay interleaved, as one signal at channels x the rate.
    AnalyseSpectrum(samples.Pcm.empty() ? samples.Y : head, st.Settings,
                    double(loaded.sampleRate) * loaded.channels,
                    {last.levels.Y, last.spectrum.refill(), last.peaks});
}

// The dump itself stays with the loader (loadedDump()).
bool TDTMF::TakeLoadedHexDump(LoadedSignal& loaded)
{
    if (!loaded.ok)
        return false;
    LastAnalysis& last = state().Last;
    last.frame.assign(std::move(loaded.samples));
    TXYSeries& spectrum = last.spectrum.refill(); // its Text stays
    spectrum.X = std::move(loaded.spectrumX);
    spectrum.Y = std::move(loaded.spectrumY);
    last.peaks.noiseLevel = loaded.noiseLevel;
    return true;
}

const HexDump& TDTMF::loadedDump() const
{
    return loader_->dump();
}
