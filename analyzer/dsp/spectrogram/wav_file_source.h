#pragma once
// A 16-bit PCM WAV file read in pieces with pread and converted as it is read, so that an hour
// of sound costs neither its size in memory nor a copy through a library's buffers. Not mapped:
// on a virtual machine the page faults of a mapping cost four times what the copies do.
// Other files are for a general reader.
#include "sample_source.h"

#include <memory>
#include <string>
#include <vector>

class WavFileSource : public SeekableSource {
public:
    // nullptr when `path` is not a 16-bit PCM WAV file (the caller then reads it otherwise;
    // errors opening it are that reader's to report).
    static std::unique_ptr<WavFileSource> Open(const std::string& path);
    ~WavFileSource() override;
    WavFileSource(const WavFileSource&) = delete;
    WavFileSource& operator=(const WavFileSource&) = delete;

    // Fewer frames than there are left only when the file cannot be read on (cut short or
    // failing): the reader then ends there.
    std::size_t read(float* interleaved, std::size_t maxFrames) override;

private:
    WavFileSource() : SeekableSource(0, 1, 0) {}

    int fd_ = -1;
    long long dataOffset_ = 0; // of the first sample
    std::vector<std::int16_t> piece_; // what one pread brought: frames from pieceStart_
    long long pieceStart_ = 0;
    long long pieceFrames_ = 0;
};
