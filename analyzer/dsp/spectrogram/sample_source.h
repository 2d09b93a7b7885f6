#pragma once
// Where a spectrogram's samples come from: a reader that yields blocks of interleaved frames,
// and the step that makes one mono stream of them (the mean of the channels, or one channel).
#include <cstddef>
#include <cstdint>
#include <vector>

class SampleSource {
public:
    virtual ~SampleSource() = default;
    virtual double rate() const = 0;
    virtual int channels() const = 0;
    // Frames in the whole source, -1 when not known (a stream).
    virtual long long frames() const { return -1; }
    // Positions the next read at `frame`; false when the source cannot (then it is read on
    // from where it is).
    virtual bool seek(long long /*frame*/) { return false; }
    // Up to `maxFrames` frames of channels() samples each, full scale 1; 0 at the end.
    virtual std::size_t read(float* interleaved, std::size_t maxFrames) = 0;
};

// A source whose length and format are known when it is opened, and which can be read from
// any frame on.
class SeekableSource : public SampleSource {
public:
    double rate() const override { return rate_; }
    int channels() const override { return channels_; }
    long long frames() const override { return frames_; }
    bool seek(long long frame) override;

protected:
    SeekableSource(long long frames, int channels, double rate) : frames_(frames), channels_(channels), rate_(rate)
    {
    }
    long long frames_;
    int channels_;
    double rate_;
    long long position_ = 0; // the next frame read
};

// Interleaved 16-bit samples held in memory (a loaded file), read as they are.
class Int16Source : public SeekableSource {
public:
    Int16Source(const std::int16_t* samples, long long frames, int channels, double rate)
        : SeekableSource(frames, channels, rate), samples_(samples)
    {
    }
    std::size_t read(float* interleaved, std::size_t maxFrames) override;

private:
    const std::int16_t* samples_;
};

// 16-bit samples to full scale 1.
void Int16ToFloat(const std::int16_t* in, std::size_t count, float* out);

// Mixdown of all channels, or one channel (0 the first).
enum : int { AllChannels = -1 };

// `frames` frames of `channels` interleaved samples into mono: the mean of the channels, or
// channel `channel` alone.
void ToMono(const float* interleaved, std::size_t frames, int channels, int channel, float* mono);
