#pragma once
// The private sound server of scripts/start-audio.sh (PulseAudio or PipeWire), for tests that take
// it away (as a crash would: kill -9) and bring it back. Needs DTMF_SOURCE_DIR and the
// XDG_RUNTIME_DIR the server was started with.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThread>

#include <csignal>
#include <sys/types.h>

inline bool SoundServerAnswers()
{
    return QProcess::execute("bash", {"-c", "pactl info >/dev/null 2>&1"}) == 0;
}

// "pulseaudio", or "PulseAudio (on PipeWire 0.3.65)"; empty when none answers.
inline QString SoundServerName()
{
    QProcess p;
    p.start("pactl", {"info"});
    p.waitForFinished(5000);
    const auto match =
        QRegularExpression("^Server Name: (.*)$", QRegularExpression::MultilineOption).match(p.readAllStandardOutput());
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

namespace sound_server_detail {
inline QByteArray RuntimeFile(const char* name)
{
    QFile f(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/" + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}
// The kind that was killed ("pulseaudio" or "pipewire"), for StartSoundServer to check.
inline QByteArray& KilledKind()
{
    static QByteArray kind;
    return kind;
}
} // namespace sound_server_detail

// Kills every process of the server at once, as scripts/kill-audio.sh does, without the time a
// script takes to start (a zombie may linger for its parent to reap: only the answer counts).
inline bool KillSoundServer()
{
    using namespace sound_server_detail;
    KilledKind() = RuntimeFile("sound-server");
    const QList<QByteArray> pids = RuntimeFile("sound-server.pids").simplified().split(' ');
    for (const QByteArray& pid : pids)
        if (pid.toInt() <= 0 || ::kill(pid_t(pid.toInt()), SIGKILL) != 0)
            return false;
    // A new server would take an unreaped zombie named in the pid file for itself and refuse to start.
    QFile::remove(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/pulse/pid");
    for (int i = 0; i < 100 && SoundServerAnswers(); ++i)
        QThread::msleep(10);
    return !SoundServerAnswers();
}

// Starts the kind that was killed again as scripts/start-audio.sh does (about 2 s, of which the
// server answers after the first few hundred ms; `answered` gets that moment, to measure a return
// from). False unless the server that answers is of that kind.
inline bool StartSoundServer(QElapsedTimer* answered = nullptr)
{
    QProcess script;
    // The kind that ran here, whatever SOUND_SERVER this process was given.
    script.start("bash", {"-c", "SOUND_SERVER=$(cat \"$XDG_RUNTIME_DIR/sound-server\") . '" DTMF_SOURCE_DIR
                                "/scripts/start-audio.sh' >/dev/null 2>&1"});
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
    const QByteArray kind = sound_server_detail::KilledKind();
    const QString name = SoundServerName();
    return !name.isEmpty() && (kind.isEmpty() || (kind == "pipewire") == name.contains("PipeWire"));
}

// Starts playing `wav` into the null sink of scripts/start-audio.sh, whose monitor is the default
// recording device; false when the player did not start. It plays on after the call.
inline bool PlayIntoNullSink(QProcess& player, const QString& wav)
{
    player.start("paplay", {"-d", "nullsink", wav});
    return player.waitForStarted(5000);
}

// A module of the server for as long as the object lives.
class ServerModule {
public:
    explicit ServerModule(const QStringList& loadArguments)
    {
        QProcess p;
        p.start("pactl", QStringList{"load-module"} + loadArguments);
        p.waitForFinished(5000);
        module_ = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    ~ServerModule() { unload(); }
    // Takes the module away, as unplugging a device does.
    void unload()
    {
        if (!module_.isEmpty())
            QProcess::execute("pactl", {"unload-module", module_});
        module_.clear();
    }
    ServerModule(const ServerModule&) = delete;
    ServerModule& operator=(const ServerModule&) = delete;
    bool ok() const { return !module_.isEmpty(); }

private:
    QString module_;
};

// A second null sink beside the first, so that a test has two devices to choose from; its
// monitor is a recording device.
class SecondSink : public ServerModule {
public:
    SecondSink()
        : ServerModule({"module-null-sink", "sink_name=othersink", "rate=44100",
                        "sink_properties=device.description=OtherSink"})
    {
    }
};
