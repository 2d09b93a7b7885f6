// The noise generator inside the component: blocks across captured blocks, reports, test.dat.
#include "TDTMF.h"
#include "noise_stats.h"
#include "number_format.h"
#include "fake_audio_input.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

struct Report {
    std::vector<std::string> texts;
    std::vector<std::uint8_t> bits;
    qint64 fileSizeAtReport = -1; // test.dat as the handler sees it
};

class NoiseComponentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        Devices devices;
        devices.input = std::make_unique<FakeAudioInput>();
        analyzer_ = std::make_unique<TDTMF>(nullptr, std::move(devices), state_);
        analyzer_->noise().setProgramFolder(dir_.path() + "/");
        failures_.clear();

        QObject::connect(
            analyzer_.get(), &TDTMF::GenRandom_NoiseSoundCard_Data,
            [this](TDTMF* sender, const QString& sa, const QString& dispersSm, const QString& dispersNe,
                   const QString& koefAsim, const QString& pic, const QString& crit, const QString& raspred,
                   const TBSnapshot& series) {
                EXPECT_EQ(sender, analyzer_.get());
                Report r;
                for (const QString* t : {&sa, &dispersSm, &dispersNe, &koefAsim, &pic, &crit, &raspred})
                    r.texts.push_back(t->toStdString());
                r.bits = series->B;
                QFileInfo file(filePath());
                r.fileSizeAtReport = file.exists() ? file.size() : -1;
                reports_.push_back(r);
            });
        QObject::connect(analyzer_.get(), &TDTMF::Failure,
                         [this](TDTMF*, const QString& message) { failures_.push_back(message); });
        QObject::connect(analyzer_.get(), &TDTMF::Notice,
                         [this](TDTMF*, const QString& message) { notices_.push_back(message); });
    }

    QString filePath() const { return dir_.filePath("test.dat"); }

    // Hands the samples to the capture pipeline in captured blocks of `chunk` bytes. The pipeline
    // ignores one-byte blocks, so a lone last byte goes with its neighbour.
    void feed(const std::vector<int>& samples, std::size_t chunk)
    {
        std::vector<std::uint8_t> bytes;
        for (int s : samples)
            bytes.push_back(std::uint8_t(s + 128));
        for (std::size_t i = 0; i < bytes.size();) {
            std::size_t take = std::min(chunk, bytes.size() - i);
            if (bytes.size() - i - take == 1)
                take = chunk < std::size_t(CaptureBlockSize) ? take + 1 : take - 1;
            analyzer_->HandleCapturedBlock(bytes.data() + i, take);
            i += take;
        }
    }

    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
    std::shared_ptr<AnalysisState> state_ = std::make_shared<AnalysisState>();
    std::unique_ptr<TDTMF> analyzer_;
    std::vector<Report> reports_;
    std::vector<QString> failures_;
    std::vector<QString> notices_;
};

QByteArray Bytes(const std::vector<std::uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

} // namespace

TEST_F(NoiseComponentTest, ReportCarriesTextsInParameterOrderThenEmptiesTheBlock)
{
    analyzer_->setGenRandom_NoiseSoundCard_BufSize(3);
    feed({1, 2, 6}, 3);

    ASSERT_EQ(reports_.size(), 1u);
    const std::vector<std::string> expected = {
        "Cреднее арифметическое: 3.00", "Дисперсия смещ.: 4.67", "Дисперсия несм.: 7.00",
        "Коэффициент ассиметрии: 0.60", "Острота пика: -1.50",   "Критерий сериальной корреляции: -0.50",
        "Распределение: ассимметричное"};
    EXPECT_EQ(reports_[0].texts, expected);
    EXPECT_EQ(reports_[0].bits, (std::vector<std::uint8_t>{1, 0, 0}));
    EXPECT_EQ(std::vector<std::string>(analyzer_->noise().stats().texts.begin(), analyzer_->noise().stats().texts.end()),
              expected);
    EXPECT_TRUE(analyzer_->noise().bits().B.empty());
    EXPECT_EQ(reports_[0].fileSizeAtReport, -1); // saving is off by default
}

TEST_F(NoiseComponentTest, ANewComponentReportsEveryFiftyThousandSamples)
{
    feed(std::vector<int>(49999, 2), 2048);
    EXPECT_TRUE(reports_.empty());
    feed(std::vector<int>(50001 + 3, -1), 2048);
    ASSERT_EQ(reports_.size(), 2u);
    EXPECT_EQ(reports_[0].bits.size(), 50000u);
    EXPECT_EQ(reports_[0].bits.front(), 0u);
    EXPECT_EQ(reports_[0].bits.back(), 1u); // the sample that completed it
    EXPECT_EQ(reports_[1].bits.size(), 50000u);
    EXPECT_EQ(analyzer_->noise().bits().B.size(), 3u);
}

