#pragma once
// A tone output for unit tests: records every buffer it is asked to play. The record is shared,
// so a test can still read it after the component that owned the fake is gone.
#include "tone_output.h"

#include <memory>
#include <vector>

class FakeToneOutput : public ToneOutput {
public:
    struct Play {
        int sampleRate;
        int bitsPerSample;
        std::vector<std::uint8_t> samples;
    };
    struct Record {
        std::vector<Play> plays; // accepted and refused ones
        int stops = 0;
        bool failPlay = false; // behave like a device that cannot be opened
        QString failure;       // set by the test: the device went away while a buffer played
    };

    std::shared_ptr<Record> record = std::make_shared<Record>();

    bool play(int sampleRate, int bitsPerSample, const std::vector<std::uint8_t>& samples) override
    {
        record->plays.push_back({sampleRate, bitsPerSample, samples});
        open_ = !record->failPlay;
        return !record->failPlay;
    }
    void stop() override
    {
        ++record->stops;
        open_ = false;
    }
    bool isOpen() const override { return open_; }
    QString failure() const override { return open_ ? record->failure : QString(); }

private:
    bool open_ = false;
};
