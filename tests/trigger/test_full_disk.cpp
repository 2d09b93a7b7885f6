// Recordings on a disk that runs full: what is left is a file the program itself reads, or
// nothing; never a file whose header disagrees with its length, and never a partial copy.
#include "small_disk.h"
#include "trigger_fixture.h"

#include "event_loop.h"
#include "speech_recognizer.h"
#include "wav_reader.h"

namespace {

class FullDisk : public TriggerFixture {
protected:
    void SetUp() override
    {
        TriggerFixture::SetUp();
        disk = std::make_unique<SmallDisk>(dir.filePath("disk"), 150);
        if (!disk->ok())
            GTEST_SKIP() << "needs root to mount a small tmpfs";
        ASSERT_TRUE(QDir::setCurrent(dir.filePath("disk")));
        dtmf->setTriggerOff_Record_Sound(true);
    }
    void TearDown() override
    {
        TriggerFixture::TearDown(); // closes what is open before the disk goes
        disk.reset();
    }

    // The recording as the program's own reader ("load signal", analyze) sees it.
    static TWavInfo readBack(const QString& name)
    {
        return ReadWav(QFile::encodeName(name).toStdString(), false);
    }

    std::unique_ptr<SmallDisk> disk;
};

TEST_F(FullDisk, DiskFullMidRecordingLeavesAFileWhoseHeaderIsItsLength)
{
    passage(100); // 200 KB of sound on a 150 KB disk

    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains("No space left on device")) << failures[0].toStdString();
    const QByteArray file = readFile("14.12.2026_13-45-07.wav");
    ASSERT_GT(file.size(), 44);
    EXPECT_EQ(le32(file, 40), std::uint32_t(file.size() - 44));
    EXPECT_EQ(le32(file, 4), std::uint32_t(file.size() - 8));
    EXPECT_EQ(dtmf->trigger().RecordedBytes, file.size() - 44);
    const TWavInfo info = readBack("14.12.2026_13-45-07.wav");
    EXPECT_EQ(info.Status, WavOk) << info.Error;
}

TEST_F(FullDisk, NoRoomAtAllLeavesNoEmptyFiles)
{
    ASSERT_TRUE(disk->fill());
    for (int i = 0; i < 2; ++i) {
        passage(3);
        clock->current = clock->current.addSecs(5);
    }
    EXPECT_EQ(wavFiles(), QStringList{});
    ASSERT_EQ(failures.size(), 2);
    EXPECT_TRUE(failures[0].contains("No space left on device")) << failures[0].toStdString();
    EXPECT_TRUE(log == (std::vector<std::string>{"on", "off", "on", "off"}));
}

TEST_F(FullDisk, FlacCopyThatDoesNotFitIsRemovedAndSaysWhy)
{
    passage(20);
    ASSERT_EQ(wavFiles(), QStringList{"14.12.2026_13-45-07.wav"});
    ASSERT_TRUE(disk->fill());

    FakeHttpClient client;
    QStringList recognizerFailures;
    SpeechRecognizer recognizer(
        client, [](const RecognitionReply&) {}, [&](const QString& m) { recognizerFailures << m; });
    recognizer.recognize("14.12.2026_13-45-07.wav", "https://127.0.0.1:1/");
    ASSERT_TRUE(waitUntil([&] { return !recognizerFailures.isEmpty(); }, 20000));

    EXPECT_TRUE(recognizerFailures[0].contains("No space left on device"))
        << recognizerFailures[0].toStdString();
    EXPECT_FALSE(QFile::exists("14.12.2026_13-45-07.flac"));
    EXPECT_TRUE(client.requests.empty());
    EXPECT_EQ(readBack("14.12.2026_13-45-07.wav").Status, WavOk);
}

} // namespace
