#include "audio_decode.h"

#include "wav_reader.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace {
struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
} // namespace

bool DecodeAudioFile(const std::string& fileName, DecodedAudioInfo& info, std::vector<double>& out,
                     std::string& error, const ReadProgress& progress, std::size_t maxSamples)
{
    out.clear();
    info = {};
    SF_INFO sf{};
    // libsndfile words a file it cannot parse as "does not exist", so open failures are told
    // apart here first.
    struct stat st {};
    if (stat(fileName.c_str(), &st) != 0) {
        error = std::string("cannot open the file: ") + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "cannot open the file: not a regular file";
        return false;
    }
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(fileName.c_str(), SFM_READ, &sf));
    if (!file) {
        error = sf_error(nullptr) == SF_ERR_SYSTEM
                    ? std::string(sf_strerror(nullptr))
                    : "not a sound file this program reads (MP3, FLAC, OGG), or a damaged one";
        return false;
    }
    if (sf.channels < 1 || sf.channels > 65535 || sf.samplerate < 1) {
        error = "the decoder reports no usable channels or sample rate";
        return false;
    }
    info.SampleRate = std::uint32_t(sf.samplerate);
    info.Channels = std::uint16_t(sf.channels);

    // The frame count of an MP3 is the decoder's estimate, and a damaged header can claim
    // anything: reserve by it only as far as the file's size makes it possible.
    const std::uint64_t declared = sf.frames > 0 ? std::uint64_t(sf.frames) * std::uint64_t(sf.channels) : 0;
    const std::uint64_t possible = std::uint64_t(st.st_size) * MaxSamplesPerFileByte;
    const std::uint64_t expected = std::min({declared, possible, std::uint64_t(maxSamples)});
    try {
        out.reserve(std::size_t(expected));
    } catch (const std::bad_alloc&) {
    }
    try {
        // Small pieces, so that a cancelled load stops soon and a header claiming a thousand
        // channels cannot make the buffer large.
        const sf_count_t framesPerPiece = std::max<sf_count_t>(1, 65536 / sf.channels);
        std::vector<std::int16_t> pcm(std::size_t(framesPerPiece) * std::size_t(sf.channels));
        for (;;) {
            sf_count_t got = sf_readf_short(file.get(), pcm.data(), framesPerPiece);
            if (got <= 0)
                break;
            const std::size_t n =
                std::min(std::size_t(got) * std::size_t(sf.channels), maxSamples - out.size());
            for (std::size_t i = 0; i < n; ++i)
                out.push_back(LiveScaleOf16(pcm[i]));
            info.Frames += std::uint64_t(got);
            if (out.size() >= maxSamples)
                break;
            const double done = expected > 0 ? std::min(0.99, double(out.size()) / double(expected)) : 0.0;
            if (progress && !progress(done)) {
                std::vector<double>().swap(out);
                error = ReadCancelled;
                return false;
            }
        }
    } catch (const std::bad_alloc&) {
        std::vector<double>().swap(out);
        error = "not enough memory for the decoded samples";
        return false;
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        out.clear();
        error = std::string("decoding failed: ") + sf_strerror(file.get());
        return false;
    }
    return true;
}
