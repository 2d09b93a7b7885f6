#pragma once
// The upload format of the speech service: FLAC, 8000 Hz, mono, 16-bit. Made in-process from a
// recording (any file libsndfile reads; several channels are mixed down): libsoxr resamples,
// libsndfile encodes into memory.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

constexpr int SpeechSampleRate = 8000;

// Encodes the sound file at `path`. Returns false with `error` set when the file cannot be read
// or encoded, or when `stop` becomes true on the way (a long file can be given up).
bool EncodeFlac8k(const std::string& path, std::vector<std::uint8_t>& flac, std::string& error,
                  const std::atomic<bool>* stop = nullptr);
