// Devices that go away and come back, on fake devices: the loss is reported once, the level
// drops to 0, the trigger switches off and finishes the recording, the device is tried again
// quietly every ReconnectIntervalMs, and its return is reported.
#include "TDTMF.h"
#include "event_loop.h"
#include "fake_audio_input.h"
#include "fake_stream_output.h"
#include "fake_tone_output.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

std::vector<std::uint8_t> loudBlock()
{
    std::vector<std::uint8_t> b(CaptureBlockSize);
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = std::uint8_t(i % 2 ? 228 : 28); // about 78 % of full scale
    return b;
}

class DeviceLossTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path()); // recordings land here
    }
    void TearDown() override
    {
        dtmf.reset();
        QDir::setCurrent(oldCwd);
    }

    void create(bool failOpen = false)
    {
        auto in = std::make_unique<FakeAudioInput>();
        in->continuous = true;
        in->failOpen = failOpen;
        input = in.get();
        auto out = std::make_unique<FakeStreamOutput>();
        stream = out->record;
        auto keys = std::make_unique<FakeToneOutput>();
        tone = keys->record;
        Devices d;
        d.input = std::move(in);
        d.stream = std::move(out);
        d.tone = std::move(keys);
        dtmf = std::make_unique<TDTMF>(nullptr, std::move(d));
        QObject::connect(dtmf.get(), &TDTMF::Failure, [this](TDTMF*, const QString& m) { failures << m; });
        QObject::connect(dtmf.get(), &TDTMF::Notice, [this](TDTMF*, const QString& m) { notices << m; });
        QObject::connect(dtmf.get(), &TDTMF::GetTone,
                         [this](TDTMF*, int level, double, double, double) { levels.push_back(level); });
        QObject::connect(dtmf.get(), &TDTMF::TriggerOff, [this](TDTMF*, bool on) { trigger.push_back(on); });
        QObject::connect(dtmf.get(), &TDTMF::Hearing, [this](TDTMF*, bool on) { hearing.push_back(on); });
    }

    // Feeds loud blocks for `ms` as a device would (one per 46 ms).
    void feedLoud(int ms)
    {
        const auto block = loudBlock();
        QDeadlineTimer until(ms);
        while (!until.hasExpired()) {
            input->feed(block);
            waitUntil([] { return false; }, 40);
        }
    }

    static int With(const QStringList& messages, const QString& text)
    {
        return int(messages.filter(text).size());
    }
    int failuresWith(const QString& text) const { return With(failures, text); }
    // A device that is back is news, not a failure.
    int noticesWith(const QString& text) const { return failuresWith(text) == 0 ? With(notices, text) : -1; }

    QTemporaryDir dir;
    QString oldCwd;
    std::unique_ptr<TDTMF> dtmf;
    FakeAudioInput* input = nullptr;
    std::shared_ptr<FakeStreamOutput::Record> stream;
    std::shared_ptr<FakeToneOutput::Record> tone;
    QStringList failures;
    QStringList notices;
    std::vector<int> levels;
    std::vector<bool> trigger;
    std::vector<bool> hearing;
};

} // namespace

