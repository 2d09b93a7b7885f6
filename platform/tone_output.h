#pragma once
// Playback of one whole PCM buffer at a time (the DTMF sender): mono, given rate and width.
#include <QString>

#include <cstdint>
#include <vector>

class ToneOutput {
public:
    virtual ~ToneOutput() = default;
    // Stops what plays, then plays `samples` once. Returns false when the device could not
    // be opened (nothing plays).
    virtual bool play(int sampleRate, int bitsPerSample, const std::vector<std::uint8_t>& samples) = 0;
    // Stops playback at once and releases the device. Harmless when nothing is open.
    virtual void stop() = 0;
    virtual bool isOpen() const = 0;
    // Why the buffer that plays stopped sounding (the device went away); empty otherwise.
    virtual QString failure() const { return {}; }

    // The device that the next play() uses, by its name or description; empty: the system's
    // default playback device.
    void setDeviceName(const QString& name) { deviceName_ = name; }
    const QString& deviceName() const { return deviceName_; }

private:
    QString deviceName_;
};
