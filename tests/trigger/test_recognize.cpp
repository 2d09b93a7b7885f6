// Recognition of finished recordings, against a scripted HTTP client.
#include "trigger_fixture.h"

#include "event_loop.h"
#include "speech_recognizer.h"

#include <sndfile.h>

#include <QRegularExpression>

namespace {

// The reply the tests feed back. It has no line break of its own: the recogniser ends each line of
// the full answer with CRLF, so it is compared as Compact plus "\r\n".
const QByteArray Compact = R"({"status":0,"id":"x","hypotheses":[{"utterance":"да","confidence":0.87}]})";

// Every test here starts with recording and recognition switched on, so each passage yields a WAV,
// a FLAC beside it and one request to the scripted client.
class Recognition : public TriggerFixture {
protected:
    void SetUp() override
    {
        // Cleared before the fixture builds the object, so the default host is used even if an
        // earlier test left the variable set. The URL check in the first test depends on this.
        qunsetenv("DTMFSCOPE_RECOGNIZE_HOST");
        TriggerFixture::SetUp();
        dtmf->setTriggerOff_Record_Sound(true);
        dtmf->setTriggerOff_Record_Sound_Recognize(true);
    }
};

TEST_F(Recognition, UploadsFlacOfTheRecordingAndReportsTheReply)
{
    tonePassage(20);
    ASSERT_TRUE(waitUntil([&] { return !http->requests.empty(); }, 10000))
        << failures.join("; ").toStdString();
    const FakeHttpClient::Request& req = http->requests[0];

    EXPECT_EQ(req.url, "https://www.google.com/speech-api/v1/recognize?xjerr=1&client=chromium&lang=ru-RU");
    EXPECT_EQ(req.timeoutMs, 15000);
    // The boundary is eight upper-case hex digits and the fixed suffix; the captured group is
    // reused below to rebuild the exact body.
    const QRegularExpression type("^audio/x-flac; rate=8000, boundary=([0-9A-F]{8}_Synapse_boundary)$");
    const QRegularExpressionMatch m = type.match(QString::fromLatin1(req.contentType));
    ASSERT_TRUE(m.hasMatch()) << req.contentType.toStdString();
    const QByteArray boundary = m.captured(1).toLatin1();

    // The upload is the FLAC file left beside the recording, framed as one form-data part.
    const QByteArray flac = readFile("14.12.2026_13-45-07.flac");
    ASSERT_TRUE(flac.startsWith("fLaC"));
    // One part framed by the boundary: a leading "--" line, the two headers, a blank line, the
    // FLAC bytes, then the closing boundary with a trailing "--".
    const QByteArray expected = "--" + boundary +
                                "\r\ncontent-disposition: form-data; name=\"userfile\"; "
                                "filename=\"14.12.2026_13-45-07.flac\"\r\n"
                                "Content-Type: audio/x-flac; rate=8000\r\n\r\n" +
                                flac + "\r\n--" + boundary + "--\r\n";
    EXPECT_TRUE(req.body == expected);

    SF_INFO info{};
    SNDFILE* f = sf_open("14.12.2026_13-45-07.flac", SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    EXPECT_EQ(info.samplerate, 8000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    // 20 blocks of 2048 samples at 44100 Hz resampled to 8000 Hz: 40960 × 8000 / 44100 ≈ 7430.3
    // frames, allowed to be off by one.
    EXPECT_NEAR(double(info.frames), 20 * 2048 * 8000 / 44100.0, 1.0);
    EXPECT_EQ(readFile("14.12.2026_13-45-07.wav").size(), 44 + 20 * 2048); // the recording stays

    EXPECT_TRUE(gsa.empty()); // nothing until the reply comes
    // The fake delivers the reply at once, so the event is already there on the next line. The
    // reply's bare line feed comes back as CRLF in the full answer.
    http->reply(0, Compact + "\n");
    ASSERT_EQ(gsa.size(), 1u);
    EXPECT_EQ(gsa[0].flag, "Распознано...");
    EXPECT_EQ(gsa[0].text, "да");
    EXPECT_EQ(gsa[0].accuracy, 87);
    EXPECT_EQ(gsa[0].full, QString::fromUtf8(Compact + "\r\n"));
    EXPECT_TRUE(failures.isEmpty()) << failures.join("; ").toStdString();
}

TEST_F(Recognition, HostComesFromTheEnvironment)
{
    // Read when the request is made, so it is set before the passage. It is unset again as soon as
    // the request exists.
    qputenv("DTMFSCOPE_RECOGNIZE_HOST", "127.0.0.1:8443");
    tonePassage(2);
    ASSERT_TRUE(waitUntil([&] { return !http->requests.empty(); }, 10000));
    qunsetenv("DTMFSCOPE_RECOGNIZE_HOST");
    EXPECT_EQ(http->requests[0].url,
              "https://127.0.0.1:8443/speech-api/v1/recognize?xjerr=1&client=chromium&lang=ru-RU");
}

TEST_F(Recognition, FailedRequestGivesNotRecognisedAndAFailure)
{
    // A status outside 2xx is a failure too; its page still reaches the event.
    struct {
        const char* name;
        bool answered;
        QByteArray body;
        int accuracy;
        const char* flag;
        const char* failure;
    } cases[] = {
        {"refused", false, "", 0, "Не распознано...", "refused"},
        {"time-out", false, "", 0, "Не распознано...", "time-out"},
        {"server error page", true, "<html>500</html>", 0, "Не распознано...", "500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gsa.clear();
        failures.clear();
        // The index the new request will take; reply and fail address requests by this index.
        const std::size_t before = http->requests.size();
        tonePassage(2);
        // Moving the fake clock on gives the next recording a file name of its own.
        clock->current = clock->current.addSecs(10);
        ASSERT_TRUE(waitUntil([&] { return http->requests.size() > before; }, 10000));
        if (c.answered)
            http->reply(before, c.body, 500);
        else
            http->fail(before, c.name);

        ASSERT_EQ(gsa.size(), 1u);
        EXPECT_EQ(gsa[0].flag, c.flag);
        EXPECT_EQ(gsa[0].text, "");
        EXPECT_EQ(gsa[0].accuracy, c.accuracy);
        EXPECT_EQ(gsa[0].full, c.answered ? QString::fromUtf8(c.body + "\r\n") : QString());
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(failures[0].contains(c.failure)) << failures[0].toStdString();
    }
}

TEST_F(Recognition, CaptureAndTimerGoOnWhileTheRequestIsOut)
{
    tonePassage(2);
    ASSERT_TRUE(waitUntil([&] { return !http->requests.empty(); }, 10000));
    // The answer is still out: the next passage is recorded and sent as well.
    clock->current = clock->current.addSecs(3);
    log.clear();
    tonePassage(2);
    EXPECT_EQ(log, (std::vector<std::string>{"on", "off"}));
    ASSERT_TRUE(waitUntil([&] { return http->requests.size() == 2; }, 10000));
    // Answered in reverse order: each reply goes to its own request, and both give an event.
    http->reply(1, Compact);
    http->reply(0, Compact);
    EXPECT_EQ(gsa.size(), 2u);
}

TEST_F(Recognition, NothingIsSentWithoutARecording)
{
    dtmf->setTriggerOff_Record_Sound(false);
    tonePassage(2);
    // Expected to run out: 300 ms with no request shows that recognition needs a recording.
    EXPECT_FALSE(waitUntil([&] { return !http->requests.empty(); }, 300));
    EXPECT_TRUE(gsa.empty());
    EXPECT_TRUE(wavFiles().isEmpty());
}

TEST_F(Recognition, NoNetworkClientIsReported)
{
    // A new object without a network client. Settings are per object, so they are switched on
    // again below. The WAV is still written, and the missing client gives one failure and no
    // event.
    createWith(nullptr);
    dtmf->setTriggerOff_Record_Sound(true);
    dtmf->setTriggerOff_Record_Sound_Recognize(true);
    tonePassage(2);
    EXPECT_EQ(failures.size(), 1);
    EXPECT_TRUE(gsa.empty());
    EXPECT_EQ(wavFiles().size(), 1);
}

TEST_F(Recognition, UnreadableRecordingIsReportedWithoutAnEvent)
{
    FakeHttpClient client;
    QStringList reported;
    int replies = 0;
    SpeechRecognizer recognizer(
        client, [&](const RecognitionReply&) { ++replies; }, [&](const QString& m) { reported << m; });
    // A file that does not exist: the failure names it, no request is made and the reply callback
    // never runs.
    recognizer.recognize("missing.wav", "https://127.0.0.1:1/");
    ASSERT_TRUE(waitUntil([&] { return !reported.isEmpty(); }, 10000));
    EXPECT_TRUE(reported[0].contains("missing.wav")) << reported[0].toStdString();
    EXPECT_TRUE(client.requests.empty());
    EXPECT_EQ(replies, 0);
}

TEST_F(Recognition, DestroyedWhileEncodingDoesNotCallBack)
{
    tonePassage(20);
    dtmf.reset();                         // the encoder thread is waited for, its result dropped
    waitUntil([] { return false; }, 200); // a stray result would run on freed objects here
    EXPECT_TRUE(gsa.empty());
}

} // namespace
