#pragma once
// Recording of captured sound (8-bit unsigned, mono, 44100 Hz) into a RIFF/WAVE file that is
// playable at every moment: the 44-byte header is written when the file is created, each block
// goes straight to the system (no buffer) as it is appended, and the header's two size fields
// are brought up to date (and the file synced to disk) after every second of sound. A crash or
// a power cut therefore loses at most the last second. The finished file is the header
// followed by the samples, 44 + dataBytes() bytes long.
#include "capture_format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

constexpr int WavHeaderSize = 44;
constexpr int RecordSampleRate = CaptureSampleRate;
using WavHeader = std::array<std::uint8_t, WavHeaderSize>;

// Header for `dataBytes` sample bytes: RIFF size dataBytes + 36, PCM, 1 channel, 44100 Hz,
// 44100 bytes per second, block align 1, 8 bits, data size dataBytes; little-endian.
WavHeader MakeWavHeader(std::uint32_t dataBytes);

// Not thread-safe; one owner.
class WavRecordingFile {
public:
    // One second of sound: the header is brought up to date at least this often.
    static constexpr std::int64_t SyncEveryBytes = RecordSampleRate;

    WavRecordingFile() = default;
    WavRecordingFile(const WavRecordingFile&) = delete;
    WavRecordingFile& operator=(const WavRecordingFile&) = delete;
    ~WavRecordingFile(); // an open file is finished, errors ignored

    // Creates `path` holding a header for no samples. The file must not exist yet: an existing
    // one is left alone, the call fails and nameTaken() tells. A file whose header cannot be
    // written is removed again.
    bool create(const std::string& path, std::string& error);
    // The last create() failed because `path` already existed.
    bool nameTaken() const { return nameTaken_; }
    // Appends raw samples. On failure the file is cut back to the samples before this call and
    // stays open; call abandon().
    bool append(const std::uint8_t* data, std::size_t count, std::string& error);
    // Writes the final sizes and closes the file.
    bool finish(std::string& error);
    // After a failure: tries to leave the sizes of what was written, then closes, quietly. A
    // file that got no samples is removed.
    void abandon();

    bool isOpen() const { return file_ != nullptr; }
    std::int64_t dataBytes() const { return dataBytes_; }
    const std::string& path() const { return path_; }

private:
    bool writeSizes(std::string& error);
    void close();

    std::FILE* file_ = nullptr;
    std::string path_;
    std::int64_t dataBytes_ = 0;
    std::int64_t syncedBytes_ = 0;
    bool nameTaken_ = false;
};
