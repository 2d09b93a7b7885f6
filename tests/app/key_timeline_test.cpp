// The key timeline against the receiver: a file's keys at the times they were sent, the same
// keys as the receiver run directly, a new scan that replaces the one under way, and live sound.
#include "key_timeline.h"

#include "dtmf_receiver.h"
#include "event_loop.h"
#include "test_signals.h"
#include "wav_builder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <fstream>

namespace {

using test_signals::KeySequence;
using test_signals::KeySignal;

void WriteFile(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::int16_t> Pcm16(const std::vector<float>& x)
{
    std::vector<double> scaled(x.begin(), x.end());
    for (double& v : scaled)
        v *= 32767;
    return test_signals::ToPcm16(scaled);
}

// The same samples as a file in `channels` channels (all alike).
std::vector<std::int16_t> Interleaved(const std::vector<std::int16_t>& mono, int channels)
{
    std::vector<std::int16_t> out;
    out.reserve(mono.size() * std::size_t(channels));
    for (std::int16_t s : mono)
        out.insert(out.end(), std::size_t(channels), s);
    return out;
}

bool Finish(KeyTimeline& t, int timeoutMs = 20000)
{
    return waitUntil([&] { return !t.scanning(); }, timeoutMs);
}

// One row of the file table: keys sent at a rate in some channels.
struct FileCase {
    const char* name;
    int rate;
    int channels;
    double leadMs;
};

class KeyTimelineFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(KeyTimelineFileTest, KeysComeAtTheTimesTheyWereSentWithTheirDurations)
{
    const FileCase c = GetParam();
    KeySignal s;
    s.rate = c.rate;
    s.leadMs = c.leadMs;
    s.toneMs = 80;
    s.gapMs = 120;
    std::vector<long long> starts;
    const std::string keys = "159#A0";
    const std::vector<float> mono = KeySequence(keys, s, &starts);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keys.wav"));
    WriteFile(path, test_wav::Wav16(Interleaved(Pcm16(mono), c.channels), std::uint16_t(c.channels),
                                    std::uint32_t(c.rate)));

    KeyTimeline t;
    QSignalSpy finished(&t, &KeyTimeline::Finished);
    t.scanFile(path);
    EXPECT_EQ(t.source(), KeyTimeline::Source::File);
    ASSERT_TRUE(Finish(t));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.at(0).at(0).toBool()) << t.failure().toStdString();
    EXPECT_EQ(t.fileRate(), c.rate);
    EXPECT_EQ(t.fileChannels(), c.channels);

    const std::vector<TimelineKey>& found = t.keys();
    ASSERT_EQ(found.size(), keys.size());
    // Within a sub-block (3.125 ms) of where each key's tones start and end.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(found[i].key, keys[i]);
        EXPECT_NEAR(found[i].start, double(starts[i]) / c.rate, 0.0032);
        EXPECT_NEAR(found[i].duration, s.toneMs / 1000, 0.0064);
    }
    // The marks are the keys in seconds.
    const std::vector<GraphMark> marks = t.marks();
    ASSERT_EQ(marks.size(), found.size());
    EXPECT_EQ(marks[3].Label, QStringLiteral("#"));
    EXPECT_DOUBLE_EQ(marks[3].Start, found[3].start);
    EXPECT_DOUBLE_EQ(marks[3].End, found[3].start + found[3].duration);
}

