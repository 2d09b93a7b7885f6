/*
 * Opens an audio file as a sample source for the spectrogram. The plain WAV reader is tried first,
 * and anything else goes to libsndfile. SndfileSource owns the libsndfile handle, closes it on
 * destruction and cannot be copied, so the handle is closed once. Reads fill interleaved floats.
 */
#include "spectrogram_source.h"

#include "wav_file_source.h"

#include <sndfile.h>

namespace {
class SndfileSource : public SampleSource {
public:
    SndfileSource(SNDFILE* file, const SF_INFO& info) : file_(file), info_(info) {}
    ~SndfileSource() override { sf_close(file_); }
    SndfileSource(const SndfileSource&) = delete;
    SndfileSource& operator=(const SndfileSource&) = delete;

    double rate() const override { return info_.samplerate; }
    int channels() const override { return info_.channels; }
    // An unknown length, zero or negative in SF_INFO, reads as -1.
    long long frames() const override { return info_.frames > 0 ? (long long)info_.frames : -1; }
    // Fails on streams marked unseekable, and whenever libsndfile lands anywhere but the requested
    // frame.
    bool seek(long long frame) override { return info_.seekable && sf_seek(file_, frame, SEEK_SET) == frame; }
    std::size_t read(float* interleaved, std::size_t maxFrames) override
    {
        const sf_count_t got = sf_readf_float(file_, interleaved, sf_count_t(maxFrames));
        // Read errors (negative counts) and end of file both come back as zero frames.
        return got > 0 ? std::size_t(got) : 0;
    }

private:
    SNDFILE* file_;
    SF_INFO info_;
};
} // namespace

std::unique_ptr<SampleSource> OpenSpectrogramSource(const std::string& path, std::string& error)
{
    if (auto wav = WavFileSource::Open(path))
        return wav;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        // With a null handle, sf_strerror reports the last failed open.
        error = sf_strerror(nullptr);
        return nullptr;
    }
    // A file that opens but has no channels, rate or frames is closed and refused.
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 1) {
        sf_close(file);
        error = "no samples";
        return nullptr;
    }
    return std::make_unique<SndfileSource>(file, info);
}
