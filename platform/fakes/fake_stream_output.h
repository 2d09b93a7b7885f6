#pragma once
// A stream output for unit tests: no thread; the test pulls the bytes itself. The record is
// shared, so a test can still read it after the component that owned the fake is gone.
#include "stream_output.h"

#include <algorithm>
#include <memory>
#include <vector>

class FakeStreamOutput : public StreamOutput {
public:
    struct Record {
        int starts = 0, stops = 0;
        int sampleRate = 0, bitsPerSample = 0; // of the last start
        bool failStart = false;                // behave like a device that cannot be opened
        QString failure;                       // set by the test: the running device went away
    };

    std::shared_ptr<Record> record = std::make_shared<Record>();

    bool start(int sampleRate, int bitsPerSample, Pull pull) override
    {
        ++record->starts;
        record->failure.clear();
        record->sampleRate = sampleRate;
        record->bitsPerSample = bitsPerSample;
        if (record->failStart)
            return false;
        pull_ = std::move(pull);
        return true;
    }
    void stop() override
    {
        ++record->stops;
        pull_ = nullptr;
    }
    bool isRunning() const override { return pull_ != nullptr; }
    QString failure() const override { return record->failure; }

    // What the device would fetch next: `n` bytes in pieces of `piece` bytes. Empty when stopped.
    std::vector<std::uint8_t> fetch(std::size_t n, std::size_t piece = 4096)
    {
        std::vector<std::uint8_t> out(pull_ ? n : 0);
        for (std::size_t at = 0; at < out.size();) {
            const std::size_t want = std::min(piece, out.size() - at);
            const std::size_t got = pull_(out.data() + at, want);
            if (got == 0)
                break;
            at += got;
        }
        return out;
    }

private:
    Pull pull_;
};
