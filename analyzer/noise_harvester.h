#pragma once
// The noise random-bit generator as a feature: every captured sample gives one bit; a block of
// bits completes with its statistics (reported through the handler) and, while saving is on, is
// appended to test.dat. A failing save never stops capture; it is reported once through the
// feature's reports, and so is its return.
#include "feature_reports.h"
#include "noise_stats.h"
#include "shared_series.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class NoiseHarvester {
public:
    // A completed block: its statistics and its bits (a snapshot the handler may keep).
    using BlockHandler = std::function<void(const TStat& stats, const TBSnapshot& bits)>;

    // `programFolder`: where test.dat goes when it is writable (with a trailing separator).
    NoiseHarvester(QString programFolder, FeatureReports reports, BlockHandler onBlock);
    NoiseHarvester(const NoiseHarvester&) = delete;
    NoiseHarvester& operator=(const NoiseHarvester&) = delete;

    // Samples per block; below 1 acts as 1.
    int blockLength() const { return blockLength_; }
    void setBlockLength(int n) { blockLength_ = n; }
    bool saveToFile() const { return saveToFile_; }
    // Switched on, it says where test.dat is (notice); switched off, it writes the bits gathered.
    void setSaveToFile(bool v);
    const QString& programFolder() const { return programFolder_; }
    void setProgramFolder(const QString& folder) { programFolder_ = folder; }

    // Captured bytes (unsigned 8-bit, 128 silence); the separators write the report's numbers.
    void harvest(const std::uint8_t* data, std::size_t count, const NumberSeparators& sep);
    // Writes the saved bits not yet written.
    void flush();
    // Starts a new block: the bits gathered so far are dropped.
    void dropBlock() { bits_.refill(); }

    // The block being gathered, and the statistics of the last one completed.
    const TBSeries& bits() const { return *bits_; }
    const TStat& stats() const { return stats_; }

    // Saved bits are written together once this many more samples were harvested: a quarter of
    // a second of sound, however short the blocks.
    static constexpr std::size_t WriteEverySamples = 44100 / 4;

private:
    void completeBlock(const NumberSeparators& sep);
    void saveBlock(const TBSeries& bits);
    QString filePath();

    QString programFolder_;
    FeatureReports reports_;
    BlockHandler onBlock_;
    int blockLength_ = 50000;
    bool saveToFile_ = false;

    SharedSeries<TBSeries> bits_;
    NoiseAccumulators sums_;
    TStat stats_;

    QString filePath_;                  // where test.dat goes, settled at the first save
    bool fileFailureReported_ = false;  // a failing test.dat is reported once, until it works again
    bool fileFallback_ = false;         // test.dat is in the user's data folder (said as a failure)
    std::vector<std::uint8_t> pending_; // saved bits not yet written
    std::size_t sinceWrite_ = 0;        // samples of saved blocks since the last write
    bool writeDue_ = false;             // the next saved block is written at once
};
