// The window program as a user's session ends it: SIGTERM, SIGHUP and SIGINT close it with
// exit status 0, also after its sound server died under it (it crashed on exit there).
#include "sound_server.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>

#include <csignal>

namespace {

struct Window {
    QProcess p;
    QString err;

    Window()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(QString::fromUtf8(DTMFSCOPE_APP), {});
        p.waitForStarted();
    }
    ~Window()
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
    bool waitForErr(const QString& text, int ms)
    {
        QDeadlineTimer until(ms);
        while (!err.contains(text) && !until.hasExpired() && p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(20);
            err += QString::fromUtf8(p.readAllStandardError());
        }
        return err.contains(text);
    }
    int stop(int sig)
    {
        ::kill(pid_t(p.processId()), sig);
        if (!p.waitForFinished(15000))
            return -1;
        err += QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};

} // namespace

TEST(WindowSignals, EachEndsTheProgramCleanly)
{
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        Window w;
        QThread::msleep(1500);
        EXPECT_EQ(w.stop(sig), 0) << w.err.toStdString();
    }
}

TEST(WindowSignals, SoundServerThatDiesAndReturnsIsReportedAndExitIsClean)
{
    if (QProcess::execute("bash", {"-c", "pactl info >/dev/null 2>&1"}) != 0)
        GTEST_SKIP() << "no sound server (scripts/start-audio.sh)";
    Window w;
    QThread::msleep(1500);
    ASSERT_TRUE(KillSoundServer());
    // The window speaks Russian, in its log as on the screen.
    EXPECT_TRUE(w.waitForErr("Устройство записи остановилось", 3000)) << w.err.toStdString();
    ASSERT_TRUE(StartSoundServer());
    EXPECT_TRUE(w.waitForErr("Устройство записи снова доступно", 5000)) << w.err.toStdString();
    EXPECT_EQ(w.stop(SIGTERM), 0) << w.err.toStdString();
}