// Noise blocks cut across captured blocks anywhere; each report must describe exactly its own n
// samples, with the lag sum closed from the block's last sample back to its first.
TEST_F(NoiseComponentTest, BlocksSpanCapturedBlocks)
{
    struct Case {
        int n;
        std::size_t chunk;
    };
    const Case cases[] = {{7, 2}, {7, 3}, {10, 5}, {10, 2048}, {2500, 2048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << ", captured blocks of " << c.chunk);
        reports_.clear();
        analyzer_->noise().dropBlock();
        analyzer_->setGenRandom_NoiseSoundCard_BufSize(c.n);

        // Small values keep the criterion's denominator small, so one wrong lag product shows.
        std::mt19937 rng(c.n * 1000 + unsigned(c.chunk));
        std::uniform_int_distribution<int> value(-3, 3);
        const int blocks = 12;
        std::vector<int> s(std::size_t(blocks * c.n + 3));
        for (int& v : s)
            v = value(rng);
        feed(s, c.chunk);

        ASSERT_EQ(reports_.size(), std::size_t(blocks));
        EXPECT_EQ(analyzer_->noise().bits().B.size(), 3u); // the next block is pending
        for (int b = 0; b < blocks; ++b) {
            SCOPED_TRACE(testing::Message() << "block " << b);
            const int* x = s.data() + b * c.n;
            double s1 = 0, s2 = 0, s3 = 0, s4 = 0, lag = double(x[c.n - 1]) * x[0];
            std::vector<std::uint8_t> bits;
            for (int i = 0; i < c.n; ++i) {
                double v = x[i];
                s1 += v, s2 += v * v, s3 += v * v * v, s4 += v * v * v * v;
                if (i > 0)
                    lag += v * x[i - 1];
                bits.push_back(std::uint8_t((x[i] + 128) & 1));
            }
            TStat want = ComputeNoiseStats(std::size_t(c.n), s1, s2, s3, s4, lag);
            EXPECT_EQ(reports_[b].texts, std::vector<std::string>(want.texts.begin(), want.texts.end()));
            EXPECT_EQ(reports_[b].bits, bits);
        }
    }
}

TEST_F(NoiseComponentTest, LoweredBlockLengthCompletesWithTheBitsGathered)
{
    struct Case {
        int lowered;
        std::size_t nextBlock; // length of the block after that
    };
    for (Case c : {Case{10, 10}, Case{61, 61}, Case{0, 1}, Case{-5, 1}}) {
        SCOPED_TRACE(testing::Message() << "lowered to " << c.lowered);
        reports_.clear();
        analyzer_->noise().dropBlock();
        analyzer_->setGenRandom_NoiseSoundCard_BufSize(100);
        feed(std::vector<int>(60, 2), 30);
        ASSERT_TRUE(reports_.empty());

        analyzer_->setGenRandom_NoiseSoundCard_BufSize(c.lowered);
        feed(std::vector<int>(c.nextBlock + 1, 2), c.nextBlock + 1);
        ASSERT_EQ(reports_.size(), 2u);
        EXPECT_EQ(reports_[0].bits.size(), 61u);
        // The statistics count the 61 samples really gathered.
        EXPECT_EQ(reports_[0].texts[0], "Cреднее арифметическое: 2.00");
        EXPECT_EQ(reports_[1].bits.size(), c.nextBlock);
    }
}

