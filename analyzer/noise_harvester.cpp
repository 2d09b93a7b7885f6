// Settled here:
//  - A block length below 1 acts as 1.
//  - A block length lowered below the bits already gathered completes the block with the next
//    harvested sample, with every bit gathered so far; its statistics use that real count.
//  - test.dat lives next to the executable when that folder is writable (where a user of the
//    program looks for it); otherwise in the user's data folder, which is said once as a
//    failure. The place is settled at the first save, so one run never splits its bits.
//  - A failing save never stops capture: the block's report still goes out, the failure is
//    reported once (until a save works again, which is reported too), and the file keeps only
//    whole blocks.
//  - The file is written at most a few times a second of sound: short blocks (down to one
//    sample) are gathered and appended together once WriteEverySamples more samples have been
//    harvested. The first block after saving is switched on goes at once; what is gathered is
//    written when saving is switched off and when the component goes.
//  - When saving is switched on, where the file is is settled and said (notice) once.
#include "noise_harvester.h"

#include "bit_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

NoiseHarvester::NoiseHarvester(QString programFolder, FeatureReports reports, BlockHandler onBlock)
    : programFolder_(std::move(programFolder)), reports_(std::move(reports)), onBlock_(std::move(onBlock))
{
}

void NoiseHarvester::harvest(const std::uint8_t* data, std::size_t count, const NumberSeparators& sep)
{
    const std::size_t blockLength = blockLength_ < 1 ? 1 : std::size_t(blockLength_);
    // One edit per captured block, and a new one after each report (a reader may hold its bits).
    TBSeries* bits = &bits_.edit();
    for (std::size_t i = 0; i < count; ++i) {
        if (HarvestNoiseBit(sums_, *bits, int(data[i]) - 128, blockLength)) {
            completeBlock(sep);
            bits = &bits_.edit();
        }
    }
}

void NoiseHarvester::completeBlock(const NumberSeparators& sep)
{
    stats_ = ComputeNoiseStats(bits_->B.size(), sums_.sum, sums_.sumSq, sums_.sumCube, sums_.sumQuad,
                               sums_.sumLag, sep);
    sums_ = NoiseAccumulators{};
    if (saveToFile_)
        saveBlock(*bits_);
    onBlock_(stats_, bits_.snapshot());
    bits_.refill(); // keeps its storage unless a handler kept the bits
}

QString NoiseHarvester::filePath()
{
    if (!filePath_.isEmpty())
        return filePath_;
    const QString fileName = QStringLiteral("test.dat");
    const QFileInfo dir(programFolder_);
    if (!programFolder_.isEmpty() && dir.isDir() && dir.isWritable()) {
        filePath_ = QDir(programFolder_).filePath(fileName);
        return filePath_;
    }
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dataDir.isEmpty() || !QDir().mkpath(dataDir)) {
        // Nowhere better: keep the usual place and let the write report what is wrong.
        filePath_ = QDir(programFolder_).filePath(fileName);
        return filePath_;
    }
    filePath_ = QDir(dataDir).filePath(fileName);
    fileFallback_ = true;
    reports_.failure(QCoreApplication::translate(
                         "TDTMF", "The program folder %1 is not writable: noise bits are saved to %2")
                         .arg(QDir::toNativeSeparators(programFolder_), QDir::toNativeSeparators(filePath_)));
    return filePath_;
}

void NoiseHarvester::setSaveToFile(bool v)
{
    if (v == saveToFile_)
        return;
    saveToFile_ = v;
    if (!v) {
        flush();
        return;
    }
    writeDue_ = true; // the first block goes at once
    if (filePath_.isEmpty() && !programFolder_.isEmpty()) {
        const QString path = filePath();
        if (!fileFallback_)
            reports_.notice(QCoreApplication::translate("TDTMF", "Noise bits are appended to %1")
                                .arg(QDir::toNativeSeparators(path)));
    }
}

void NoiseHarvester::saveBlock(const TBSeries& bits)
{
    pending_.insert(pending_.end(), bits.B.begin(), bits.B.end());
    sinceWrite_ += bits.B.size();
    if (writeDue_ || sinceWrite_ >= WriteEverySamples)
        flush();
}

void NoiseHarvester::flush()
{
    writeDue_ = false;
    sinceWrite_ = 0;
    if (pending_.empty())
        return;
    const QString path = filePath();
    const FileAppendResult r =
        AppendBytesToFile(QFile::encodeName(path).toStdString(), pending_.data(), pending_.size());
    pending_.clear();
    if (r.ok) {
        if (fileFailureReported_) {
            fileFailureReported_ = false;
            reports_.notice(QCoreApplication::translate("TDTMF", "Noise bits are saved to %1 again")
                                .arg(QDir::toNativeSeparators(path)));
        }
        return;
    }
    if (!fileFailureReported_) {
        fileFailureReported_ = true;
        reports_.failure(
            QCoreApplication::translate(
                "TDTMF", "Cannot write %1 (%2): noise blocks are not saved until it can be written")
                .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(r.error.c_str())));
    }
}
