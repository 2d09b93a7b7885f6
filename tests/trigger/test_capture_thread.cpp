// Capture on a device thread of its own: a passage that comes while the window's thread is busy
// is analysed and recorded there at once, and its events reach the window's thread afterwards,
// all of them and in the order of the sound.
#include "test_signals.h"
#include "TDTMF.h"
#include "event_loop.h"
#include "fake_audio_input.h"
#include "fake_clock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <thread>

namespace {

class CaptureThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        Devices d;
        auto in = std::make_unique<FakeAudioInput>();
        in->ownThread = true;
        input = in.get();
        d.input = std::move(in);
        d.clock = std::make_unique<FakeClock>();
        dtmf = std::make_unique<TDTMF>(nullptr, std::move(d));
        dtmf->setTriggerOff_Time_ms(500);
        dtmf->setTriggerOff_Record_Sound(true);
        ASSERT_TRUE(dtmf->captureOpen());
        QThread* gui = QThread::currentThread();
        auto note = [this, gui](const std::string& what) {
            if (QThread::currentThread() != gui)
                offThread = true;
            log.push_back(what);
        };
        QObject::connect(dtmf.get(), &TDTMF::GetTone, [note](TDTMF*, int, double, double, double) { note("tone"); });
        QObject::connect(dtmf.get(), &TDTMF::BlockCaptured,
                         [note](TDTMF*, const std::uint8_t*, std::size_t n) { note("block " + std::to_string(n)); });
        QObject::connect(dtmf.get(), &TDTMF::TriggerOff, [note](TDTMF*, bool on) { note(on ? "on" : "off"); });
        QObject::connect(dtmf.get(), &TDTMF::RecordingFinished, [note, this](TDTMF*, const QString& path) {
            note("finished");
            recording = path;
        });
        QObject::connect(dtmf.get(), &TDTMF::SoundCaptured, [note, this](TDTMF*, const TSoundPiece& piece) {
            note("sound");
            sound.insert(sound.end(), piece->begin(), piece->end());
        });
        QObject::connect(dtmf.get(), &TDTMF::Failure,
                         [this](TDTMF*, const QString& m) { failures.push_back(m.toStdString()); });
    }

    void TearDown() override
    {
        dtmf.reset();
        QDir::setCurrent(oldCwd);
    }

    QTemporaryDir dir;
    QString oldCwd;
    FakeAudioInput* input = nullptr;
    std::unique_ptr<TDTMF> dtmf;
    std::vector<std::string> log;
    std::vector<std::string> failures;
    std::vector<std::int16_t> sound;
    QString recording;
    bool offThread = false;
};

std::size_t Count(const std::vector<std::string>& log, const std::string& what)
{
    return std::size_t(std::count(log.begin(), log.end(), what));
}

TEST_F(CaptureThread, PassageWhileTheWindowIsBusyIsRecordedWholeAndReportedInOrder)
{
    // Half a second of quiet, a second of 1 kHz, two seconds of quiet, at 16 bits with detail
    // below the high byte; fed in 10 ms pieces from the device's thread.
    std::vector<std::int16_t> stream(std::size_t(3.5 * 44100), 0);
    const std::vector<std::int16_t> tone =
        test_signals::ToPcm16(test_signals::SumOfSines({{1000, 23000.7}}, 44100));
    std::copy(tone.begin(), tone.end(), stream.begin() + 22050);
    std::thread device([&] {
        for (std::size_t at = 0; at < stream.size(); at += 441)
            input->feedSamples(std::vector<std::int16_t>(stream.begin() + long(at),
                                                         stream.begin() + long(std::min(at + 441, stream.size()))));
    });
    device.join(); // the window's thread took no part: all of it waits in its queue
    EXPECT_TRUE(log.empty());
    const QStringList made = QDir(dir.path()).entryList({"*.wav"}, QDir::Files);
    ASSERT_EQ(made.size(), 1) << "the recording is made on the device's thread";

    ASSERT_TRUE(waitUntil([&] { return !recording.isEmpty(); }, 5000));
    waitUntil([] { return false; }, 50);
    EXPECT_FALSE(offThread) << "an event was raised off the window's thread";
    EXPECT_TRUE(failures.empty()) << failures.front();

    // Every block of the sound up to the last 100 ms step (the rest goes out with the next
    // one), each reported as BlockCaptured then GetTone; the trigger's events at their place in
    // it; the 16-bit sound exactly as fed.
    std::size_t blocks = 0;
    for (std::size_t b = 1; b <= stream.size() / CaptureBlockSize; ++b)
        if (b * CaptureBlockSize / 4410 > (b - 1) * CaptureBlockSize / 4410)
            blocks = b;
    EXPECT_EQ(Count(log, "tone"), blocks);
    EXPECT_EQ(Count(log, "block 2048"), blocks);
    std::vector<std::string> trigger;
    std::size_t tonesBeforeOn = 0;
    for (const std::string& e : log) {
        if (e == "on" || e == "off" || e == "finished")
            trigger.push_back(e);
        if (e == "tone" && trigger.empty())
            ++tonesBeforeOn;
    }
    EXPECT_EQ(trigger, (std::vector<std::string>{"on", "off", "finished"}));
    EXPECT_NEAR(double(tonesBeforeOn), 22050.0 / CaptureBlockSize, 2.0) << "the trigger switched on off its place";
    ASSERT_EQ(sound.size(), blocks * CaptureBlockSize);
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), stream.begin()));

    // The file is one stretch of the stream's 8-bit form that holds the whole second of tone.
    QFile f(recording);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray wav = f.readAll();
    ASSERT_GT(wav.size(), 44);
    std::vector<std::uint8_t> bytes(stream.size());
    std::transform(stream.begin(), stream.end(), bytes.begin(), CaptureByteOf);
    const auto* data = reinterpret_cast<const std::uint8_t*>(wav.constData()) + 44;
    const std::size_t length = std::size_t(wav.size()) - 44;
    const auto at = std::search(bytes.begin(), bytes.end(), data, data + length);
    ASSERT_NE(at, bytes.end()) << "the recording is not a stretch of the sound";
    const std::size_t first = std::size_t(at - bytes.begin());
    EXPECT_LE(first, 22050u);
    EXPECT_GE(first + length, 22050u + 44100u);
}

