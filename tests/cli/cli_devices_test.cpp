// Device choice, signals and lost devices of the commands that play or capture, on the private
// PulseAudio server (scripts/start-audio.sh) with a second null sink for a second choice.
#include "cli_test_files.h"
#include "sound_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <csignal>
#include <iostream>

using namespace clitest;

namespace {

// A command running in the background whose output is collected while the test waits.
class Running {
public:
    // With `reader`, the output goes to that process instead (started here too).
    explicit Running(const QStringList& args, const QString& workDir = {}, QProcess* reader = nullptr)
    {
        if (!workDir.isEmpty())
            p.setWorkingDirectory(workDir);
        if (reader)
            p.setStandardOutputProcess(reader);
        p.start(QString::fromUtf8(DTMFSCOPE_CLI), args);
        p.waitForStarted();
    }
    ~Running()
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
    // Waits until `done` holds, reading the output meanwhile.
    bool waitFor(const std::function<bool()>& done, int ms)
    {
        QDeadlineTimer until(ms);
        while (!done() && !until.hasExpired()) {
            p.waitForReadyRead(20);
            collect();
        }
        return done();
    }
    int stop(int sig)
    {
        ::kill(pid_t(p.processId()), sig);
        return finish();
    }
    int finish()
    {
        waitFor([this] { return p.state() == QProcess::NotRunning; }, 15000);
        collect();
        return p.state() == QProcess::NotRunning && p.exitStatus() == QProcess::NormalExit ? p.exitCode()
                                                                                           : -1;
    }
    void collect()
    {
        if (p.readChannel() == QProcess::StandardOutput && p.isReadable())
            out += QString::fromUtf8(p.readAllStandardOutput());
        err += QString::fromUtf8(p.readAllStandardError());
    }
    int count(const QString& text) const { return out.count(text); }

