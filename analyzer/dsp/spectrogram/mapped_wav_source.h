#pragma once
// A 16-bit PCM WAV file read straight from the page cache: mapped, converted as it is read,
// and let go behind the reader, so that an hour of sound costs neither a copy through a
// library's buffers nor its size in resident memory. Other files are for a general reader.
#include "sample_source.h"

#include <memory>
#include <string>

class MappedWavSource : public SampleSource {
public:
    // nullptr when `path` is not a 16-bit PCM WAV file that can be mapped (the caller then
    // reads it otherwise; errors opening it are that reader's to report).
    static std::unique_ptr<MappedWavSource> Open(const std::string& path);
    ~MappedWavSource() override;
    MappedWavSource(const MappedWavSource&) = delete;
    MappedWavSource& operator=(const MappedWavSource&) = delete;

    double rate() const override { return rate_; }
    int channels() const override { return channels_; }
    long long frames() const override { return frames_; }
    bool seek(long long frame) override;
    std::size_t read(float* interleaved, std::size_t maxFrames) override;

private:
    MappedWavSource() = default;

    void* map_ = nullptr;
    std::size_t mapLength_ = 0;
    const unsigned char* data_ = nullptr; // first sample
    long long frames_ = 0;
    int channels_ = 1;
    double rate_ = 0;
    long long position_ = 0;
    std::size_t released_ = 0; // bytes of the mapping handed back before the reader
};
