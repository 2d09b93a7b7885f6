#pragma once
// The sine test tone as a feature: its settings (which the audio thread reads), the generator
// that streams them, and the device's loss and return. The tone stays asked for while its
// device is gone, and plays again when the device comes back.
#include "feature_reports.h"
#include "sine_settings.h"

#include <memory>

class SineGenerator;
class StreamOutput;

class SineOutput {
public:
    // `stream` may be null (no playback device): starting is then reported as failed.
    SineOutput(StreamOutput* stream, FeatureReports reports);
    ~SineOutput();
    SineOutput(const SineOutput&) = delete;
    SineOutput& operator=(const SineOutput&) = delete;

    // Read at every tone's start, also while it plays.
    int frequency() const { return settings_.GenFreq; }
    void setFrequency(int hz) { settings_.GenFreq = hz; }
    int toneMs() const { return settings_.GenTime; }
    void setToneMs(int ms) { settings_.GenTime = ms; }
    int pauseMs() const { return settings_.GenPause; }
    void setPauseMs(int ms) { settings_.GenPause = ms; }
    // 8 or 16; used from the next start.
    void setBits(int bits) { settings_.GenBits = bits; }
    // What the generator's audio thread reads.
    const SineSettings& settings() const { return settings_; }

    bool asked() const { return asked_; }
    // `nowMs` on a steady clock, for the retries of a device that failed.
    void start(long long nowMs);
    void stop();
    // The device watchdog, every few hundred milliseconds: a device that stopped is reported
    // and tried again every DeviceRetryMs until it works.
    void watch(long long nowMs);
    // The playback device was switched: a playing tone moves to it.
    void deviceChanged(long long nowMs);

private:
    bool restart(long long nowMs);

    StreamOutput* stream_;
    FeatureReports reports_;
    SineSettings settings_; // written here, read by the generator's audio thread
    std::unique_ptr<SineGenerator> generator_;
    bool asked_ = false;
    bool lost_ = false; // the device failed and is being tried again
    long long lastTryMs_ = 0;
};
