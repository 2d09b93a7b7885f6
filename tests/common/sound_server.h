#pragma once
// The private PulseAudio server of scripts/start-audio.sh, for tests that take it away (as a
// crash would: kill -9) and bring it back. Needs DTMF_SOURCE_DIR and the XDG_RUNTIME_DIR the
// server was started with.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QThread>

#include <csignal>
#include <sys/types.h>

inline pid_t SoundServerPid()
{
    QFile f(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/pulse/pid");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return pid_t(f.readAll().trimmed().toLong());
}

inline bool SoundServerAnswers()
{
    return QProcess::execute("bash", {"-c", "pactl info >/dev/null 2>&1"}) == 0;
}

// Kills the server (a zombie may linger for its parent to reap: only the answer counts).
inline bool KillSoundServer()
{
    const pid_t pid = SoundServerPid();
    if (pid <= 0 || ::kill(pid, SIGKILL) != 0)
        return false;
    // A new server would take the unreaped zombie for itself and refuse to start.
    QFile::remove(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/pulse/pid");
    for (int i = 0; i < 100 && SoundServerAnswers(); ++i)
        QThread::msleep(10);
    return !SoundServerAnswers();
}

// Starts it again as scripts/start-audio.sh does (about 2 s, of which the server answers after
// the first few hundred ms; `answered` gets that moment, to measure a return from).
inline bool StartSoundServer(QElapsedTimer* answered = nullptr)
{
    QProcess script;
    script.start("bash", {"-c", ". '" DTMF_SOURCE_DIR "/scripts/start-audio.sh' >/dev/null 2>&1"});
    if (!script.waitForStarted())
        return false;
    bool up = false;
    while (!up && script.state() != QProcess::NotRunning) {
        up = SoundServerAnswers();
        if (up && answered)
            answered->start();
        script.waitForFinished(50);
    }
    script.waitForFinished(30000);
    if (!up && answered)
        answered->start();
    return SoundServerAnswers();
}

// A second null sink beside the first, so that a test has two devices to choose from; its
// monitor is a recording device. Unloaded when the object goes.
class SecondSink {
public:
    SecondSink()
    {
        QProcess p;
        p.start("pactl", {"load-module", "module-null-sink", "sink_name=othersink", "rate=44100",
                          "sink_properties=device.description=OtherSink"});
        p.waitForFinished(5000);
        module_ = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    ~SecondSink() { unload(); }
    // Takes the sink away, as unplugging a device does.
    void unload()
    {
        if (!module_.isEmpty())
            QProcess::execute("pactl", {"unload-module", module_});
        module_.clear();
    }
    bool ok() const { return !module_.isEmpty(); }

private:
    QString module_;
};
