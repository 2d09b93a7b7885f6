// Recognition against a real HTTPS service on 127.0.0.1 (tests/trigger/recognize_server.py)
// with a self-signed certificate made for the run.
#include "trigger_fixture.h"

#include "event_loop.h"
#include "process_memory.h"
#include "qt_http_client.h"
#include "speech_recognizer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>

namespace {

class HttpsService : public TriggerFixture {
protected:
    static void SetUpTestSuite()
    {
        certDir = new QTemporaryDir;
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(OPENSSL_EXE, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", keyPath(),
                                    "-out", certPath(), "-days", "2", "-subj", "/CN=localhost", "-addext",
                                    "subjectAltName=IP:127.0.0.1,DNS:localhost"});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            certError = "openssl failed: " + openssl.readAll().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete certDir;
        certDir = nullptr;
    }
    static QString certPath() { return certDir->filePath("cert.pem"); }
    static QString keyPath() { return certDir->filePath("key.pem"); }

    // One passage recorded and sent to a service started with `serverArguments`; waits for its
    // TriggerOffGSA and gives the memory the reply took at its peak.
    void recognizeOnePassage(const QStringList& serverArguments, long& grownKb)
    {
        const int port = startServerWith(QStringList{"--save", dir.filePath("uploaded.flac")} + serverArguments);
        ASSERT_GT(port, 0);
        qputenv("DTMFSCOPE_RECOGNIZE_HOST", QByteArray("127.0.0.1:") + QByteArray::number(port));
        createWith(trustingClient());
        dtmf->setTriggerOff_Record_Sound(true);
        dtmf->setTriggerOff_Record_Sound_Recognize(true);
        gsa.clear();

        Memory::resetPeak();
        const long before = Memory::residentKb();
        tonePassage(2);
        clock->current = clock->current.addSecs(10); // the next recording gets a name of its own
        ASSERT_TRUE(waitUntil([&] { return !gsa.empty(); }, SpeechRecognizer::TimeoutMs + 10000));
        grownKb = Memory::peakKb() - before;
    }

    void SetUp() override
    {
        ASSERT_TRUE(certError.empty()) << certError;
        TriggerFixture::SetUp();
    }
    void TearDown() override
    {
        TriggerFixture::TearDown();
        for (auto& server : servers) {
            server->kill();
            server->waitForFinished(5000);
        }
        servers.clear();
        qunsetenv("DTMFSCOPE_RECOGNIZE_HOST");
    }

    // Starts the service, answering after `delaySeconds`; returns its port.
    int startServer(double delaySeconds = 0)
    {
        savedUpload = dir.filePath("uploaded.flac");
        return startServerWith({"--save", savedUpload, "--delay", QString::number(delaySeconds)});
    }

    // Starts one more service with these arguments (see recognize_server.py); returns its port.
    int startServerWith(const QStringList& arguments)
    {
        auto& server = servers.emplace_back(std::make_unique<QProcess>());
        server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server->start(PYTHON3_EXE,
                      QStringList{RECOGNIZE_SERVER, "--cert", certPath(), "--key", keyPath()} + arguments);
        if (!server->waitForReadyRead(20000))
            return 0;
        return server->readLine().trimmed().toInt();
    }

    static std::unique_ptr<QtHttpClient> trustingClient()
    {
        auto client = std::make_unique<QtHttpClient>();
        EXPECT_TRUE(client->addCaCertificatesFromFile(certPath()));
        return client;
    }

    static QString url(int port)
    {
        return QString("https://127.0.0.1:%1/speech-api/v1/recognize?xjerr=1&client=chromium&lang=ru-RU")
            .arg(port);
    }

    static inline QTemporaryDir* certDir = nullptr;
    static inline std::string certError;
    std::vector<std::unique_ptr<QProcess>> servers;
    QString savedUpload;
};

TEST_F(HttpsService, FullRunGivesTheRecognisedTextWhileTheWindowRuns)
{
    const int port = startServer(1.0);
    ASSERT_GT(port, 0);
    qputenv("DTMFSCOPE_RECOGNIZE_HOST", QByteArray("127.0.0.1:") + QByteArray::number(port));
    createWith(trustingClient());
    dtmf->setTriggerOff_Record_Sound(true);
    dtmf->setTriggerOff_Record_Sound_Recognize(true);

    tonePassage(20);
    int frames = 0;
    QObject::connect(dtmf.get(), &TDTMF::DataOsc, [&](TDTMF*, const TYSnapshot&) { ++frames; });
    ASSERT_TRUE(waitUntil([&] { return !gsa.empty(); }, 20000)) << failures.join("; ").toStdString();

    EXPECT_EQ(gsa[0].flag, "Распознано...") << gsa[0].full.toStdString();
    EXPECT_EQ(gsa[0].text, "да");
    EXPECT_EQ(gsa[0].accuracy, 87);
    EXPECT_EQ(
        gsa[0].full,
        QString::fromUtf8(R"({"status":0,"id":"x","hypotheses":[{"utterance":"да","confidence":0.87}]})") +
            "\r\n");
    EXPECT_TRUE(failures.isEmpty()) << failures.join("; ").toStdString();
    // The service answered after a second; the 100 ms timer kept ticking meanwhile.
    EXPECT_GE(frames, 5);
    // What arrived is the FLAC file left beside the recording.
    EXPECT_EQ(readFile(savedUpload), readFile("14.12.2026_13-45-07.flac"));
}

