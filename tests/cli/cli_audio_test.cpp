// listen and send on the shared PulseAudio null sink: what send plays, listen hears.
#include "cli_test_files.h"

#include <gtest/gtest.h>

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

// Keys played into the null sink come back through its monitor, the default recording device.
TEST(CliAudio, ListenPrintsEachKeyPressOnce)
{
    std::string wav = tempDir() + "/listen-keys.wav";
    writeSound(wav, dtmfSequence("19#", 150, 250, 44100), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    QProcess listen;
    listen.start(QString::fromUtf8(DTMFSCOPE_CLI), {"listen", "--seconds", "5"});
    ASSERT_TRUE(listen.waitForStarted());
    QThread::msleep(1000);
    ASSERT_EQ(QProcess::execute("paplay", {QString::fromStdString(wav)}), 0);
    ASSERT_TRUE(listen.waitForFinished(20000));
    EXPECT_EQ(listen.exitCode(), 0) << listen.readAllStandardError().toStdString();
    QStringList keys;
    for (const QString& line : QString::fromUtf8(listen.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        keys << line.section(' ', 1, 1);
    EXPECT_EQ(keys.join(""), "19#");
}

// send plays through the default output; listen, on its monitor, hears the same keys.
TEST(CliAudio, SendPlaysWhatListenHears)
{
    QProcess listen;
    listen.start(QString::fromUtf8(DTMFSCOPE_CLI), {"listen", "--seconds", "5"});
    ASSERT_TRUE(listen.waitForStarted());
    QThread::msleep(1000);
    CliRun send = runCli({"send", "--duration", "120", "7d0"});
    EXPECT_EQ(send.exitCode, 0) << send.err.toStdString();
    ASSERT_TRUE(listen.waitForFinished(20000));
    QStringList keys;
    for (const QString& line : QString::fromUtf8(listen.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        keys << line.section(' ', 1, 1);
    EXPECT_EQ(keys.join(""), "7d0");
}
