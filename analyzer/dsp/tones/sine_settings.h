#pragma once
// The sine test tone's settings, written by the window's thread and read by the audio thread
// that fills the tone's buffers (hence atomics).
#include <atomic>

// Settings copies read by the sine generator's audio thread.
struct SineSettings {
    std::atomic<int> GenFreq{440};
    std::atomic<int> GenTime{100};
    std::atomic<int> GenPause{0};
    std::atomic<int> GenBits{16};
};
