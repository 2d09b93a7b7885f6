#pragma once
// Continuous playback fed from a pull callback (the sine generator), on an audio thread of its
// own so that a busy window never starves it.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

class StreamOutput {
public:
    // Fills up to `maxBytes` bytes and returns how many were written. Called on the audio thread.
    using Pull = std::function<std::size_t(std::uint8_t* dst, std::size_t maxBytes)>;

    virtual ~StreamOutput() = default;
    // Starts playing mono PCM of the given rate and width (8: unsigned, 16: signed LE).
    virtual bool start(int sampleRate, int bitsPerSample, Pull pull) = 0;
    // Stops and waits until `pull` is no longer called. Harmless when stopped.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Why a running stream stopped sounding (the device or sound server went away); empty
    // while it plays. Cleared by the next start. Safe to ask from the main thread at any time.
    virtual QString failure() const { return {}; }

    // The device that the next start() uses, by its name or description; empty: the system's
    // default playback device.
    void setDeviceName(const QString& name) { deviceName_ = name; }
    const QString& deviceName() const { return deviceName_; }

private:
    QString deviceName_;
};
