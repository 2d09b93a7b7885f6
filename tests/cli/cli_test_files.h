/*
 * Gives the command tests their sound files and a way to run the command-line program. writeSound
 * stores mono samples through libsndfile, and dtmfSequence builds a key sequence's samples from
 * the shared test signals. tempDir gives a scratch directory for the process. runCli starts the
 * program with arguments and optional standard input, then returns its exit code and both outputs
 * as text.
 */
#pragma once
// Small sound files for the command tests, and a way to run dtmfscope-cli.
#include "test_signals.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace clitest {

struct CliRun {
    int exitCode = -1;
    QString out, err;
};

inline CliRun runCli(const QStringList& args, const QByteArray& input = {}, int timeoutMs = 60000,
                     const QString& workDir = {})
{
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(QString::fromUtf8(DTMFSCOPE_CLI), args);
    p.waitForStarted();
    if (!input.isEmpty())
        p.write(input);
    // Closing the write channel, even with no input, gives the program end of file on standard
    // input. Without it, a run that reads "-" would wait until the timeout.
    p.closeWriteChannel();
    // A run past timeoutMs (60 s by default) is killed, so its exit status is not a normal exit.
    if (!p.waitForFinished(timeoutMs))
        p.kill();
    CliRun r;
    // A crash or a kill leaves exitCode at -1, so it never matches the 0, 1 or 2 the tests expect.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}


// Keys of `toneMs` each followed by `gapMs` of silence, after 100 ms of silence, at `rate`.
inline std::vector<float> dtmfSequence(const std::string& keys, int toneMs, int gapMs, int rate,
                                       double amp = 0.25)
{
    test_signals::KeySignal s;
    s.toneMs = toneMs;
    s.gapMs = gapMs;
    s.amplitude = amp;
    s.columnPhase = 0;
    s.trailMs = 0;
    s.rate = rate;
    return test_signals::KeySequence(keys, s);
}

// Writes mono `samples` (full scale 1) as a sound file; `channels` > 1 repeats them.
inline void writeSound(const std::string& path, const std::vector<float>& samples, int rate, int format,
                       int channels = 1)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    // Frames interleave the channels: with channels 2, samples {a, b} become {a, a, b, b}.
    std::vector<float> frames;
    for (float s : samples)
        for (int c = 0; c < channels; ++c)
            frames.push_back(s);
    // sf_writef_float counts frames, not values, so samples.size() is passed here and not
    // frames.size().
    sf_writef_float(f, frames.data(), sf_count_t(samples.size()));
    sf_close(f);
}

inline std::string tempDir()
{
    // The name carries the process id, so the tests of one process share the directory and
    // separate test processes get their own. It is created if missing and never removed here.
    auto dir = std::filesystem::temp_directory_path() / ("dtmfscope-cli-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir.string();
}

} // namespace clitest
