#pragma once
// Where the recording device stands between loss and return: whether it is lost and the loss
// told, whether sound came since it was opened, when it last delivered and was last tried, and
// what Hearing said last. The component opens the device and tells the user; this decides when
// (TDTMF_devices.cpp). The component's thread only; times in milliseconds on its steady clock.
//
// A device is lost when it reports an error or, while it should stream, delivers nothing for
// SilentInputMs (FirstDataMs after opening). The loss is told once; the device is tried again
// every DeviceRetryMs without further reports until sound comes, which is told too.
#include "feature_reports.h"

#include <cstddef>

class CaptureSupervisor {
public:
    static constexpr long long SilentInputMs = 700; // about 15 blocks: a streaming device is never that quiet
    static constexpr long long FirstDataMs =
        3000; // an idle sound server may take 2 s to deliver its first block

    bool lost() const { return lost_; }
    bool hearing() const { return hearing_; }
    void setHearing(bool hearing) { hearing_ = hearing; }

    // An opening under way: an error now is about the opening, and told only when not `quiet`
    // (a retry, whose failures were told with the loss).
    void opening(bool quiet)
    {
        opening_ = true;
        quiet_ = quiet;
    }
    bool isOpening() const { return opening_; }
    bool quiet() const { return quiet_; }
    // The opening is over, whatever came of it: sound is awaited from `nowMs`.
    void opened(long long nowMs)
    {
        opening_ = false;
        flowing_ = false;
        lastSoundMs_ = nowMs;
    }

    // An opening failed and was told (at the start, after a switch): tried again from `nowMs`.
    void openingFailed(long long nowMs)
    {
        lost_ = true;
        lossTold_ = true;
        lastTryMs_ = nowMs;
    }
    // The open device failed at `nowMs`. True when the loss is to be told, false when it is
    // known already (a retry that did not last).
    bool lose(long long nowMs)
    {
        lost_ = true;
        lastTryMs_ = nowMs;
        if (lossTold_)
            return false;
        lossTold_ = true;
        return true;
    }
    // Whether the lost device is to be tried again; a try is made at `nowMs`, and ends the loss
    // when the device opens (the return is told when sound comes).
    bool retryDue(long long nowMs) const { return lost_ && nowMs - lastTryMs_ >= DeviceRetryMs; }
    void tried(long long nowMs) { lastTryMs_ = nowMs; }
    void reopened() { lost_ = false; }
    // Capture was closed on purpose: nothing is lost. `forget` also forgets a loss told (the
    // device is switched: its return will not be told).
    void closed(bool forget)
    {
        lost_ = false;
        if (forget)
            lossTold_ = false;
    }

    // `samples` of sound came at `nowMs`. False when they count for nothing more (none, or
    // sound the device captured before its loss and is told only now, while it is tried
    // again); else `back` says whether they end a loss that was told.
    bool soundCame(std::size_t samples, long long nowMs, bool& back)
    {
        lastSoundMs_ = nowMs;
        back = false;
        if (samples == 0 || lost_)
            return false;
        flowing_ = true;
        back = lossTold_;
        lossTold_ = false;
        return true;
    }
    // Whether a device that should stream has been quiet too long: judged by what reached the
    // device too (`arrivedMs` ago, -1 when it cannot say), as sound that waits for a busy
    // thread is no silence.
    bool tooQuiet(long long nowMs, long long arrivedMs) const
    {
        long long silentMs = nowMs - lastSoundMs_;
        if (arrivedMs >= 0 && arrivedMs < silentMs)
            silentMs = arrivedMs;
        return silentMs > (flowing_ ? SilentInputMs : FirstDataMs);
    }

private:
    bool opening_ = false;      // an input error now is about opening, not a lost device
    bool quiet_ = false;        // the opening is a retry: its failures were told with the loss
    bool lost_ = false;         // the input failed and is being tried again
    bool lossTold_ = false;     // a loss was told and the return not yet
    bool hearing_ = true;       // what Hearing said last
    bool flowing_ = false;      // sound came since the input was opened
    long long lastSoundMs_ = 0; // when sound last came (or capture opened)
    long long lastTryMs_ = 0;
};
