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
    // `settings` are what the generator's audio thread reads; the properties below write them.
    SineOutput(StreamOutput* stream, SineSettings& settings, FeatureReports reports);
    ~SineOutput();
    SineOutput(const SineOutput&) = delete;
    SineOutput& operator=(const SineOutput&) = delete;

    // Read at every tone's start, also while it plays.
    int frequency() const { return frequency_; }
    void setFrequency(int hz) { settings_.GenFreq = frequency_ = hz; }
    int toneMs() const { return toneMs_; }
    void setToneMs(int ms) { settings_.GenTime = toneMs_ = ms; }
    int pauseMs() const { return pauseMs_; }
    void setPauseMs(int ms) { settings_.GenPause = pauseMs_ = ms; }
    // 8 or 16; used from the next start.
    void setBits(int bits) { settings_.GenBits = bits; }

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
    SineSettings& settings_;
    // The properties as written; a new output leaves the settings as it finds them.
    int frequency_ = 440;
    int toneMs_ = 100;
    int pauseMs_ = 0;
    std::unique_ptr<SineGenerator> generator_;
    bool asked_ = false;
    bool lost_ = false; // the device failed and is being tried again
    long long lastTryMs_ = 0;
};
