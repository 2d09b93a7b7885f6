#pragma once
// A 16-bit PCM WAV file read in pieces with pread and converted as it is read, so that an hour
// of sound costs neither its size in memory nor a copy through a library's buffers. Not mapped:
// on a virtual machine the page faults of a mapping cost four times what the copies do.
// Other files are for a general reader.
#include "sample_source.h"

#include <memory>
#include <string>
#include <vector>

class WavFileSource : public SampleSource {
public:
    // nullptr when `path` is not a 16-bit PCM WAV file (the caller then reads it otherwise;
    // errors opening it are that reader's to report).
    static std::unique_ptr<WavFileSource> Open(const std::string& path);
    ~WavFileSource() override;
    WavFileSource(const WavFileSource&) = delete;
    WavFileSource& operator=(const WavFileSource&) = delete;

    double rate() const override { return rate_; }
    int channels() const override { return channels_; }
    long long frames() const override { return frames_; }
    bool seek(long long frame) override;
    // Fewer frames than there are left only when the file cannot be read on (cut short or
    // failing): the reader then ends there.
    std::size_t read(float* interleaved, std::size_t maxFrames) override;

private:
    WavFileSource() = default;

    int fd_ = -1;
    long long dataOffset_ = 0; // of the first sample
    long long frames_ = 0;
    int channels_ = 1;
    double rate_ = 0;
    long long position_ = 0;
    std::vector<std::int16_t> piece_; // what one pread brought: frames from pieceStart_
    long long pieceStart_ = 0;
    long long pieceFrames_ = 0;
};