    QProcess p;
    QString out, err;
};

bool HaveServer()
{
    return QProcess::execute("bash", {"-c", "pactl info >/dev/null 2>&1"}) == 0;
}

#define REQUIRE_SERVER()                                                                                     \
    if (!HaveServer())                                                                                       \
    GTEST_SKIP() << "no sound server (scripts/start-audio.sh)"

// The highest level that `listen --levels` printed.
int MaxLevel(const QString& out)
{
    int best = -1;
    QRegularExpression re("^level (\\d+) %", QRegularExpression::MultilineOption);
    for (auto it = re.globalMatch(out); it.hasNext();)
        best = std::max(best, it.next().captured(1).toInt());
    return best;
}

// Every WAV file in `dir` has a header that matches its data.
void ExpectFinishedRecordings(const QString& dir, int atLeast)
{
    const QStringList files = QDir(dir).entryList({"*.wav"}, QDir::Files);
    EXPECT_GE(files.size(), atLeast);
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile f(dir + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        ASSERT_GE(b.size(), 44);
        const quint32 data = quint32(quint8(b[40])) | quint32(quint8(b[41])) << 8 |
                             quint32(quint8(b[42])) << 16 | quint32(quint8(b[43])) << 24;
        EXPECT_EQ(qint64(data), b.size() - 44);
        EXPECT_GT(data, 0u);
    }
}

QString freshDir(const char* name)
{
    const QString dir = QString::fromStdString(tempDir()) + "/" + name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

} // namespace

TEST(CliDevices, DevicesListsNamesDescriptionsAndDefaults)
{
    REQUIRE_SERVER();
    CliRun r = runCli({"devices"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString rec = r.out.section("playback devices:", 0, 0),
                  play = r.out.section("playback devices:", 1);
    EXPECT_TRUE(rec.contains("* loopmic\tLoopMic\n")) << r.out.toStdString();
    EXPECT_TRUE(play.contains("* nullsink\tNullSink\n")) << r.out.toStdString();
}

TEST(CliDevices, UnknownDeviceNameIsAFailureOfEveryCommand)
{
    REQUIRE_SERVER();
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{"listen", "--input", "NoSuchMic", "--seconds", "1"}, "no recording device named \"NoSuchMic\""},
        {{"noise", "--input", "NoSuchMic", "--count", "1"}, "no recording device named \"NoSuchMic\""},
        {{"send", "--output", "NoSuchSink", "1"}, "no playback device named \"NoSuchSink\""},
        {{"tone", "--output", "NoSuchSink", "--seconds", "1"}, "no playback device named \"NoSuchSink\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        CliRun r = runCli(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
    }
}

// A tone played on one sink is heard on that sink's monitor and nowhere else.
TEST(CliDevices, ToneAndListenUseTheNamedDevices)
{
    REQUIRE_SERVER();
    SecondSink other;
    ASSERT_TRUE(other.ok());
    const struct {
        const char* sink;
        const char* source;
        bool heard;
    } cases[] = {
        {"NullSink", "LoopMic", true},
        {"OtherSink", "LoopMic", false},
        {"othersink", "Monitor of OtherSink", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sink) + " -> " + c.source);
        Running listen({"listen", "--input", c.source, "--levels", "--seconds", "4"});
        Running tone({"tone", "--output", c.sink, "--freq", "1000", "--seconds", "3.5"});
        EXPECT_EQ(tone.finish(), 0) << tone.err.toStdString();
        EXPECT_EQ(listen.finish(), 0) << listen.err.toStdString();
        const int level = MaxLevel(listen.out);
        ASSERT_GE(level, 0) << listen.out.toStdString();
        if (c.heard)
            EXPECT_GT(level, 50);
        else
            EXPECT_LT(level, 5);
    }
}

TEST(CliDevices, SendPlaysOnTheNamedDevice)
{
    REQUIRE_SERVER();
    SecondSink other;
    ASSERT_TRUE(other.ok());
    Running listen({"listen", "--input", "othersink.monitor", "--seconds", "6"});
    QThread::msleep(1500);
    // Blank slots first: the new sink's first sound must not race its start.
    CliRun send = runCli({"send", "--output", "OtherSink", "--duration", "150", "  42"});
    EXPECT_EQ(send.exitCode, 0) << send.err.toStdString();
    EXPECT_EQ(listen.finish(), 0) << listen.err.toStdString();
    QStringList keys;
    for (const QString& line : listen.out.split('\n', Qt::SkipEmptyParts))
        keys << line.section(' ', 1, 1);
    EXPECT_EQ(keys.join(""), "42");
}

// SIGTERM, SIGHUP and a reader that goes away end listen as Ctrl-C does: the open recording
// is finished and the exit status is 0.
TEST(CliDevices, ListenFinishesItsRecordingOnSignalsAndAClosedOutput)
{
    REQUIRE_SERVER();
    Running tone({"tone", "--output", "nullsink", "--freq", "800"});
    const struct {
        const char* name;
        int signal; // 0: the standard output is closed
    } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"closed output", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = freshDir(c.name);
        const QStringList args = {"listen", "--record",   "--levels", "--threshold",
                                  "10",     "--quiet-ms", "60000"};
        int status;
        if (c.signal) {
            Running listen(args, dir);
            ASSERT_TRUE(listen.waitFor([&] { return listen.count("trigger on") > 0; }, 5000))
                << listen.err.toStdString();
            QThread::msleep(300);
            status = listen.stop(c.signal);
            EXPECT_EQ(status, 0) << listen.err.toStdString();
        } else {
            // As `listen ... | head -n 3`: the reader leaves after the third line (a second in).
            QProcess head;
            Running listen(args, dir, &head);
            head.start("head", {"-n", "3"});
            ASSERT_TRUE(head.waitForFinished(5000));
            EXPECT_TRUE(head.readAllStandardOutput().contains("trigger on"));
            status = listen.finish();
            EXPECT_EQ(status, 0) << listen.err.toStdString();
        }
        ExpectFinishedRecordings(dir, 1);
    }
    EXPECT_EQ(tone.stop(SIGTERM), 0);
}

