// A file's spectrogram tiles: the level a view asks for, levels where the tone is, a memory bound
// that holds however many views were asked for, and the whole file's tiles kept through it.
#include "compute_spectrogram.h"
#include "event_loop.h"
#include "spectrogram_tiles.h"
#include "wav_builder.h"
#include "wav_file_source.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace {
bool WaitIdle(const SpectrogramTiles& t)
{
    const bool idle = waitUntil([&] { return !t.Busy(); }, 20000);
    QCoreApplication::processEvents(); // the last columns into the pictures
    return idle;
}

class SpectrogramTilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("tone.wav"));
        // 2 kHz at -20 dBFS for a minute.
        test_wav::WriteLongWav(QFile::encodeName(path).toStdString(), 60, [](std::uint32_t i) {
            return 3277 * std::sin(2 * M_PI * 2000 * i / 44100.0);
        });
        QString error;
        ASSERT_TRUE(tiles.Open(path, FrequencyScale::Linear, error)) << error.toStdString();
    }
    QTemporaryDir dir;
    QString path;
    SpectrogramTiles tiles;
};

TEST_F(SpectrogramTilesTest, AViewAsksForColumnsNoWiderThanAPixel)
{
    struct Case {
        double seconds;
        int pixels;
    } cases[] = {{60, 300}, {60, 1600}, {1, 300}, {0.01, 300}, {3600, 400}, {3600 * 24, 2000}};
    for (const Case& c : cases) {
        const int k = tiles.LevelFor(0, c.seconds, c.pixels);
        const double column = double(SpectrogramTiles::BaseColumnSamples << k);
        const double pixel = c.seconds * 44100 / c.pixels;
        EXPECT_LE(column, std::max(pixel, double(SpectrogramTiles::BaseColumnSamples))) << c.seconds;
        if (k > 0) {
            EXPECT_GT(2 * column, pixel) << c.seconds << ": a coarser level would do";
        }
    }
}

TEST_F(SpectrogramTilesTest, ManyViewsStayWithinTheMemoryBoundAndKeepTheWholeFile)
{
    tiles.Show(0, 60, 300);
    ASSERT_TRUE(WaitIdle(tiles));
    const std::size_t whole = tiles.CachedBytes();
    EXPECT_GT(whole, 0u);
    ASSERT_TRUE(tiles.LevelAt(30, 2000).has_value());
    EXPECT_NEAR(*tiles.LevelAt(30, 2000), -20, 1.5);

    // Narrow views all over the file, each at the finest level: more tiles than the bound holds.
    const int views = int(SpectrogramTiles::MemoryBound / (256 * 513 * 8)) + 20;
    for (int i = 0; i < views; ++i) {
        const double t0 = 0.1 + i * (59.0 / views);
        tiles.Show(t0, t0 + 0.2, 300);
        ASSERT_TRUE(WaitIdle(tiles)) << i;
        ASSERT_LE(tiles.CachedBytes(), SpectrogramTiles::MemoryBound) << i;
        // The view's own tile is there, complete, at the tone's level.
        ASSERT_TRUE(tiles.LevelAt(t0 + 0.1, 2000).has_value()) << i;
        EXPECT_NEAR(*tiles.LevelAt(t0 + 0.1, 2000), -20, 1.5) << i;
    }
    EXPECT_GT(tiles.CachedTiles(), 40);
    // The first view's tiles are never let go: the navigator draws the whole file from them.
    const std::vector<ImageTile> all = tiles.TilesOver(0, 60);
    ASSERT_FALSE(all.empty());
    // The coarsest tiles come first, one after another over the whole file.
    double reached = 0;
    for (const ImageTile& t : all) {
        if (std::abs(t.X0 - reached) > 1e-9)
            break;
        reached = t.X1;
    }
    EXPECT_GE(reached, 60.0) << "the tiles drawn first span the whole file";
}

