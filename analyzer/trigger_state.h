#pragma once
// Where the level trigger and its recording stand. The capture path keeps it while it runs the
// trigger (capture_path.h); the component reads it as its events have told it so far.
#include <cstdint>
#include <string>

struct TriggerState {
    int BelowThresholdCount = 0;
    bool TriggerOn = false;
    bool RecordingOpen = false;
    std::string RecordFileName;
    std::int64_t RecordedBytes = 0;
};
