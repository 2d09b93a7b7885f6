#pragma once
// The DTMF sender: a sequence of keys played one per tick through the tone device, each key
// its two tones for the set duration; a character that is no key leaves its slot silent. A
// device that fails is reported once per sequence, and its return when a key plays again.
#include "feature_reports.h"

#include <QString>

class ToneOutput;

class KeySender {
public:
    // `tone` may be null (no playback device): the keys are then reported as not sent.
    KeySender(ToneOutput* tone, FeatureReports reports);

    const QString& keys() const { return keys_; }
    // A non-empty sequence starts with the next tick (or goes on, if one runs).
    void setKeys(const QString& keys);
    int volume() const { return volume_; } // percent of full scale
    void setVolume(int percent) { volume_ = percent; }
    int durationMs() const { return durationMs_; }
    void setDurationMs(int ms) { durationMs_ = ms; }

    bool sending() const { return pending_; }
    // 1-based position of the key played last, 0 when no sequence runs.
    int position() const { return position_; }

    // Plays the next key of the sequence; the sequence ends a tick after its last key.
    void tick();
    // The device watchdog: a device that stopped while keys are sent is reported.
    void watch();
    void stop();

private:
    void play(int sampleRate, int bitsPerSample, const std::vector<std::uint8_t>& samples);

    ToneOutput* tone_;
    FeatureReports reports_;
    QString keys_;
    int volume_ = 90;
    int durationMs_ = 95;
    bool pending_ = false;
    int position_ = 0;
    bool failureReported_ = false; // a failing device is reported once per sequence
    bool lost_ = false;            // the device failed: its return is reported
};