// The sound server dies while listen records and tone plays, and comes back: both say so on
// standard error, the recording is finished, and both go on once the server is back.
TEST(CliDevices, ListenAndToneOutliveTheSoundServer)
{
    REQUIRE_SERVER();
    const QString dir = freshDir("server-loss");
    Running tone({"tone", "--output", "NullSink", "--freq", "1000"});
    Running listen({"listen", "--record", "--levels", "--threshold", "10", "--quiet-ms", "1000"}, dir);
    ASSERT_TRUE(listen.waitFor([&] { return listen.count("trigger on") == 1; }, 5000))
        << listen.err.toStdString();
    QThread::msleep(500); // some sound in the recording

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(KillSoundServer());
    ASSERT_TRUE(listen.waitFor([&] { return listen.err.contains("recording device stopped"); }, 3000))
        << listen.err.toStdString();
    const qint64 noticedMs = clock.elapsed();
    EXPECT_LT(noticedMs, 1000);
    ASSERT_TRUE(tone.waitFor([&] { return tone.err.contains("playback device stopped"); }, 2000))
        << tone.err.toStdString();
    // The quiet time (1 s) after the loss, the trigger switches off and the file is finished.
    EXPECT_TRUE(listen.waitFor([&] { return listen.count("recorded ") == 1; }, 3000))
        << listen.out.toStdString();
    listen.waitFor([&] { return listen.out.contains("level 0 %"); }, 2000);
    EXPECT_TRUE(listen.out.contains("level 0 %"));
    ExpectFinishedRecordings(dir, 1);

    ASSERT_TRUE(StartSoundServer(&clock));
    EXPECT_TRUE(listen.waitFor([&] { return listen.err.contains("recording device is back"); }, 5000))
        << listen.err.toStdString();
    const qint64 listenBackMs = clock.elapsed();
    EXPECT_TRUE(tone.waitFor([&] { return tone.err.contains("playback device is back"); }, 5000))
        << tone.err.toStdString();
    const qint64 toneBackMs = clock.elapsed();
    // The tone, played again, is heard again: live analysis resumed.
    EXPECT_TRUE(listen.waitFor([&] { return listen.count("trigger on") == 2; }, 5000))
        << listen.out.toStdString();
    const qint64 resumedMs = clock.elapsed();
    std::cout << "[ figures  ] loss noticed " << noticedMs << " ms after kill -9; after the server "
              << "answered again: listen back " << listenBackMs << " ms, tone back " << toneBackMs
              << " ms, tone heard again " << resumedMs << " ms\n";
    EXPECT_LT(resumedMs, 5000);

    QThread::msleep(500);
    EXPECT_EQ(listen.stop(SIGTERM), 0) << listen.err.toStdString();
    EXPECT_EQ(tone.stop(SIGTERM), 0) << tone.err.toStdString();
    ExpectFinishedRecordings(dir, 2);
}

// A reader that leaves ends listen at once, also when nothing more is printed: the closed
// output is noticed without a line to write.
TEST(CliDevices, ListenEndsWhenItsReaderLeavesInSilence)
{
    REQUIRE_SERVER();
    const struct {
        const char* name;
        QStringList reader;
        const char* keys; // sent before the reader is expected to be gone
    } cases[] = {{"reader gone at once", {"true"}, nullptr},
                 {"head -n 1 after one key", {"head", "-n", "1"}, " 4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess reader;
        Running listen({"listen"}, {}, &reader);
        reader.start(c.reader.first(), c.reader.mid(1));
        ASSERT_TRUE(reader.waitForStarted());
        if (c.keys) {
            QThread::msleep(1500);
            CliRun send = runCli({"send", "--duration", "150", c.keys});
            EXPECT_EQ(send.exitCode, 0) << send.err.toStdString();
        }
        ASSERT_TRUE(reader.waitForFinished(10000));
        // Silence from here on: nothing more to print.
        EXPECT_EQ(listen.finish(), 0) << listen.err.toStdString();
    }
}

// Key times are the clock's: after the sound server was away for some seconds, a key is
// printed at the time it was sent, not that much earlier.
TEST(CliDevices, ListenKeyTimesCountTheOutage)
{
    REQUIRE_SERVER();
    QElapsedTimer sinceStart;
    sinceStart.start();
    Running listen({"listen"});
    QThread::msleep(1500);
    ASSERT_TRUE(KillSoundServer());
    ASSERT_TRUE(listen.waitFor([&] { return listen.err.contains("recording device stopped"); }, 3000))
        << listen.err.toStdString();
    QThread::msleep(4000);
    ASSERT_TRUE(StartSoundServer());
    ASSERT_TRUE(listen.waitFor([&] { return listen.err.contains("recording device is back"); }, 8000))
        << listen.err.toStdString();
    listen.waitFor([] { return false; }, 500);

    const double sent = sinceStart.elapsed() / 1000.0;
    CliRun send = runCli({"send", "--duration", "150", " 6"}); // a silent slot first
    const double done = sinceStart.elapsed() / 1000.0;
    EXPECT_EQ(send.exitCode, 0) << send.err.toStdString();
    ASSERT_TRUE(listen.waitFor([&] { return listen.out.contains(" 6"); }, 3000)) << listen.out.toStdString();
    EXPECT_EQ(listen.stop(SIGTERM), 0) << listen.err.toStdString();

    const double printed = listen.out.section(' ', 0, 0).toDouble();
    std::cout << "[ figures  ] key sent " << sent << " to " << done << " s after the start, printed as "
              << printed << " s\n";
    // listen's clock starts a little after the process: the key may read a little early.
    EXPECT_GT(printed, sent - 1.0) << listen.out.toStdString();
    EXPECT_LT(printed, done + 0.5) << listen.out.toStdString();
}
