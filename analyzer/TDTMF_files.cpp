// Offline analysis of WAV, MP3 and hex-dump files. The load runs synchronously on the main thread
// and ends with GetTone and Key; the following FrameTimer ticks show the loaded series for as
// long as live analysis stays off.
#include "TDTMF.h"

#include "audio_decode.h"
#include "hex_dump.h"
#include "spectrum.h"
#include "wav_reader.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

namespace {
// The extension with its dot, in lower case; empty when the file name has no dot.
QString ExtensionOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}
} // namespace

void TDTMF::setLoadWavMp3Sharc_path(const QString& path)
{
    loadPath_ = path;
    if (path.isEmpty() || startRealTime_) {
        loadPath_.clear();
        return;
    }
    AnalysisState& st = Analysis();
    // Released rather than cleared: the last file may have been an hour long.
    std::vector<double>().swap(st.FrameSamples.Y);
    st.SpectrumLevels.Y.clear();
    st.SpectrumSeries.X.clear();
    st.SpectrumSeries.Y.clear();

    const QString ext = ExtensionOf(path);
    if (ext == QLatin1String(".wav") || ext == QLatin1String(".mp3")) {
        LoadSoundFile(path, ext == QLatin1String(".mp3"));
    } else if (!LoadHexDump(path)) {
        return; // no events, and the property keeps the path of the failed load
    }

    emit GetTone(this, st.LevelPercent, st.NoiseLevel, st.a0, st.f0);
    if (!st.KeyText.empty())
        emit Key(this, QString::fromStdString(st.KeyText), st.a1, st.a2, st.f1, st.f2);
    loadPath_.clear();
}

// WAV read directly, MP3 decoded in-process; then the analysis of a live block. A failure ends
// the load where it arose and is reported; the events still follow.
void TDTMF::LoadSoundFile(const QString& path, bool mp3)
{
    AnalysisState& st = Analysis();
    const std::string fileName = QFile::encodeName(path).toStdString();
    const auto fail = [&](const std::string& why) {
        st.FrameSamples.Y.clear();
        reportFailure(tr("Cannot load %1: %2").arg(QFileInfo(path).fileName(), QString::fromStdString(why)));
    };
    try {
        double sampleRate = 0, channels = 0;
        if (mp3) {
            DecodedAudioInfo info;
            std::string error;
            if (!DecodeAudioFile(fileName, info, st.FrameSamples.Y, error))
                return fail(error);
            sampleRate = info.SampleRate;
            channels = info.Channels;
        } else {
            TWavInfo info;
            if (!LoadWavSamples(fileName, info, st.FrameSamples.Y))
                return fail(info.Error);
            sampleRate = info.SampleRate;
            channels = info.Channels;
        }
        if (st.FrameSamples.Y.empty())
            return fail("the file holds no samples");

        ComputeSpectrum(st.FftSize);
        if (st.SpectrumLevels.Y.empty())
            return;
        // Channels stay interleaved, as one signal at channels x the rate.
        const double binWidth = sampleRate * channels / (2.0 * double(st.SpectrumLevels.Y.size()));
        EvaluateSpectrum(binWidth, fftCutMinusAmp_);
    } catch (const std::exception& e) {
        fail(e.what());
    }
}

// Hex-dump data file; false (after reporting why) when it could not be read or holds no values.
bool TDTMF::LoadHexDump(const QString& path)
{
    AnalysisState& st = Analysis();
    std::string error;
    try {
        if (!ReadSignalFileLines(QFile::encodeName(path).toStdString(), st.SignalFileLines, error) ||
            !DumpValuesFromLines(st.SignalFileLines, st.DumpValues, error)) {
            st.SignalFileLines.clear();
            reportFailure(
                tr("Cannot load %1: %2").arg(QFileInfo(path).fileName(), QString::fromStdString(error)));
            return false;
        }
        st.FrameSamples.Y.insert(st.FrameSamples.Y.end(), st.DumpValues.begin(), st.DumpValues.end());
        DumpAnalysis result;
        AnalyzeDump(st.DumpValues, result, st.SpectrumSeries);
        st.DumpLevels = std::move(result.DumpLevels);
        st.PeakIndex = result.PeakIndex;
        st.NoiseLevel = result.NoiseLevel;
        return true;
    } catch (const std::exception& e) {
        reportFailure(tr("Cannot load %1: %2").arg(QFileInfo(path).fileName(), QString::fromUtf8(e.what())));
        return false;
    }
}