TEST_F(SpectrogramTilesTest, TilesComputedInStretchesHoldTheColumnsOfOnePass)
{
    // A sweep with bursts, so that every column differs; the tiles' stretches are computed by
    // different workers, each reading the file for itself.
    const QString sweep = dir.filePath(QStringLiteral("sweep.wav"));
    test_wav::WriteLongWav(QFile::encodeName(sweep).toStdString(), 20, [](std::uint32_t i) {
        const double t = i / 44100.0;
        const double burst = (i / 4410) % 3 == 0 ? 3000 * std::sin(2 * M_PI * 1336 * t) : 0;
        return 8000 * std::sin(2 * M_PI * (100 * t + 500 * t * t)) + burst;
    });
    QString error;
    ASSERT_TRUE(tiles.Open(sweep, FrequencyScale::Linear, error)) << error.toStdString();
    tiles.Show(0, 20, 300);
    ASSERT_TRUE(WaitIdle(tiles));
    const int k = tiles.LevelFor(0, 20, 300);
    const long long perColumn = (long long)SpectrogramTiles::BaseColumnSamples << k;
    const long long perTile = perColumn * SpectrogramTiles::TileColumns;
    const FrequencyBands& bands = *tiles.Bands();
    for (long long first = 0; first < tiles.Frames(); first += perTile) {
        const int columns = int(std::min<long long>(SpectrogramTiles::TileColumns,
                                                    (tiles.Frames() - first + perColumn - 1) / perColumn));
        auto source = WavFileSource::Open(QFile::encodeName(sweep).toStdString());
        ASSERT_TRUE(source);
        SpectrogramBuilder one(SpectrogramTiles::SettingsFor(FrequencyScale::Linear), 44100,
                               {first, perColumn * columns, columns});
        ComputeSpectrogram(*source, one);
        ASSERT_EQ(one.columnsDone(), columns);
        int differ = 0;
        for (int c = 0; c < columns; ++c) {
            const double t = (double(first) + (c + 0.5) * double(perColumn)) / 44100;
            for (int b = 0; b < bands.count(); ++b) {
                const auto level = tiles.LevelAt(t, bands.centres()[std::size_t(b)]);
                ASSERT_TRUE(level.has_value()) << t;
                differ += *level != one.column(c)[b];
            }
        }
        EXPECT_EQ(differ, 0) << "levels of the tile from " << first;
    }
}

TEST_F(SpectrogramTilesTest, AViewComputesTheStretchesItOverlapsAndLeavesTheRest)
{
    // 4 s on 300 pixels: level 3 (512 samples a column), tiles of 131072 samples (2.97 s)
    // in stretches of 32 columns (0.37 s).
    const int k = tiles.LevelFor(10, 14, 300);
    ASSERT_EQ(k, 3);
    const double tile = 131072 / 44100.0, stretch = tile / SpectrogramTiles::Stretches;
    tiles.Show(10, 14, 300);
    ASSERT_TRUE(WaitIdle(tiles));
    // Tiles 3 and 4 hold the view, from 8.92 s to 14.86 s: their stretches outside it are not
    // computed, those it overlaps are.
    EXPECT_FALSE(tiles.LevelAt(3 * tile + 0.5 * stretch, 2000).has_value());
    EXPECT_TRUE(tiles.LevelAt(10.01, 2000).has_value());
    EXPECT_TRUE(tiles.LevelAt(13.99, 2000).has_value());
    EXPECT_FALSE(tiles.LevelAt(5 * tile - 0.5 * stretch, 2000).has_value());
    // A view over the rest computes it.
    tiles.Show(3 * tile, 5 * tile, 300);
    ASSERT_TRUE(WaitIdle(tiles));
    for (double t = 3 * tile + 0.01; t < 5 * tile; t += stretch / 2) {
        ASSERT_TRUE(tiles.LevelAt(t, 2000).has_value()) << t;
        EXPECT_NEAR(*tiles.LevelAt(t, 2000), -20, 1.5) << t;
    }
}

TEST_F(SpectrogramTilesTest, AFileThatCannotBeReadSaysWhy)
{
    const QString text = dir.filePath(QStringLiteral("dump.dat"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0x12 0x34 0x56\n");
    f.close();
    QString error;
    EXPECT_FALSE(tiles.Open(text, FrequencyScale::Linear, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(tiles.IsOpen());
}
} // namespace