// The sound a device delivered before it went away reaches the window whole: the blocks since
// the last 100 ms step are not left behind with the closed device.
TEST_F(CaptureThread, BlocksBeforeADeviceLossAreAllReported)
{
    std::vector<std::string> notices;
    QObject::connect(dtmf.get(), &TDTMF::Notice,
                     [&notices](TDTMF*, const QString& m) { notices.push_back(m.toStdString()); });
    const std::vector<std::int16_t> second = test_signals::ToPcm16(test_signals::SumOfSines({{1000, 9000}}, 44100));
    std::thread device([&] { input->feedSamples(second); });
    device.join();
    input->fail("fake: device gone");
    ASSERT_TRUE(waitUntil([&] { return !dtmf->captureOpen(); }, 2000));
    waitUntil([] { return false; }, 100);
    // That sound is told after the loss, but it is no return of the device.
    EXPECT_TRUE(notices.empty()) << notices.front();
    EXPECT_FALSE(dtmf->hearing());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(Count(log, "block 2048"), second.size() / CaptureBlockSize);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "tone") << "the loss's level 0 comes after the blocks from before it";
    EXPECT_EQ(sound.size(), second.size() / CaptureBlockSize * CaptureBlockSize);
    EXPECT_FALSE(offThread);
}

} // namespace

namespace {

// Each block once more as one value, after its BlockCaptured, GetTone and Key, with the same
// samples and the same key; on the window's thread.
TEST_F(CaptureThread, EachBlockIsAlsoToldAsOneValueAfterItsEvents)
{
    std::vector<std::string> seq;
    std::vector<std::vector<std::uint8_t>> captured, analysed;
    bool offGui = false;
    QThread* gui = QThread::currentThread();
    QObject::connect(dtmf.get(), &TDTMF::BlockCaptured, [&](TDTMF*, const std::uint8_t* d, std::size_t n) {
        seq.push_back("block");
        captured.emplace_back(d, d + n);
    });
    QObject::connect(dtmf.get(), &TDTMF::Key, [&](TDTMF*, const QString& key, double, double, double, double) {
        seq.push_back("key " + key.toStdString());
    });
    QObject::connect(dtmf.get(), &TDTMF::BlockAnalysed, [&](TDTMF*, const TAnalysedBlock& b) {
        offGui |= QThread::currentThread() != gui;
        seq.push_back(b.peaks.keyText.empty() ? "analysed" : "analysed " + b.peaks.keyText);
        analysed.emplace_back(b.data, b.data + b.count);
        EXPECT_EQ(b.level, dtmf->analysis().Last.levelPercent);
    });
    // Key 5 for half a second, then half a second of quiet.
    std::vector<std::int16_t> stream =
        test_signals::ToPcm16(test_signals::SumOfSines({{770, 9000}, {1336, 9000}}, 22050));
    stream.resize(44100, 0);
    std::thread device([&] { input->feedSamples(stream); });
    device.join();
    waitUntil([] { return false; }, 100);
    ASSERT_FALSE(analysed.empty());
    EXPECT_EQ(analysed, captured);
    EXPECT_FALSE(offGui);

    // block, then the key when there is one, then the value with that key.
    std::size_t keyed = 0;
    for (std::size_t i = 0; i < seq.size();) {
        ASSERT_EQ(seq[i], "block") << i;
        std::string key;
        if (i + 1 < seq.size() && seq[i + 1].rfind("key ", 0) == 0) {
            key = seq[i + 1].substr(4);
            ++i;
            ++keyed;
        }
        ASSERT_LT(i + 1, seq.size());
        EXPECT_EQ(seq[i + 1], key.empty() ? "analysed" : "analysed " + key) << i;
        i += 2;
    }
    EXPECT_GT(keyed, 0u) << "no block held the key";
}

} // namespace
