/*
 * Turns any sound file libsndfile can read into an 8000 Hz mono 16-bit FLAC stream held in memory.
 * EncodeFlac8k reads blocks of float frames and averages their channels to one. It passes them
 * through a libsoxr resampler and writes them as 16-bit samples to a libsndfile writer. That
 * writer's virtual I/O callbacks share one MemoryFile over the caller's byte vector. The resampler
 * is drained once the input ends, and the writer is closed last so the finished header lands in
 * the vector.
 */
#include "flac_encoder.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// libsndfile writes the FLAC stream through these callbacks into a growing byte vector.
struct MemoryFile {
    // The caller's output vector; writes grow it, and it is the whole virtual file.
    std::vector<std::uint8_t>* bytes;
    sf_count_t pos = 0;
};

sf_count_t memLength(void* user)
{
    return sf_count_t(static_cast<MemoryFile*>(user)->bytes->size());
}

sf_count_t memSeek(sf_count_t offset, int whence, void* user)
{
    auto* m = static_cast<MemoryFile*>(user);
    // Any whence other than SEEK_SET or SEEK_CUR counts from the end; a target below 0 is refused
    // with -1 and the position is kept.
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : sf_count_t(m->bytes->size());
    sf_count_t to = base + offset;
    if (to < 0)
        return -1;
    m->pos = to;
    return m->pos;
}

sf_count_t memRead(void* ptr, sf_count_t count, void* user)
{
    auto* m = static_cast<MemoryFile*>(user);
    sf_count_t size = sf_count_t(m->bytes->size());
    // Reads nothing, rather than a negative count, when pos is at or past the end: with 10 bytes
    // and pos 12, size - pos is -2 and n becomes 0.
    sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - m->pos));
    if (n > 0)
        std::memcpy(ptr, m->bytes->data() + m->pos, size_t(n));
    m->pos += n;
    return n;
}

sf_count_t memWrite(const void* ptr, sf_count_t count, void* user)
{
    auto* m = static_cast<MemoryFile*>(user);
    size_t end = size_t(m->pos + count);
    // Writing past the end grows the vector, zero-filling any gap a seek left; a write below the
    // end overwrites bytes already there.
    if (end > m->bytes->size())
        m->bytes->resize(end);
    std::memcpy(m->bytes->data() + m->pos, ptr, size_t(count));
    m->pos += count;
    return count;
}

sf_count_t memTell(void* user)
{
    return static_cast<MemoryFile*>(user)->pos;
}

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

struct SoxrDeleter {
    void operator()(soxr_t s) const { soxr_delete(s); }
};
using SoxrPtr = std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDeleter>;

bool stopped(const std::atomic<bool>* stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

} // namespace

bool EncodeFlac8k(const std::string& path, std::vector<std::uint8_t>& flac, std::string& error,
                  const std::atomic<bool>* stop)
{
    flac.clear();
    SF_INFO inInfo{};
    SndfilePtr in(sf_open(path.c_str(), SFM_READ, &inInfo));
    if (!in) {
        error = std::string("cannot read ") + path + ": " + sf_strerror(nullptr);
        return false;
    }
    const int channels = std::max(1, inInfo.channels);

    soxr_error_t soxrError = nullptr;
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    // One channel in, since frames are mixed down before resampling; the ratio is the input rate
    // to 8000.
    SoxrPtr resampler(soxr_create(double(inInfo.samplerate), double(SpeechSampleRate), 1, &soxrError, nullptr,
                                  &quality, nullptr));
    if (!resampler || soxrError) {
        error = std::string("cannot resample: ") + soxr_strerror(soxrError);
        return false;
    }

    MemoryFile memory{&flac};
    SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
    SF_INFO outInfo{};
    outInfo.samplerate = SpeechSampleRate;
    outInfo.channels = 1;
    outInfo.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SndfilePtr out(sf_open_virtual(&io, SFM_WRITE, &outInfo, &memory));
    if (!out) {
        error = std::string("cannot encode FLAC: ") + sf_strerror(nullptr);
        return false;
    }

    // Frames per block; stop is checked once per block, which bounds how late a stop is seen.
    constexpr size_t Frames = 4096;
    std::vector<float> interleaved(Frames * size_t(channels));
    std::vector<float> mono(Frames);
    std::vector<float> resampled(Frames);
    std::vector<short> pcm(Frames);

    bool writeFailed = false;
    auto emitSamples = [&](size_t n) {
        for (size_t i = 0; i < n; ++i) {
            // Scales [-1, 1] to 16 bits and rounds: 1.0 gives 32768, clamped to 32767; -1.0 gives
            // -32768.
            long v = std::lrint(double(resampled[i]) * 32768.0);
            pcm[i] = short(std::clamp(v, -32768L, 32767L));
        }
        if (n > 0 && sf_writef_short(out.get(), pcm.data(), sf_count_t(n)) != sf_count_t(n))
            writeFailed = true;
    };

    for (;;) {
        if (stopped(stop)) {
            error = "encoding given up";
            return false;
        }
        sf_count_t got = sf_readf_float(in.get(), interleaved.data(), sf_count_t(Frames));
        if (got <= 0)
            break;
        for (sf_count_t i = 0; i < got; ++i) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += interleaved[size_t(i) * size_t(channels) + size_t(c)];
            // Averages the channels: a stereo frame of 0.5 and 0.3 becomes 0.4.
            mono[size_t(i)] = sum / float(channels);
        }
        size_t offset = 0, remaining = size_t(got);
        while (remaining > 0) { // the resampler may take less input than offered
            size_t used = 0, produced = 0;
            // Each call writes at most resampled.size() frames, so the loop repeats until the
            // whole block has been taken as input.
            soxrError = soxr_process(resampler.get(), mono.data() + offset, remaining, &used,
                                     resampled.data(), resampled.size(), &produced);
            if (soxrError) {
                error = std::string("cannot resample: ") + soxr_strerror(soxrError);
                return false;
            }
            emitSamples(produced);
            offset += used;
            remaining -= used;
        }
    }
    // End of input: the resampler still holds the tail of the signal.
    for (;;) {
        size_t produced = 0;
        // Null input tells libsoxr the input has ended; each call drains more of its buffered tail
        // until it yields nothing.
        soxrError =
            soxr_process(resampler.get(), nullptr, 0, nullptr, resampled.data(), resampled.size(), &produced);
        if (soxrError) {
            error = std::string("cannot resample: ") + soxr_strerror(soxrError);
            return false;
        }
        if (produced == 0)
            break;
        emitSamples(produced);
    }
    // A short write, latched by emitSamples, and libsndfile's own error state both fail the call
    // with the writer's error text.
    if (writeFailed || sf_error(out.get()) != SF_ERR_NO_ERROR) {
        error = std::string("cannot encode FLAC: ") + sf_strerror(out.get());
        return false;
    }
    out.reset(); // closing writes the final stream header
    return true;
}
