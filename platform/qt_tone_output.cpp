#include "qt_tone_output.h"

#include <algorithm>
#include <cstring>

QtToneOutput::QtToneOutput() = default;

QtToneOutput::~QtToneOutput()
{
    stream_.stop(); // its thread reads the buffer: it goes first
}

bool QtToneOutput::play(int sampleRate, int bitsPerSample, const std::vector<std::uint8_t>& samples)
{
    if (samples.empty()) {
        stop();
        return true;
    }
    if (sampleRate <= 0 || (bitsPerSample != 8 && bitsPerSample != 16))
        return false;
    // Another device or format needs another stream, and so does one that failed; the old one
    // goes (it never came to an end, so nothing of it is left in the sound server's callbacks).
    if (stream_.isRunning() && (streamDevice_ != deviceName() || streamRate_ != sampleRate ||
                                streamBits_ != bitsPerSample || !stream_.failure().isEmpty()))
        stream_.stop();
    const bool starting = !stream_.isRunning();
    {
        std::lock_guard lock(mutex_);
        tone_ = samples;
        played_ = 0;
        if (starting)
            frameBytes_ = std::size_t(bitsPerSample / 8);
    }
    if (starting) {
        stream_.setDeviceName(deviceName());
        if (!stream_.start(sampleRate, bitsPerSample,
                           [this](std::uint8_t* dst, std::size_t n) { return pull(dst, n); })) {
            open_ = false;
            return false;
        }
        streamDevice_ = deviceName();
        streamRate_ = sampleRate;
        streamBits_ = bitsPerSample;
    }
    open_ = true;
    return true;
}

// The stream's thread: what is left of the buffer, then silence, always as much as asked for.
std::size_t QtToneOutput::pull(std::uint8_t* dst, std::size_t maxBytes)
{
    std::lock_guard lock(mutex_);
    const std::size_t whole = maxBytes / frameBytes_ * frameBytes_;
    const std::size_t take = std::min(whole, (tone_.size() - played_) / frameBytes_ * frameBytes_);
    if (take > 0)
        std::memcpy(dst, tone_.data() + played_, take);
    played_ += take;
    std::memset(dst + take, frameBytes_ == 1 ? 128 : 0, whole - take); // silence in either width
    return whole;
}

void QtToneOutput::stop()
{
    std::lock_guard lock(mutex_);
    tone_.clear();
    played_ = 0;
    open_ = false;
}

bool QtToneOutput::isOpen() const
{
    return open_;
}

QString QtToneOutput::failure() const
{
    return open_ ? stream_.failure() : QString();
}

std::unique_ptr<ToneOutput> makeQtToneOutput()
{
    return std::make_unique<QtToneOutput>();
}
