#pragma once
// (placeholder, filled in with its feature)
class SineGenerator {
public:
    ~SineGenerator() = default;
};
