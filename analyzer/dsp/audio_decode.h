#pragma once
// Compressed audio files (MP3, and whatever else libsndfile reads) decoded in-process to 16-bit
// PCM and brought to the live scale by the same sample step as WAV files. Pure C++, no Qt.
#include <cstdint>
#include <string>
#include <vector>

struct DecodedAudioInfo {
    std::uint32_t SampleRate = 0; // Hz
    std::uint16_t Channels = 0;
    std::uint64_t Frames = 0; // frames decoded
};

// Decodes `fileName` piece by piece to 16-bit PCM and appends every sample, all channels
// interleaved, to `out` (emptied first) as its high byte (-128..127). Returns false with the
// reason in `error` and `out` empty when the file cannot be opened or decoded.
bool DecodeAudioFile(const std::string& fileName, DecodedAudioInfo& info, std::vector<double>& out,
                     std::string& error);
