#pragma once
// Small sound files for the command tests, and a way to run dtmfscope-cli.
#include "dtmf_keys.h"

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
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs))
        p.kill();
    CliRun r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Standard DTMF grid (the test signals are made as a telephone makes them).
inline bool standardTones(char key, double& low, double& high)
{
    int row = 0, column = 0;
    if (!DtmfKeypadPosition(key, row, column))
        return false;
    low = DtmfRowTonesHz[std::size_t(row)];
    high = DtmfColumnTonesHz[std::size_t(column)];
    return true;
}

// Keys of `toneMs` each followed by `gapMs` of silence, after 100 ms of silence, at `rate`.
inline std::vector<float> dtmfSequence(const std::string& keys, int toneMs, int gapMs, int rate,
                                       double amp = 0.25)
{
    std::vector<float> out(std::size_t(rate / 10), 0.0f);
    for (char k : keys) {
        double lo = 0, hi = 0;
        standardTones(k, lo, hi);
        int n = rate * toneMs / 1000;
        for (int i = 0; i < n; ++i)
            out.push_back(
                float(amp * (std::sin(2 * M_PI * lo * i / rate) + std::sin(2 * M_PI * hi * i / rate))));
        out.insert(out.end(), std::size_t(rate * gapMs / 1000), 0.0f);
    }
    return out;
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
    std::vector<float> frames;
    for (float s : samples)
        for (int c = 0; c < channels; ++c)
            frames.push_back(s);
    sf_writef_float(f, frames.data(), sf_count_t(samples.size()));
    sf_close(f);
}

inline std::string tempDir()
{
    auto dir = std::filesystem::temp_directory_path() / ("dtmfscope-cli-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir.string();
}

} // namespace clitest
