#pragma once
// (placeholder, filled in with its feature)
class SpeechRecognizer {
public:
    ~SpeechRecognizer() = default;
};
