#pragma once
// Sound capture from a recording device: signed 16-bit mono, at the rate its user asks for, in
// whole blocks of the size its user asks for.
#include <QString>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

class AudioInput {
public:
    // Called with consecutive blocks of the captured stream, each exactly Format::blockSamples
    // long, on the device's own thread when deliversOnOwnThread() says so, else on the thread
    // that opened the input.
    using BlockHandler = std::function<void(const std::int16_t* samples, std::size_t count)>;
    // Called on the thread that opened the input when the device cannot be used as asked (while
    // opening, also when a named device is missing and the default takes its place) or stops with
    // an error after it was opened (then once).
    using ErrorHandler = std::function<void(const QString& message)>;

    virtual ~AudioInput() = default;

    // Starts capture. Returns false (and reports through onError) when no device could be used.
    virtual bool open(BlockHandler onBlock, ErrorHandler onError) = 0;
    // Stops capture; no handler is called afterwards. Harmless when not open, and after an error.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // True when an open device delivers sound without pause, so that a silence of several
    // block periods means it is gone. A test's hand-fed input says false.
    virtual bool deliversContinuously() const { return true; }
    // True when the block handler runs on a thread of the device's own, which never waits for
    // the thread that opened it.
    virtual bool deliversOnOwnThread() const { return false; }

    // The device that the next open() uses, by its name or description; empty: the system's
    // default recording device.
    void setDeviceName(const QString& name) { deviceName_ = name; }
    const QString& deviceName() const { return deviceName_; }

    // What the next open() asks the device for: samples per second, the samples of each block
    // handed on, and about how many samples the device gathers before it wakes its thread (0:
    // its own pace). The user of the input says it: the capture format is the analysis' fact,
    // not the device's.
    struct Format {
        int sampleRate = 0;
        std::size_t blockSamples = 0;
        std::size_t wakeSamples = 0;
    };
    void setFormat(const Format& format) { format_ = format; }
    const Format& format() const { return format_; }

    // Milliseconds since sound last reached the device's own side (its thread), before it
    // waits for the main thread; -1 when the device does not say. A watchdog on the main thread
    // asks this so that a busy window is not taken for a silent device. Any thread.
    std::int64_t msSinceArrival() const
    {
        const std::int64_t at = arrivedAtMs_.load(std::memory_order_relaxed);
        return at < 0 ? -1 : SteadyMs() - at;
    }

protected:
    // Sound came from the server or driver: called on the thread that receives it.
    void noteArrival() { arrivedAtMs_.store(SteadyMs(), std::memory_order_relaxed); }

private:
    static std::int64_t SteadyMs()
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

    QString deviceName_;
    Format format_;
    std::atomic<std::int64_t> arrivedAtMs_{-1};
};
