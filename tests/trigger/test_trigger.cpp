// The level trigger, the recording it drives, and their failures.
#include "trigger_fixture.h"

#include <sndfile.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// ---- trigger table --------------------------------------------------------------------------

struct TriggerCase {
    const char* name;
    int threshold;
    int timeMs;
    std::vector<std::pair<int, int>> levels; // (ticks, level) runs
    std::string events;                      // "tick:on|off" in order
    int countAfter;                          // BelowThresholdCount at the end
};

void PrintTo(const TriggerCase& c, std::ostream* os)
{
    *os << c.name;
}

class TriggerTable : public TriggerFixture, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(TriggerTable, EventsAtTheRightTicks)
{
    const TriggerCase& c = GetParam();
    dtmf->setTriggerOff_Threshold_Sound(c.threshold);
    dtmf->setTriggerOff_Time_ms(c.timeMs);
    std::string events;
    int n = 0;
    for (auto [count, level] : c.levels) {
        for (int i = 0; i < count; ++i) {
            ++n;
            log.clear();
            tick(level);
            for (const std::string& e : log)
                events += (events.empty() ? "" : " ") + std::to_string(n) + ":" + e;
        }
    }
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(dtmf->trigger().BelowThresholdCount, c.countAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Trigger, TriggerTable,
    ::testing::Values(
        TriggerCase{"LevelAtThresholdSwitchesOn", 25, 2000, {{1, 25}}, "1:on", 0},
        TriggerCase{"OneBelowThresholdStaysOff", 25, 2000, {{30, 24}}, "", 30 % 21},
        TriggerCase{"ThresholdZeroNeverOff", 0, 2000, {{100, 0}}, "1:on", 0},
        TriggerCase{"ThresholdAboveHundredNeverOn", 101, 2000, {{10, 100}}, "", 10},
        // 20 quiet ticks are tolerated; a loud one starts the count again; the 21st switches off.
        TriggerCase{
            "OffAtThe21stQuietTick", 25, 2000, {{1, 30}, {20, 0}, {1, 30}, {21, 0}}, "1:on 43:off", 0},
        TriggerCase{"NegativeLimitOnAndOffInOneTick", 25, -100, {{2, 30}}, "1:on 1:off 2:on 2:off", 0},
        // Limit = time div 100 truncates toward zero: -99 gives 0, not -1.
        TriggerCase{"LimitTruncatesTowardZero", 25, -99, {{1, 30}, {1, 0}}, "1:on 2:off", 0},
        TriggerCase{"LimitOne", 25, 199, {{1, 30}, {2, 0}}, "1:on 3:off", 0},
        // Past the limit the count starts again even while the trigger is off.
        TriggerCase{"CountResetWhileOff", 25, 200, {{3, 0}}, "", 0},
        TriggerCase{"CountWhileOff", 25, 200, {{2, 0}}, "", 2}),
    [](const ::testing::TestParamInfo<TriggerCase>& info) { return std::string(info.param.name); });

// ---- recording ------------------------------------------------------------------------------

using Recording = TriggerFixture;

TEST_F(Recording, HundredBlocksGiveTheExactFile)
{
    dtmf->setTriggerOff_Record_Sound(true);
    QStringList finished;
    QObject::connect(dtmf.get(), &TDTMF::RecordingFinished,
                     [&](TDTMF*, const QString& path) { finished << path; });
    const std::vector<std::uint8_t> fed = passage(100);
    // The window tells the user where the finished file is: the whole path.
    EXPECT_EQ(finished, QStringList{QDir(dir.path()).filePath("14.12.2026_13-45-07.wav")});

    EXPECT_EQ(log, (std::vector<std::string>{"on", "off"}));
    EXPECT_EQ(clock->reads, 1);
    EXPECT_EQ(wavFiles(), QStringList{"14.12.2026_13-45-07.wav"});
    EXPECT_EQ(dtmf->trigger().RecordFileName, "14.12.2026_13-45-07.wav");
    EXPECT_FALSE(dtmf->trigger().RecordingOpen);
    EXPECT_EQ(dtmf->trigger().RecordedBytes, 204800);
    EXPECT_EQ(startRecordCount, 100);

    const QByteArray file = readFile("14.12.2026_13-45-07.wav");
    ASSERT_EQ(file.size(), 204844);
    const QByteArray header("RIFF\x24\x20\x03\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00"
                            "\x44\xAC\x00\x00\x44\xAC\x00\x00\x01\x00\x08\x00"
                            "data\x00\x20\x03\x00",
                            44);
    EXPECT_EQ(file.left(44), header);
    EXPECT_EQ(le32(file, 4), 204836u);
    EXPECT_EQ(le32(file, 40), 204800u);
    EXPECT_TRUE(
        std::equal(fed.begin(), fed.end(), reinterpret_cast<const std::uint8_t*>(file.constData()) + 44));

    // While off, every block repeats the size of the last recording: 204800 / 1024 = 200.
    block(2048, false);
    EXPECT_EQ(lastStatus, "Stop record");
    EXPECT_EQ(lastKb, 200);
    EXPECT_TRUE(failures.isEmpty()) << failures.join("; ").toStdString();
}

TEST_F(Recording, SizeInKilobytesRoundsHalvesToEven)
{
    struct {
        std::vector<std::size_t> blocks;
        int kb;
    } cases[] = {{{512}, 0}, {{512, 1024}, 2}, {{1536}, 2}, {{2048, 512}, 2}, {{2048, 1536}, 4}, {{1023}, 1}};
    dtmf->setTriggerOff_Record_Sound(true);
    for (const auto& c : cases) {
        tick(100);
        for (std::size_t n : c.blocks)
            block(n);
        EXPECT_EQ(lastStatus, "Start record");
        EXPECT_EQ(lastKb, c.kb) << c.blocks.size() << " blocks, first " << c.blocks[0];
        ticks(21, 0);
        clock->current = clock->current.addSecs(1);
    }
}

TEST_F(Recording, StartsAndFinishesOnlyWhenEnabledAndLive)
{
    struct {
        const char* name;
        bool recordAtOn, liveAtOn, recordAtOff, liveAtOff;
        bool fileMade, finished;
    } cases[] = {
        {"both on", true, true, true, true, true, true},
        {"record off at on", false, true, true, true, false, false},
        {"analysis paused at on", true, false, true, true, false, false},
        {"record off at off", true, true, false, true, true, false},
        {"analysis paused at off", true, true, true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : wavFiles())
            QFile::remove(f);
        create();
        dtmf->setTriggerOff_Record_Sound(c.recordAtOn);
        dtmf->setStartRealTime(c.liveAtOn);
        tick(100);
        dtmf->setStartRealTime(true);
        dtmf->setTriggerOff_Record_Sound(true);
        block();
        dtmf->setTriggerOff_Record_Sound(c.recordAtOff);
        dtmf->setStartRealTime(c.liveAtOff);
        ticks(21, 0);

        EXPECT_EQ(log, (std::vector<std::string>{"on", "off"}));
        EXPECT_EQ(wavFiles().size(), c.fileMade ? 1 : 0);
        EXPECT_EQ(dtmf->trigger().RecordingOpen, c.fileMade && !c.finished);
        if (c.finished) {
            EXPECT_EQ(readFile(wavFiles().value(0)).size(), 44 + 2048);
        }
        log.clear();
        dtmf.reset(); // finishes what stays open
    }
}

TEST_F(Recording, PassagesInOneSecondKeepBothFiles)
{
    dtmf->setTriggerOff_Record_Sound(true);
    dtmf->setTriggerOff_Time_ms(0); // off at the first quiet tick
    for (int i = 0; i < 3; ++i) {
        tick(100);
        block(2048, true, std::uint8_t(i + 1));
        tick(0);
    }
    EXPECT_EQ(wavFiles(), (QStringList{"14.12.2026_13-45-07.wav", "14.12.2026_13-45-07_2.wav",
                                       "14.12.2026_13-45-07_3.wav"}));
    EXPECT_EQ(dtmf->trigger().RecordFileName, "14.12.2026_13-45-07_3.wav");
    EXPECT_EQ(std::uint8_t(readFile("14.12.2026_13-45-07.wav").at(45)), 1);
    EXPECT_EQ(std::uint8_t(readFile("14.12.2026_13-45-07_2.wav").at(45)), 2);
    EXPECT_EQ(std::uint8_t(readFile("14.12.2026_13-45-07_3.wav").at(45)), 3);
}

// Another recorder in the same folder (a second program, or `listen --record`) took the name
// first: its file stays as it is, and this recording gets the next free suffix.
TEST_F(Recording, NameTakenByAnotherRecorderGetsTheNextSuffix)
{
    for (const char* taken : {"14.12.2026_13-45-07.wav", "14.12.2026_13-45-07_2.wav"}) {
        QFile other(taken);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write(taken);
    }
    dtmf->setTriggerOff_Record_Sound(true);
    passage(2);

    EXPECT_EQ(dtmf->trigger().RecordFileName, "14.12.2026_13-45-07_3.wav");
    EXPECT_EQ(readFile("14.12.2026_13-45-07.wav"), "14.12.2026_13-45-07.wav");
    EXPECT_EQ(readFile("14.12.2026_13-45-07_2.wav"), "14.12.2026_13-45-07_2.wav");
    EXPECT_EQ(readFile("14.12.2026_13-45-07_3.wav").size(), 44 + 2 * 2048);
    EXPECT_TRUE(failures.isEmpty()) << failures.join("; ").toStdString();
}

TEST_F(Recording, PausedRecordingContinuesTheSameFile)
{
    dtmf->setTriggerOff_Record_Sound(true);
    tick(100);
    const std::vector<std::uint8_t> first = block(2048, true, 1);
    dtmf->setTriggerOff_Record_Sound(false); // switched off mid-passage
    block(2048, true, 2);                    // not recorded
    ticks(21, 0);
    EXPECT_TRUE(dtmf->trigger().RecordingOpen);

    clock->current = clock->current.addSecs(60);
    dtmf->setTriggerOff_Record_Sound(true);
    tick(100); // no new file while one is open
    const std::vector<std::uint8_t> second = block(2048, true, 3);
    EXPECT_EQ(lastKb, 4);
    ticks(21, 0);

    EXPECT_EQ(wavFiles(), QStringList{"14.12.2026_13-45-07.wav"});
    const QByteArray file = readFile("14.12.2026_13-45-07.wav");
    ASSERT_EQ(file.size(), 44 + 4096);
    EXPECT_EQ(le32(file, 40), 4096u);
    EXPECT_EQ(std::uint8_t(file[44 + 1]), 1);
    EXPECT_EQ(std::uint8_t(file[44 + 2048 + 1]), 3);
    EXPECT_FALSE(dtmf->trigger().RecordingOpen);
}

// The level is looked at once per tick, after the blocks that made it loud: the onset must
// still be in the file. Blocks since the last quiet tick (here a whole delivery before the tick)
// open the passage, with a little of the quiet before it, and the header counts them.
TEST_F(Recording, PassageStartsWithItsFirstLoudBlock)
{
    dtmf->setTriggerOff_Record_Sound(true);
    std::vector<std::uint8_t> fed;
    const auto feed = [&](bool loud, std::uint8_t fill) {
        const std::vector<std::uint8_t> b = block(2048, loud, fill);
        fed.insert(fed.end(), b.begin(), b.end());
    };
    for (std::uint8_t i = 1; i <= 6; ++i)
        feed(false, i); // quiet, distinguishable blocks
    tick(0);
    feed(true, 200); // the onset and the rest of its delivery, before the tick sees them
    feed(true, 201);
    tick(100);
    feed(true, 202);
    ticks(21, 0);

    const QByteArray file = readFile(wavFiles().value(0));
    ASSERT_GT(file.size(), 44);
    const std::size_t data = std::size_t(file.size()) - 44;
    EXPECT_EQ(le32(file, 40), data);
    EXPECT_EQ(le32(file, 4), data + 36);
    EXPECT_EQ(std::int64_t(data), dtmf->trigger().RecordedBytes);
    // At least two ticks' worth of sound before the tick that saw the level, in whole blocks.
    EXPECT_GE(data - 2048, std::size_t(2 * 44100 / 10));
    ASSERT_LE(data, fed.size());
    EXPECT_TRUE(std::equal(fed.end() - std::ptrdiff_t(data), fed.end(),
                           reinterpret_cast<const std::uint8_t*>(file.constData()) + 44))
        << "the file is the last blocks captured, in order";

    // Sound from before "record sound" was last switched off never opens a passage.
    block(2048, false, 7); // kept for a passage to come
    dtmf->setTriggerOff_Record_Sound(false);
    clock->current = clock->current.addSecs(5);
    dtmf->setTriggerOff_Record_Sound(true);
    tick(100);
    block(2048, true, 203);
    ticks(21, 0);
    ASSERT_EQ(wavFiles().size(), 2);
    EXPECT_EQ(readFile(wavFiles().value(1)).size(), 44 + 2048);
}

TEST_F(Recording, DestructorFinishesAnOpenRecordingQuietly)
{
    dtmf->setTriggerOff_Record_Sound(true);
    tick(100);
    QByteArray sound;
    for (int i = 0; i < 10; ++i) {
        const std::vector<std::uint8_t> b = block(2048, true, std::uint8_t(100 + i));
        sound.append(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
    }
    log.clear();
    dtmf.reset();

    EXPECT_TRUE(log.empty());
    EXPECT_EQ(wavFiles(), QStringList{"14.12.2026_13-45-07.wav"});
    const QByteArray file = readFile("14.12.2026_13-45-07.wav");
    ASSERT_EQ(file.size(), 44 + 20480);
    EXPECT_EQ(le32(file, 4), 20480u + 36);
    EXPECT_EQ(le32(file, 40), 20480u);
    EXPECT_TRUE(file.mid(44) == sound); // every block, in order

    // Closed and whole: a reader finds every sample.
    SF_INFO info{};
    SNDFILE* f = sf_open("14.12.2026_13-45-07.wav", SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_close(f);
    EXPECT_EQ(info.frames, 20480);
}

TEST_F(Recording, OpenRecordingIsAlreadyAPlayableWav)
{
    dtmf->setTriggerOff_Record_Sound(true);
    tick(100);
    for (int i = 0; i < 30; ++i)
        block(2048, true, 100);
    ASSERT_TRUE(dtmf->trigger().RecordingOpen);

    // As a crash would leave it: read by a WAV reader while the program still writes.
    SF_INFO info{};
    SNDFILE* f = sf_open("14.12.2026_13-45-07.wav", SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_close(f);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    EXPECT_LE(info.frames, 30 * 2048);
    EXPECT_GE(info.frames, 30 * 2048 - 44100); // at most one second behind
}

// ---- failures -------------------------------------------------------------------------------

TEST_F(Recording, CreateFailureIsReportedOnceAndTheTriggerGoesOn)
{
    ASSERT_TRUE(QDir().rmdir(dir.path())); // the working folder is gone
    dtmf->setTriggerOff_Record_Sound(true);
    tick(100);
    block();
    tick(100);
    block();

    EXPECT_EQ(log, std::vector<std::string>{"on"});
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains("14.12.2026_13-45-07.wav")) << failures[0].toStdString();
    EXPECT_FALSE(dtmf->trigger().RecordingOpen);
    EXPECT_EQ(dtmf->trigger().RecordedBytes, 0);
    EXPECT_EQ(startRecordCount, 0);

    // The next passage records again.
    ASSERT_TRUE(QDir().mkpath(dir.path()));
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    ticks(21, 0);
    clock->current = clock->current.addSecs(5);
    passage(3);
    EXPECT_EQ(readFile("14.12.2026_13-45-12.wav").size(), 44 + 3 * 2048);
    EXPECT_EQ(failures.size(), 1);
}

TEST_F(Recording, WriteFailureClosesAPlayableFileAndTheTriggerGoesOn)
{
    dtmf->setTriggerOff_Record_Sound(true);
    tick(100);
    block();
    block();

    // Files may not grow past 5000 bytes from now on: the third block cannot be written.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 5000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    block();
    block();
    setrlimit(RLIMIT_FSIZE, &old);

    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains("14.12.2026_13-45-07.wav")) << failures[0].toStdString();
    EXPECT_FALSE(dtmf->trigger().RecordingOpen);
    EXPECT_TRUE(dtmf->trigger().TriggerOn);
    EXPECT_EQ(startRecordCount, 2);
    EXPECT_EQ(dtmf->trigger().RecordedBytes, 4096);
    // Part of the third block fitted under the limit: the file goes back to what the header says.
    const QByteArray file = readFile("14.12.2026_13-45-07.wav");
    EXPECT_EQ(file.size(), 44 + 4096);
    EXPECT_EQ(le32(file, 40), 4096u);
    EXPECT_EQ(le32(file, 4), 4096u + 36);
    EXPECT_TRUE(failures[0].contains("File too large")) << failures[0].toStdString();

    ticks(21, 0); // nothing left to finish
    EXPECT_EQ(log, (std::vector<std::string>{"on", "off"}));
    EXPECT_EQ(failures.size(), 1);
}

} // namespace