// A device that fails mid-recording: reported once, level 0 at once, and the trigger's quiet
// time later the recording is finished with a header that matches its data.
TEST_F(DeviceLossTest, ErrorFinishesTheRecordingAsSilenceWould)
{
    create();
    dtmf->setTriggerOff_Record_Sound(true);
    dtmf->setTriggerOff_Time_ms(300);
    feedLoud(400);
    ASSERT_EQ(trigger, std::vector<bool>{true});
    ASSERT_TRUE(dtmf->trigger().RecordingOpen);

    input->fail("fake: device gone");
    ASSERT_TRUE(waitUntil([&] { return !dtmf->captureOpen(); }, 1000));
    EXPECT_EQ(levels.back(), 0) << "the level must read 0 once the device is gone";
    EXPECT_EQ(failuresWith("fake: device gone"), 1);
    EXPECT_EQ(input->closeCount, 1);

    ASSERT_TRUE(waitUntil([&] { return trigger.size() == 2; }, 2000)) << "the trigger never switched off";
    EXPECT_FALSE(trigger.back());
    EXPECT_FALSE(dtmf->trigger().RecordingOpen);
    QFile wav(QString::fromStdString(dtmf->trigger().RecordFileName));
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray bytes = wav.readAll();
    ASSERT_GT(bytes.size(), 44);
    const quint32 dataSize = quint32(quint8(bytes[40])) | quint32(quint8(bytes[41])) << 8 |
                             quint32(quint8(bytes[42])) << 16 | quint32(quint8(bytes[43])) << 24;
    EXPECT_EQ(qint64(dataSize), bytes.size() - 44);
    EXPECT_EQ(failures.size(), 1) << failures.join(" | ").toStdString();
}

// Silence from a streaming device is a loss within a second; a hand-fed input (the command
// line's files, the tests) may pause as long as it likes.
TEST_F(DeviceLossTest, StreamingDeviceThatFallsSilentIsLostWithinASecond)
{
    for (bool continuous : {true, false}) {
        SCOPED_TRACE(continuous ? "streaming" : "hand-fed");
        failures.clear();
        create();
        input->continuous = continuous;
        feedLoud(200);
        QElapsedTimer clock;
        clock.start();
        const bool lost = waitUntil([&] { return !dtmf->captureOpen(); }, 1500);
        EXPECT_EQ(lost, continuous);
        if (continuous) {
            EXPECT_LT(clock.elapsed(), 1000);
            EXPECT_EQ(failuresWith("delivers no sound"), 1);
            EXPECT_EQ(levels.back(), 0);
        } else {
            EXPECT_TRUE(failures.isEmpty()) << failures.join(" | ").toStdString();
        }
    }
}

// A window busy for longer than the silence limit holds back the deliveries, not the sound: what
// reached the device counts, so only a device from which nothing arrives is lost.
TEST_F(DeviceLossTest, SoundWaitingForABusyWindowIsNoSilence)
{
    create();
    feedLoud(100);
    QDeadlineTimer busy(1500);
    while (!busy.hasExpired()) {
        input->arrive(); // sound comes, its delivery waits
        waitUntil([] { return false; }, 40);
    }
    EXPECT_TRUE(dtmf->captureOpen());
    EXPECT_EQ(failuresWith("delivers no sound"), 0);
    EXPECT_TRUE(hearing.empty());

    EXPECT_TRUE(waitUntil([&] { return !dtmf->captureOpen(); }, 1500)) << "nothing arrives: lost";
    EXPECT_EQ(hearing, std::vector<bool>{false});
}

// While the device stays away it is tried every ReconnectIntervalMs without a word; when it
// opens and delivers again, that is said once.
TEST_F(DeviceLossTest, LostDeviceIsTriedQuietlyAndItsReturnIsReported)
{
    create();
    feedLoud(100);
    input->failOpen = true;
    input->fail("fake: device gone");
    ASSERT_TRUE(waitUntil([&] { return !dtmf->captureOpen(); }, 1000));
    const int opensAtLoss = input->openCount;
    waitUntil([] { return false; }, 2 * TDTMF::ReconnectIntervalMs + 1000);
    EXPECT_EQ(input->openCount, opensAtLoss + 2) << "one quiet try per interval";
    EXPECT_EQ(failures.size(), 1) << failures.join(" | ").toStdString();

    input->failOpen = false;
    ASSERT_TRUE(waitUntil([&] { return dtmf->captureOpen(); }, TDTMF::ReconnectIntervalMs + 500));
    feedLoud(100);
    EXPECT_EQ(noticesWith("is back"), 1);
    EXPECT_GT(levels.back(), 50) << "live analysis goes on";
    EXPECT_EQ(failures.size(), 1) << "the return is news, not a failure";
}