INSTANTIATE_TEST_SUITE_P(Files, KeyTimelineFileTest,
                         ::testing::Values(FileCase{"mono44100", 44100, 1, 1000}, FileCase{"stereo48000", 48000, 2, 300},
                                           FileCase{"mono8000", 8000, 1, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyTimelineTest, AFilesKeysAreTheReceiversKeysRunDirectly)
{
    // Noisy keys with twist: whatever the receiver decides, the timeline shows the same.
    KeySignal s;
    s.snrDb = 12;
    s.twistDb = 4;
    s.toneMs = 45;
    s.gapMs = 45;
    const std::vector<float> mono = KeySequence("0123456789*#ABCD", s);
    const std::vector<std::int16_t> pcm = Pcm16(mono);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("noisy.wav"));
    WriteFile(path, test_wav::Wav16(pcm));

    std::vector<float> exact(pcm.size());
    for (std::size_t i = 0; i < pcm.size(); ++i)
        exact[i] = float(pcm[i]) / 32768.0f;
    DtmfReceiver receiver(44100);
    std::vector<DtmfEvent> events;
    receiver.feed(exact.data(), exact.size(), events);
    receiver.finish(events);
    std::vector<std::pair<long long, char>> downs;
    for (const DtmfEvent& e : events)
        if (e.down)
            downs.push_back({e.sample, char(std::toupper(static_cast<unsigned char>(e.key)))});

    KeyTimeline t;
    t.scanFile(path);
    ASSERT_TRUE(Finish(t));
    ASSERT_EQ(t.keys().size(), downs.size());
    for (std::size_t i = 0; i < downs.size(); ++i) {
        EXPECT_EQ(t.keys()[i].key, downs[i].second);
        EXPECT_DOUBLE_EQ(t.keys()[i].start, double(downs[i].first) / 44100);
    }
}

TEST(KeyTimelineTest, TheFilesLevelIsItsPeakAndRms)
{
    // A sine at half of full scale: peak -6.02 dBFS, RMS 3.01 dB below it.
    std::vector<std::int16_t> pcm(44100);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = std::int16_t(std::lround(16384 * std::sin(2 * M_PI * 1000 * double(i) / 44100)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sine.wav"));
    WriteFile(path, test_wav::Wav16(pcm));
    KeyTimeline t;
    t.scanFile(path);
    EXPECT_FALSE(t.level().known);
    ASSERT_TRUE(Finish(t));
    ASSERT_TRUE(t.level().known);
    EXPECT_NEAR(t.level().peakDb, -6.02, 0.01);
    EXPECT_NEAR(t.level().rmsDb, -6.02 - 3.01, 0.01);
    EXPECT_NEAR(t.level().peak, 0.5, 0.001);
    EXPECT_TRUE(t.keys().empty());
}

TEST(KeyTimelineTest, ANewScanReplacesTheOneUnderWay)
{
    QTemporaryDir dir;
    // A long file of key 1 every second, then a short file of key 9.
    const QString longPath = dir.filePath(QStringLiteral("long.wav"));
    test_wav::WriteLongWav(QFile::encodeName(longPath).toStdString(), 600, [](std::uint32_t i) {
        const double t = (i % 44100) / 44100.0;
        return t < 0.1 ? 6000 * (std::sin(2 * M_PI * 697 * t) + std::sin(2 * M_PI * 1209 * t)) : 0.0;
    });
    const QString shortPath = dir.filePath(QStringLiteral("short.wav"));
    WriteFile(shortPath, test_wav::Wav16(Pcm16(KeySequence("9"))));

    KeyTimeline t;
    QSignalSpy finished(&t, &KeyTimeline::Finished);
    t.scanFile(longPath);
    // Let the first scan get going, so that it has keys on their way when it is replaced.
    ASSERT_TRUE(waitUntil([&] { return !t.keys().empty(); }, 20000));
    // More of its keys (and perhaps its end) wait in the event queue when it is replaced.
    QThread::msleep(400);
    t.scanFile(shortPath);
    EXPECT_TRUE(t.keys().empty()); // the last file's keys go at once
    ASSERT_TRUE(Finish(t));
    waitUntil([] { return false; }, 300); // anything the first scan still posted arrives now
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(t.path(), shortPath);
    ASSERT_EQ(t.keys().size(), 1u);
    EXPECT_EQ(t.keys()[0].key, '9');
    // clear() stops a scan as well: nothing of it arrives afterwards.
    t.scanFile(longPath);
    t.clear();
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(t.keys().empty());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(t.source(), KeyTimeline::Source::None);
}

TEST(KeyTimelineTest, AFileThatIsNoSoundFailsWithAReason)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("text.wav"));
    WriteFile(path, {'n', 'o', 't', ' ', 's', 'o', 'u', 'n', 'd'});
    KeyTimeline t;
    QSignalSpy finished(&t, &KeyTimeline::Finished);
    t.scanFile(path);
    ASSERT_TRUE(Finish(t));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_FALSE(t.failure().isEmpty());
    EXPECT_FALSE(t.level().known);
}

TEST(KeyTimelineTest, LiveKeysCountFromListenAndEndWhenTheirTonesEnd)
{
    KeySignal s;
    s.leadMs = 500;
    std::vector<long long> starts;
    const std::vector<std::int16_t> pcm = Pcm16(KeySequence("37", s, &starts));
    KeyTimeline t;
    t.feed(pcm); // not listening: ignored
    EXPECT_TRUE(t.keys().empty());
    t.listen();
    QSignalSpy changed(&t, &KeyTimeline::Changed);
    // In deliveries of 40 ms, as the sound server hands them over.
    bool sawSounding = false;
    for (std::size_t at = 0; at < pcm.size(); at += 1764) {
        t.feed(std::vector<std::int16_t>(pcm.begin() + std::ptrdiff_t(at),
                                         pcm.begin() + std::ptrdiff_t(std::min(pcm.size(), at + 1764))));
        if (!sawSounding && !t.keys().empty() && t.keys().back().duration == 0) {
            sawSounding = true;
            // A key still sounding is a span up to what has been heard so far.
            EXPECT_DOUBLE_EQ(t.marks().back().End, t.now());
        }
    }
    EXPECT_DOUBLE_EQ(t.now(), double(pcm.size()) / 44100);
    t.feed(std::vector<std::int16_t>(44100, 0)); // quiet after the last key
    EXPECT_TRUE(sawSounding); // a key is listed while it sounds
    EXPECT_GE(changed.count(), 2);
    ASSERT_EQ(t.keys().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(t.keys()[i].key, "37"[i]);
        EXPECT_NEAR(t.keys()[i].start, double(starts[i]) / 44100, 0.0032);
        EXPECT_NEAR(t.keys()[i].duration, 0.1, 0.0064);
    }
    // Back to listening starts a new timeline.
    t.listen();
    EXPECT_TRUE(t.keys().empty());
}

} // namespace