// A broken or hostile service: each answer ends the request with a failure that says what
// happened, long before the time-out, with the memory bounded; the event still comes, and the
// recording goes nowhere but to the service set.
TEST_F(HttpsService, HostileRepliesEndInAFailureThatSaysWhy)
{
    struct Case {
        const char* name;
        QStringList answer;   // server arguments
        QStringList expected; // in the failure text
    };
    const Case cases[] = {
        {"50 MB reply", {"--size", "50000000"}, {"larger than 1 MiB"}},
        {"endless reply", {"--endless"}, {"larger than 1 MiB"}},
        {"302 to another port", {"--status", "302", "--location", "OTHER"}, {"redirected", "OTHER", "302"}},
        {"307 to another port", {"--status", "307", "--location", "OTHER"}, {"redirected", "OTHER", "307"}},
        {"server error", {"--status", "500"}, {"HTTP status 500"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A second service on another port: a redirect's target, which must receive nothing.
        const QString otherLog = dir.filePath(QString("other-%1.log").arg(servers.size()));
        const int otherPort = startServerWith({"--save", dir.filePath("other.flac"), "--log", otherLog});
        ASSERT_GT(otherPort, 0);
        const QString other = url(otherPort);
        QStringList answer = c.answer;
        answer.replaceInStrings("OTHER", other);
        long grownKb = 0;
        ASSERT_NO_FATAL_FAILURE(recognizeOnePassage(answer, grownKb));

        ASSERT_EQ(failures.size(), 1) << failures.join("; ").toStdString();
        for (QString text : c.expected)
            EXPECT_TRUE(failures[0].contains(text.replace("OTHER", other))) << failures[0].toStdString();
        EXPECT_FALSE(failures[0].contains("no answer within")) << "ended by the time-out";
        EXPECT_EQ(gsa[0].flag, "Не распознано...");
        EXPECT_LT(grownKb, 48 * 1024) << "the reply was held in memory";
        EXPECT_FALSE(QFile::exists(otherLog)) << "the upload went to the redirect's target";
    }
}

// Replies within the size limit that no service would send: a megabyte in one line, 260,000
// short lines, a kilobyte of gzip that unpacks to a million line breaks, gzip with damaged data.
// Each ends in the not-recognised event with the memory bounded; the compressed ones also in a
// failure that says why.
TEST_F(HttpsService, OversizedAndCompressedRepliesStayBounded)
{
    struct Case {
        const char* name;
        QStringList answer;   // server arguments
        QStringList expected; // in the failure text; none: no failure
        int fullAnswerAtLeast;
    };
    const Case cases[] = {
        {"1 MB in one line", {"--size", "1040000"}, {}, 1040000},
        {"260,000 short lines", {"--lines", "260000"}, {}, 260000 * 3},
        {"gzip bomb", {"--gzip-bomb"}, {"Decompression failed", "gzip", "64 KiB", "compression bomb"}, 0},
        {"damaged gzip", {"--gzip-damaged"}, {"Decompression failed", "gzip", "damaged"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        long grownKb = 0;
        ASSERT_NO_FATAL_FAILURE(recognizeOnePassage(c.answer, grownKb));

        EXPECT_EQ(failures.size(), c.expected.isEmpty() ? 0 : 1) << failures.join("; ").toStdString();
        for (const QString& text : c.expected)
            EXPECT_TRUE(!failures.isEmpty() && failures[0].contains(text)) << failures.join("; ").toStdString();
        EXPECT_EQ(gsa[0].flag, "Не распознано...");
        EXPECT_GE(gsa[0].full.size(), c.fullAnswerAtLeast);
        EXPECT_LT(grownKb, 48 * 1024) << "the reply took " << grownKb << " kB";
    }
}

TEST_F(HttpsService, UnreachableServiceGivesNotRecognised)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    qputenv("DTMFSCOPE_RECOGNIZE_HOST", QByteArray("127.0.0.1:") + QByteArray::number(closedPort));
    createWith(trustingClient());
    dtmf->setTriggerOff_Record_Sound(true);
    dtmf->setTriggerOff_Record_Sound_Recognize(true);

    tonePassage(2);
    ASSERT_TRUE(waitUntil([&] { return !gsa.empty(); }, 20000));
    EXPECT_EQ(gsa[0].flag, "Не распознано...");
    EXPECT_EQ(gsa[0].text, "");
    EXPECT_EQ(gsa[0].accuracy, 0);
    EXPECT_EQ(failures.size(), 1);
}

TEST_F(HttpsService, UntrustedCertificateIsRefused)
{
    const int port = startServer();
    ASSERT_GT(port, 0);
    QtHttpClient client; // the system's CAs only
    std::optional<HttpResult> result;
    client.post(url(port), "audio/x-flac; rate=8000, boundary=x", "body", 10000,
                [&](const HttpResult& r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 20000));
    EXPECT_FALSE(result->ok);
    EXPECT_FALSE(result->error.isEmpty());
    EXPECT_FALSE(QFile::exists(savedUpload));
}

TEST_F(HttpsService, TimeOutEndsTheRequestWithoutHoldingTheLoop)
{
    const int port = startServer(10.0);
    ASSERT_GT(port, 0);
    auto client = trustingClient();
    int loopTicks = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { ++loopTicks; });
    beat.start(50);

    std::optional<HttpResult> result;
    QElapsedTimer elapsed;
    elapsed.start();
    client->post(url(port), "audio/x-flac; rate=8000, boundary=x", "body", 500,
                 [&](const HttpResult& r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 20000));
    EXPECT_LT(elapsed.elapsed(), 5000);
    EXPECT_FALSE(result->ok);
    EXPECT_TRUE(result->error.contains("0.5")) << result->error.toStdString();
    EXPECT_GE(loopTicks, 5);

    // A client destroyed with a request out never calls back.
    bool called = false;
    client->post(url(port), "audio/x-flac; rate=8000, boundary=x", "body", 500,
                 [&](const HttpResult&) { called = true; });
    client.reset();
    waitUntil([] { return false; }, 1000);
    EXPECT_FALSE(called);
}

} // namespace
