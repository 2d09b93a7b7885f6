#pragma once
// (placeholder, filled in with its feature)
class TriggerRecorder {
public:
    ~TriggerRecorder() = default;
};