// No device at the start: reported, and taken as soon as it appears.
TEST_F(DeviceLossTest, DeviceMissingAtStartIsTakenWhenItAppears)
{
    create(/*failOpen=*/true);
    ASSERT_TRUE(waitUntil([&] { return !failures.isEmpty(); }, 500));
    EXPECT_FALSE(dtmf->captureOpen());
    EXPECT_EQ(hearing, std::vector<bool>{false}) << "the state holds after the failure's message";
    input->failOpen = false;
    ASSERT_TRUE(waitUntil([&] { return dtmf->captureOpen(); }, TDTMF::ReconnectIntervalMs + 500));
    EXPECT_EQ(hearing, std::vector<bool>{false}) << "open is not yet sound";
    feedLoud(100);
    EXPECT_EQ(noticesWith("is back"), 1);
    EXPECT_EQ(hearing, (std::vector<bool>{false, true}));
}

// The test tone's device: its failure stops the tone with one report; it is started again
// every ReconnectIntervalMs, and its return is reported.
TEST_F(DeviceLossTest, ToneOutputThatFailsIsRestartedWhenItCanBe)
{
    create();
    dtmf->setGenSinus_Start(true);
    ASSERT_EQ(stream->starts, 1);
    stream->failStart = true;
    stream->failure = "fake: sink gone";
    ASSERT_TRUE(waitUntil([&] { return failuresWith("fake: sink gone") == 1; }, 1000));
    EXPECT_EQ(stream->stops, 1);

    waitUntil([] { return false; }, TDTMF::ReconnectIntervalMs + 300);
    EXPECT_EQ(stream->starts, 2) << "tried again after the interval";
    EXPECT_EQ(failures.size(), 1) << failures.join(" | ").toStdString();
    stream->failStart = false;
    ASSERT_TRUE(waitUntil([&] { return noticesWith("is back") == 1; }, TDTMF::ReconnectIntervalMs + 500));
    EXPECT_EQ(stream->starts, 3);

    dtmf->setGenSinus_Start(false); // switched off: no more tries
    const int starts = stream->starts;
    waitUntil([] { return false; }, TDTMF::ReconnectIntervalMs + 300);
    EXPECT_EQ(stream->starts, starts);
}

// A device chosen by name is used at once: capture is reopened on it, a running tone restarted.
TEST_F(DeviceLossTest, ChosenDevicesAreUsedAtOnce)
{
    create();
    dtmf->setGenSinus_Start(true);
    dtmf->SelectRecordingDevice("LoopMic");
    EXPECT_EQ(input->deviceName(), "LoopMic");
    EXPECT_EQ(input->openCount, 2);
    EXPECT_EQ(input->closeCount, 1);
    EXPECT_TRUE(dtmf->captureOpen());
    dtmf->SelectPlaybackDevice("NullSink");
    EXPECT_EQ(stream->starts, 2);
    EXPECT_EQ(stream->stops, 1);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(" | ").toStdString();
}

// The sender's device: a failure while keys are sent is reported once; the next key that
// plays again says the device is back.
TEST_F(DeviceLossTest, SenderReportsItsDeviceGoneAndBack)
{
    create();
    dtmf->setDTMF_keys("1234567");
    ASSERT_TRUE(waitUntil([&] { return !tone->plays.empty(); }, 1000));
    tone->failure = "fake: sink gone";
    tone->failPlay = true; // and it cannot be opened again for now
    ASSERT_TRUE(waitUntil([&] { return failuresWith("fake: sink gone") == 1; }, 1000));
    EXPECT_GE(tone->stops, 1);
    waitUntil([] { return false; }, 700); // two more keys that find no device
    tone->failure.clear();
    tone->failPlay = false;
    ASSERT_TRUE(waitUntil([&] { return noticesWith("is back") == 1; }, 1000));
    EXPECT_EQ(failuresWith("fake: sink gone"), 1);
    EXPECT_EQ(failuresWith("could not be opened"), 1) << "once per sequence";
}