// Only blocks completed while saving is on reach the file, each in full; they follow what the
// file already held, and the file is written before the report goes out.
TEST_F(NoiseComponentTest, SaveToFileTakesWholeBlocksCompletedWhileSet)
{
    {
        QFile f(filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    const int n = 1000;
    analyzer_->setGenRandom_NoiseSoundCard_BufSize(n);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> value(-128, 127);
    std::vector<int> s(4 * n);
    for (int& v : s)
        v = value(rng);
    auto half = [&](int k) { return std::vector<int>(s.begin() + k * n / 2, s.begin() + (k + 1) * n / 2); };

    feed(half(0), 100), feed(half(1), 100); // block 0: off
    feed(half(2), 100), analyzer_->setGenRandom_NoiseSoundCard_SaveToFile(true), feed(half(3), 100); // 1: on
    feed(half(4), 100), analyzer_->setGenRandom_NoiseSoundCard_SaveToFile(false),
        feed(half(5), 100);                                                                          // 2: off
    analyzer_->setGenRandom_NoiseSoundCard_SaveToFile(true), feed(half(6), 100), feed(half(7), 100); // 3: on

    ASSERT_EQ(reports_.size(), 4u);
    EXPECT_EQ(readFile(filePath()), "old" + Bytes(reports_[1].bits) + Bytes(reports_[3].bits));
    EXPECT_EQ(reports_[0].fileSizeAtReport, 3);
    EXPECT_EQ(reports_[1].fileSizeAtReport, 3 + n);
    EXPECT_EQ(reports_[3].fileSizeAtReport, 3 + 2 * n);
    EXPECT_TRUE(failures_.empty());
}

TEST_F(NoiseComponentTest, UnwritableFileIsReportedOnceAndCaptureGoesOn)
{
    ASSERT_TRUE(QDir(dir_.path()).mkdir("test.dat")); // a folder in the way fails even for root
    analyzer_->setGenRandom_NoiseSoundCard_BufSize(10);
    analyzer_->setGenRandom_NoiseSoundCard_SaveToFile(true);

    feed(std::vector<int>(35, 1), 5);
    EXPECT_EQ(reports_.size(), 3u);
    ASSERT_EQ(failures_.size(), 1u);
    EXPECT_TRUE(failures_[0].contains("test.dat")) << failures_[0].toStdString();
    EXPECT_EQ(state_->Last.frame->Y.size(), 5u); // the pipeline ran on to the last block

    // Once the file can be written, blocks are saved again and the user is told so. The blocks
    // after the failed write waited for the next one (written when saving is switched off).
    ASSERT_TRUE(QDir(dir_.path()).rmdir("test.dat"));
    feed(std::vector<int>(5, -1), 5);
    ASSERT_EQ(reports_.size(), 4u);
    analyzer_->setGenRandom_NoiseSoundCard_SaveToFile(false);
    EXPECT_EQ(readFile(filePath()), Bytes(reports_[1].bits) + Bytes(reports_[2].bits) + Bytes(reports_[3].bits));
    EXPECT_EQ(failures_.size(), 1u);
    int again = 0;
    for (const QString& n : notices_)
        again += n.contains("again") ? 1 : 0;
    EXPECT_EQ(again, 1);
}

TEST_F(NoiseComponentTest, ReadOnlyProgramFolderFallsBackToUserDataFolder)
{
    QTemporaryDir dataHome;
    ASSERT_TRUE(dataHome.isValid());
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    analyzer_->noise().setProgramFolder(dir_.path() + "/no-such-folder/");
    analyzer_->setGenRandom_NoiseSoundCard_BufSize(10);
    analyzer_->setGenRandom_NoiseSoundCard_SaveToFile(true);

    feed(std::vector<int>(20, 3), 10);
    analyzer_->setGenRandom_NoiseSoundCard_SaveToFile(false); // writes what was gathered
    qunsetenv("XDG_DATA_HOME");

    ASSERT_EQ(reports_.size(), 2u);
    ASSERT_EQ(failures_.size(), 1u); // where the bits go is said once
    EXPECT_TRUE(notices_.empty());
    const QString notice = failures_[0];
    EXPECT_TRUE(notice.contains(dataHome.path())) << notice.toStdString();
    QStringList found;
    for (QDirIterator it(dataHome.path(), {"test.dat"}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        found << it.next();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(readFile(found[0]), Bytes(reports_[0].bits) + Bytes(reports_[1].bits));
    EXPECT_TRUE(notice.contains(found[0])) << notice.toStdString();
}

// Blocks of a few samples complete thousands of times a second. Their bits reach test.dat
// together, once per quarter second of sound (the first block at once), every bit in order;
// where the file is is said once, when saving starts.
TEST_F(NoiseComponentTest, ShortBlocksAreWrittenTogetherAFewTimesASecond)
{
    analyzer_->setGenRandom_NoiseSoundCard_BufSize(1);
    analyzer_->setGenRandom_NoiseSoundCard_SaveToFile(true);
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_TRUE(notices_[0].contains(filePath())) << notices_[0].toStdString();

    std::mt19937 rng(3);
    std::uniform_int_distribution<int> value(-128, 127);
    std::vector<int> s(44100); // one second of sound
    for (int& v : s)
        v = value(rng);
    feed(s, 2048);
    ASSERT_EQ(reports_.size(), s.size());
    std::set<qint64> sizes;
    for (const Report& r : reports_)
        sizes.insert(r.fileSizeAtReport);
    EXPECT_LE(sizes.size(), 5u) << "the first block, then one write per quarter second";
    EXPECT_EQ(*sizes.begin(), 1) << "the first block goes at once";

    analyzer_->setGenRandom_NoiseSoundCard_SaveToFile(false);
    QByteArray all;
    for (const Report& r : reports_)
        all += Bytes(r.bits);
    EXPECT_EQ(readFile(filePath()), all);
    EXPECT_TRUE(failures_.empty());

    // Gathered bits are not lost when the component goes.
    analyzer_->setGenRandom_NoiseSoundCard_SaveToFile(true);
    feed({5, 6, 7}, 3);
    analyzer_.reset();
    EXPECT_EQ(readFile(filePath()).size(), all.size() + 3);
    EXPECT_EQ(notices_.size(), 1u) << "said once";
}
