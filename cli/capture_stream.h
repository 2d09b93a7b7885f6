#pragma once
// A sound file as decode reads it. Any file libsndfile reads (WAV, FLAC, MP3, ...) is mixed down
// to mono, and then either
//   - brought to the live capture format: 44100 Hz, 8-bit unsigned (128 is silence), resampled
//     with libsoxr when its rate differs and cut to 8 bits as the sound card driver does (the
//     high byte of the 16-bit sample): read(); or
//   - kept at its own rate as samples of full scale 1 (rates below 8000 Hz resampled to 8000):
//     readNative().
// "-" is standard input: a WAV, FLAC, OGG, AIFF or AU stream (read whole first), or else raw
// 8-bit unsigned 44100 Hz samples. Rates below 4000 Hz are refused: no key fits below them.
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
    static constexpr int MinSourceRate = 4000;
    static constexpr int MinNativeRate = 8000;

    enum class Output { Capture, Native };

    // Throws CliFailure naming the file when it cannot be opened or read as sound.
    explicit CaptureStream(const std::string& path, Output output = Output::Capture);
    ~CaptureStream();
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;

    // Up to `max` samples into `out`; 0 at the end. Throws CliFailure on a read error.
    std::size_t read(std::uint8_t* out, std::size_t max);
    // The same for Output::Native.
    std::size_t readNative(float* out, std::size_t max);
    // The rate of what readNative gives.
    int nativeRate() const { return resampler_ ? MinNativeRate : sourceRate_; }

    const std::string& path() const { return path_; }
    // After the end was read: what is missing from a file cut short (its header promises more
    // sound than came), as a warning for the user; empty when the file was whole.
    std::string shortfall() const;
    // Frames of sound read from the file so far.
    long long framesRead() const { return framesRead_; }
    // Raw samples from a pipe: they come as they are made.
    bool streaming() const { return stdin_; }
    int sourceRate() const { return sourceRate_; }
    int sourceChannels() const { return channels_; }

private:
    std::size_t readFrames(std::size_t maxFrames); // into shorts_, returns frames
    std::size_t readResampled(float* out, std::size_t max);
    std::size_t readRaw(std::uint8_t* out, std::size_t frames, int width);
    std::size_t readStdin(std::uint8_t* out, std::size_t max);
    void openSound(long long size);
    void readDeclaredWavSize(long long size);

    std::string path_;
    Output output_;
    bool stdin_ = false;                  // raw capture bytes on standard input
    std::vector<std::uint8_t> stdinHead_; // bytes read to tell raw samples from a sound file
    std::size_t stdinHeadPos_ = 0;
    std::shared_ptr<BufferedFileBase> fileData_; // the file libsndfile reads through
    sf_private_tag* file_ = nullptr;
    soxr* resampler_ = nullptr;
    bool sourceDone_ = false;
    bool drained_ = false;
    int sourceRate_ = Rate;
    int channels_ = 1;
    long long framesRead_ = 0;
    long long declaredFrames_ = -1; // what the header promises, where that is known exactly
    std::string declaredBy_;        // which header field promised it
    enum class Raw { No, LittleEndian16, Unsigned8 } raw_ = Raw::No;
    std::vector<std::uint8_t> rawBytes_;
    std::vector<short> shorts_;
    std::vector<float> floats_;
    std::vector<float> monoIn_;
    std::size_t monoPos_ = 0;
    std::vector<float> resampled_;
    std::size_t resampledPos_ = 0, resampledCount_ = 0;
};
