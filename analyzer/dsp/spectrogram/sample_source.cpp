/*
 * Reads interleaved 16-bit frames held in memory as floats at full scale 1, and folds interleaved
 * frames into one mono stream by copying, picking one channel or averaging them all.
 */
#include "sample_source.h"

#include <algorithm>

bool SeekableSource::seek(long long frame)
{
    // Any frame outside [0, frames_] is clamped, so this seek always succeeds; seeking to frames_
    // leaves nothing to read.
    position_ = std::clamp(frame, 0LL, frames_);
    return true;
}

std::size_t Int16Source::read(float* out, std::size_t maxFrames)
{
    // At most the frames left from position_; at the end n is 0, which tells the caller the source
    // is exhausted.
    const std::size_t n = std::size_t(std::min<long long>((long long)maxFrames, frames_ - position_));
    Int16ToFloat(samples_ + position_ * channels_, n * std::size_t(channels_), out);
    position_ += (long long)n;
    return n;
}

void Int16ToFloat(const std::int16_t* in, std::size_t count, float* out)
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = float(in[i]) * (1.0f / 32768);
}

void ToMono(const float* in, std::size_t frames, int channels, int channel, float* mono)
{
    if (channels == 1) {
        std::copy(in, in + frames, mono);
        return;
    }
    if (channel >= 0) {
        for (std::size_t i = 0; i < frames; ++i)
            mono[i] = in[i * std::size_t(channels) + std::size_t(channel)];
        return;
    }
    // The reciprocal is taken once for all frames; two channels reading 0.5 and -0.1 give 0.2.
    const float inverse = 1.0f / float(channels);
    for (std::size_t i = 0; i < frames; ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += in[i * std::size_t(channels) + std::size_t(c)];
        mono[i] = sum * inverse;
    }
}
