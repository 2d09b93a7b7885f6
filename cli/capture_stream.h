#pragma once
// A sound file brought to the live capture format: 44100 Hz, mono, 8-bit unsigned (128 is
// silence). Any file libsndfile reads (WAV, FLAC, MP3, ...) is mixed down to mono, resampled
// with libsoxr when its rate differs, and cut to 8 bits as the sound card driver does (the high
// byte of the 16-bit sample). "-" reads raw 8-bit unsigned 44100 Hz samples from standard input.
#include "capture_format.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sf_private_tag;
struct BufferedFileBase {
    virtual ~BufferedFileBase() = default;
};
struct soxr;

class CaptureStream {
public:
    static constexpr int Rate = CaptureSampleRate;

    // Throws CliFailure naming the file when it cannot be opened or read as sound.
    explicit CaptureStream(const std::string& path);
    ~CaptureStream();
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;

    // Up to `max` samples into `out`; 0 at the end. Throws CliFailure on a read error.
    std::size_t read(std::uint8_t* out, std::size_t max);

    const std::string& path() const { return path_; }
    int sourceRate() const { return sourceRate_; }
    int sourceChannels() const { return channels_; }

private:
    std::size_t readFrames(std::size_t maxFrames); // into shorts_, returns frames
    std::size_t readResampled(std::uint8_t* out, std::size_t max);
    std::size_t readRaw(std::uint8_t* out, std::size_t frames, int width);

    std::string path_;
    bool stdin_ = false;
    std::shared_ptr<BufferedFileBase> fileData_; // the file libsndfile reads through
    sf_private_tag* file_ = nullptr;
    soxr* resampler_ = nullptr;
    bool sourceDone_ = false;
    bool drained_ = false;
    int sourceRate_ = Rate;
    int channels_ = 1;
    enum class Raw { No, LittleEndian16, Unsigned8 } raw_ = Raw::No;
    std::vector<std::uint8_t> rawBytes_;
    std::vector<short> shorts_;
    std::vector<float> monoIn_;
    std::size_t monoPos_ = 0;
    std::vector<float> resampled_;
    std::size_t resampledPos_ = 0, resampledCount_ = 0;
};
