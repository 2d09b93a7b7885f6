// Noise random-bit generator: harvest of captured samples and block reports.
//
// Settled here:
//  - A block length below 1 acts as 1.
//  - A block length lowered below the bits already gathered completes the block with the next
//    harvested sample, with every bit gathered so far; its statistics use that real count.
//  - test.dat lives next to the executable when that folder is writable (where a user of the
//    program looks for it); otherwise in the user's data folder, which is said once through
//    Failure. The place is settled at the first save, so one run never splits its bits.
//  - A failing save never stops capture: the block's report still goes out, the failure is
//    reported once (until a save works again, which is reported too), and the file keeps only
//    whole blocks.
//  - The file is written at most a few times a second of sound: short blocks (down to one
//    sample) are gathered and appended together once NoiseWriteEverySamples more samples have
//    been harvested. The first block after saving is switched on goes at once; what is gathered
//    is written when saving is switched off and when the component goes.
//  - When saving is switched on, where the file is is settled and said (Notice) once.
#include "TDTMF.h"

#include "bit_file.h"
#include "noise_stats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

void TDTMF::HarvestNoise(const std::uint8_t* data, std::size_t count)
{
    AnalysisState& st = state();
    const std::size_t blockLength = noiseBufSize_ < 1 ? 1 : std::size_t(noiseBufSize_);
    // One edit per captured block, and a new one after each report (a reader may hold its bits).
    TBSeries* bits = &st.NoiseBits.edit();
    for (std::size_t i = 0; i < count; ++i) {
        if (HarvestNoiseBit(st.Noise, *bits, int(data[i]) - 128, blockLength)) {
            CompleteNoiseBlock();
            bits = &st.NoiseBits.edit();
        }
    }
}

void TDTMF::CompleteNoiseBlock()
{
    AnalysisState& st = state();
    const NoiseAccumulators& acc = st.Noise;
    st.NoiseStats =
        ComputeNoiseStats(st.NoiseBits->B.size(), acc.sum, acc.sumSq, acc.sumCube, acc.sumQuad, acc.sumLag,
                          st.Settings.separators);
    st.Noise = NoiseAccumulators{};

    if (noiseSaveToFile_)
        SaveNoiseBlock(*st.NoiseBits);

    const auto& t = st.NoiseStats.texts;
    auto q = [](const std::string& s) { return QString::fromStdString(s); };
    emit GenRandom_NoiseSoundCard_Data(this, q(t[0]), q(t[1]), q(t[2]), q(t[3]), q(t[4]), q(t[5]), q(t[6]),
                                       st.NoiseBits.snapshot());
    st.NoiseBits.refill(); // keeps its storage unless a handler kept the bits
}

QString TDTMF::NoiseFilePath()
{
    if (!noiseFilePath_.isEmpty())
        return noiseFilePath_;
    const QString fileName = QStringLiteral("test.dat");
    const QString appDir = QString::fromStdString(state().AppDir);
    const QFileInfo dir(appDir);
    if (!appDir.isEmpty() && dir.isDir() && dir.isWritable()) {
        noiseFilePath_ = QDir(appDir).filePath(fileName);
        return noiseFilePath_;
    }
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dataDir.isEmpty() || !QDir().mkpath(dataDir)) {
        // Nowhere better: keep the usual place and let the write report what is wrong.
        noiseFilePath_ = QDir(appDir).filePath(fileName);
        return noiseFilePath_;
    }
    noiseFilePath_ = QDir(dataDir).filePath(fileName);
    noiseFileFallback_ = true;
    reportFailure(tr("The program folder %1 is not writable: noise bits are saved to %2")
                      .arg(QDir::toNativeSeparators(appDir), QDir::toNativeSeparators(noiseFilePath_)));
    return noiseFilePath_;
}

void TDTMF::setGenRandom_NoiseSoundCard_SaveToFile(bool v)
{
    if (v == noiseSaveToFile_)
        return;
    noiseSaveToFile_ = v;
    if (!v) {
        FlushNoiseFile();
        return;
    }
    noiseWriteDue_ = true; // the first block goes at once
    if (noiseFilePath_.isEmpty() && !state().AppDir.empty()) {
        const QString path = NoiseFilePath();
        if (!noiseFileFallback_)
            reportNotice(tr("Noise bits are appended to %1").arg(QDir::toNativeSeparators(path)));
    }
}

void TDTMF::SaveNoiseBlock(const TBSeries& bits)
{
    noisePending_.insert(noisePending_.end(), bits.B.begin(), bits.B.end());
    noiseSinceWrite_ += bits.B.size();
    if (noiseWriteDue_ || noiseSinceWrite_ >= NoiseWriteEverySamples)
        FlushNoiseFile();
}

void TDTMF::FlushNoiseFile()
{
    noiseWriteDue_ = false;
    noiseSinceWrite_ = 0;
    if (noisePending_.empty())
        return;
    const QString path = NoiseFilePath();
    const FileAppendResult r =
        AppendBytesToFile(QFile::encodeName(path).toStdString(), noisePending_.data(), noisePending_.size());
    noisePending_.clear();
    if (r.ok) {
        if (noiseFileFailureReported_) {
            noiseFileFailureReported_ = false;
            reportNotice(tr("Noise bits are saved to %1 again").arg(QDir::toNativeSeparators(path)));
        }
        return;
    }
    if (!noiseFileFailureReported_) {
        noiseFileFailureReported_ = true;
        reportFailure(tr("Cannot write %1 (%2): noise blocks are not saved until it can be written")
                          .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(r.error.c_str())));
    }
}
