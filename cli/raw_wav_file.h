#pragma once
// A mono WAV file written from raw sample bytes in the file's own layout: 8-bit unsigned or
// 16-bit signed little-endian, as the sender and the sine generator produce them. Failures throw
// CliFailure naming the path.
#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <string>

class RawWavFile {
public:
    RawWavFile(const std::string& path, int sampleRate, int bitsPerSample);
    ~RawWavFile(); // closes a file left open by a failure
    RawWavFile(const RawWavFile&) = delete;
    RawWavFile& operator=(const RawWavFile&) = delete;

    void write(const std::uint8_t* bytes, std::size_t count);
    // Finishes the header; the file is complete only after this.
    void close();

private:
    std::string path_;
    SNDFILE* file_ = nullptr;
};
