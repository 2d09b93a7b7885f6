#pragma once
// An endless read-only stream whose bytes come from a callback: what both Qt playback paths
// hand their QAudioSink. It is never at its end. Qt 6.4's PulseAudio sink drains a source that
// ended with a server operation that calls back into the sink, and that call may come after the
// sink was stopped and deleted (a crash, seen on PipeWire); an endless source is never drained.
#include <QIODevice>

#include <cstddef>
#include <cstdint>
#include <functional>

class QtPullDevice : public QIODevice {
public:
    // Fills up to `maxBytes` and returns how many it wrote.
    using Pull = std::function<std::size_t(std::uint8_t* dst, std::size_t maxBytes)>;

    explicit QtPullDevice(Pull pull, QObject* parent = nullptr) : QIODevice(parent), pull_(std::move(pull))
    {
    }

    bool isSequential() const override { return true; }
    bool atEnd() const override { return false; }
    qint64 bytesAvailable() const override { return (qint64(1) << 20) + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (maxSize <= 0)
            return 0;
        return qint64(pull_(reinterpret_cast<std::uint8_t*>(data), std::size_t(maxSize)));
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    Pull pull_;
};
