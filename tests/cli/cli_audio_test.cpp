// listen and send on the shared PulseAudio null sink: what send plays, listen hears.
#include "cli_test_files.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QThread>

#include <csignal>

using namespace clitest;

TEST(CliAudio, ListenStopsCleanlyOnCtrlC)
{
    QProcess p;
    p.start(QString::fromUtf8(DTMFSCOPE_CLI), {"listen", "--levels"});
    ASSERT_TRUE(p.waitForStarted());
    QThread::msleep(2500);
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(p.readAllStandardOutput().contains("level ")) << "no level line in 2.5 s";
}

// Keys played into the null sink come back through its monitor, the default recording device;
// the receiver and the window analyser's rule both hear each press once.
TEST(CliAudio, ListenPrintsEachKeyPressOnce)
{
    std::string wav = tempDir() + "/listen-keys.wav";
    writeSound(wav, dtmfSequence("19#", 150, 250, 44100), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    for (const QStringList& mode : {QStringList{}, QStringList{"--analyser"}}) {
        SCOPED_TRACE(mode.join(" ").toStdString());
        QProcess listen;
        listen.start(QString::fromUtf8(DTMFSCOPE_CLI), QStringList{"listen", "--seconds", "5"} + mode);
        ASSERT_TRUE(listen.waitForStarted());
        QThread::msleep(1000);
        ASSERT_EQ(QProcess::execute("paplay", {QString::fromStdString(wav)}), 0);
        ASSERT_TRUE(listen.waitForFinished(20000));
        EXPECT_EQ(listen.exitCode(), 0) << listen.readAllStandardError().toStdString();
        QStringList keys;
        for (const QString& line :
             QString::fromUtf8(listen.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
            EXPECT_TRUE(QRegularExpression(R"(^\d+\.\d{3} [0-9A-D*#]$)").match(line).hasMatch())
                << line.toStdString();
            keys << line.section(' ', 1, 1);
        }
        EXPECT_EQ(keys.join(""), "19#");
    }
}

// send plays through the default output; listen, on its monitor, hears the same keys.
TEST(CliAudio, SendPlaysWhatListenHears)
{
    QProcess listen;
    listen.start(QString::fromUtf8(DTMFSCOPE_CLI), {"listen", "--seconds", "6"});
    ASSERT_TRUE(listen.waitForStarted());
    QThread::msleep(1500);
    // The leading blank is a silent slot: the first key does not race the sink's start.
    CliRun send = runCli({"send", "--duration", "150", " 7d0"});
    EXPECT_EQ(send.exitCode, 0) << send.err.toStdString();
    ASSERT_TRUE(listen.waitForFinished(20000));
    QStringList keys;
    for (const QString& line :
         QString::fromUtf8(listen.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        keys << line.section(' ', 1, 1);
    EXPECT_EQ(keys.join(""), "7D0");
}

// Ctrl-C while the trigger holds a recording open leaves a finished WAV file behind.
TEST(CliAudio, ListenRecordFinishesTheRecordingOnCtrlC)
{
    std::string dir = tempDir() + "/record";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string wav = tempDir() + "/record-tone.wav";
    writeSound(wav, dtmfSequence("8", 400, 0, 44100), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    QProcess listen;
    listen.setWorkingDirectory(QString::fromStdString(dir));
    listen.start(QString::fromUtf8(DTMFSCOPE_CLI),
                 {"listen", "--record", "--threshold", "10", "--quiet-ms", "60000"});
    ASSERT_TRUE(listen.waitForStarted());
    QThread::msleep(1000);
    ASSERT_EQ(QProcess::execute("paplay", {QString::fromStdString(wav)}), 0);
    QThread::msleep(500);
    ::kill(pid_t(listen.processId()), SIGINT);
    ASSERT_TRUE(listen.waitForFinished(10000));
    EXPECT_EQ(listen.exitCode(), 0) << listen.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(listen.readAllStandardOutput());
    EXPECT_TRUE(out.contains("trigger on")) << out.toStdString();
    QRegularExpressionMatch m = QRegularExpression("recorded (\\S+\\.wav)").match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();

    std::string path = dir + "/" + m.captured(1).toStdString();
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
    sf_close(f);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    EXPECT_GE(info.frames, 2048);
    EXPECT_EQ(std::filesystem::file_size(path), std::uintmax_t(44 + info.frames));
}
