#pragma once
// Compressed audio files (MP3, and whatever else libsndfile reads) decoded in-process to 16-bit
// PCM and brought to the live scale by the same sample step as WAV files. Pure C++, no Qt.
#include "read_progress.h"

#include <cstddef>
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
// reason in `error` and `out` empty when the file cannot be opened or decoded. The length the
// file's header declares is only believed as far as the file's size allows
// (MaxSamplesPerFileByte). `progress` hears of every piece decoded and may stop the decoding.
// With `maxSamples`, decoding stops after the first that many samples (all channels counted).
bool DecodeAudioFile(const std::string& fileName, DecodedAudioInfo& info, std::vector<double>& out,
                     std::string& error, const ReadProgress& progress = {},
                     std::size_t maxSamples = SIZE_MAX);

// No compressed format we read gets more than this many samples (all channels) out of a byte:
// MP3 at its lowest rate gives about 8. Only a decoder's actual output grows memory past it
// (silence in FLAC compresses further).
inline constexpr std::uint64_t MaxSamplesPerFileByte = 16;
