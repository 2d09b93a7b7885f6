/*
 * Opens a sound file or standard input and hands out its sound as mono: 8-bit capture bytes
 * through read(), or floats at the file's own rate through readNative(). The constructor tells raw
 * standard-input bytes from a piped sound file by its first four bytes. openSound then reads the
 * data with libsndfile through virtual I/O over a BufferedFile. It picks a raw-byte path for mono
 * 16- or 8-bit WAV at the wanted rate, and creates a soxr resampler when the rate differs.
 * framesRead_ counts source frames on every path through libsndfile, so shortfall() can compare
 * them with the length the header declares.
 */
#include "capture_stream.h"

#include "cli_args.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One read of standard input (what the pipe has now), retried when a signal interrupts it; 0 at
// the end of the input.
std::size_t ReadStdinOnce(void* dst, std::size_t max)
{
    for (;;) {
        ssize_t got = ::read(STDIN_FILENO, dst, max);
        if (got >= 0)
            return std::size_t(got);
        if (errno != EINTR)
            throw CliFailure("standard input: read error: " + std::string(std::strerror(errno)));
    }
}

constexpr std::size_t ChunkFrames = 65536;

// The driver's 16 -> 8 bit step: keep the high byte (rounding toward minus infinity).
inline std::uint8_t toCaptureByte(int s16)
{
    // With an arithmetic shift, -1 gives 127, 32767 gives 255 and -32768 gives 0.
    return std::uint8_t((s16 >> 8) + 128);
}

// libsndfile reads a file in small pieces, one system call each; it reads through this
// instead, which fetches a megabyte at a time.
// With fd -1 the whole file is in `buffer` (a sound file that came through a pipe).
struct BufferedFile : BufferedFileBase {
    // -1 means the whole content already sits in buffer, so vioRead stops at its end instead of
    // refilling.
    int fd = -1;
    sf_count_t size = 0;
    sf_count_t pos = 0;
    std::vector<char> buffer = std::vector<char>(1 << 20);
    // bufferStart and bufferLength give the file range that buffer holds; a pos outside it makes
    // vioRead refill with pread.
    sf_count_t bufferStart = 0;
    std::size_t bufferLength = 0;

    BufferedFile() = default;
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;
    ~BufferedFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

sf_count_t vioLength(void* user)
{
    return static_cast<BufferedFile*>(user)->size;
}

sf_count_t vioSeek(sf_count_t offset, int whence, void* user)
{
    auto* f = static_cast<BufferedFile*>(user);
    // Seeking past the end is accepted; later reads there return 0 bytes, because pread finds
    // nothing or an fd of -1 stops the loop.
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : f->size;
    if (base + offset < 0)
        return -1;
    f->pos = base + offset;
    return f->pos;
}

sf_count_t vioRead(void* ptr, sf_count_t count, void* user)
{
    auto* f = static_cast<BufferedFile*>(user);
    char* out = static_cast<char*>(ptr);
    sf_count_t done = 0;
    while (done < count) {
        // Served from the buffer while pos lies inside it; one call can span several refills.
        if (f->pos >= f->bufferStart && f->pos < f->bufferStart + sf_count_t(f->bufferLength)) {
            sf_count_t at = f->pos - f->bufferStart;
            sf_count_t take = std::min(count - done, sf_count_t(f->bufferLength) - at);
            std::memcpy(out + done, f->buffer.data() + at, std::size_t(take));
            done += take;
            f->pos += take;
            continue;
        }
        if (f->fd < 0)
            break;
        ssize_t got;
        do
            got = ::pread(f->fd, f->buffer.data(), f->buffer.size(), f->pos);
        while (got < 0 && errno == EINTR);
        // End of file or an error ends the read short, and libsndfile sees fewer bytes than it
        // asked for.
        if (got <= 0)
            break;
        f->bufferStart = f->pos;
        f->bufferLength = std::size_t(got);
    }
    return done;
}

sf_count_t vioWrite(const void*, sf_count_t, void*)
{
    // Streams are opened for reading only, so writes report nothing written.
    return 0;
}

sf_count_t vioTell(void* user)
{
    return static_cast<BufferedFile*>(user)->pos;
}

inline int floatToS16(float y)
{
    // Example: 0.5 gives 16384, while 1.0 gives 32768 and is clamped to 32767.
    long v = std::lrint(double(y) * 32768.0);
    return int(std::clamp(v, -32768L, 32767L));
}

// The first four bytes of the containers libsndfile reads from a stream.
bool LooksLikeSoundFile(const std::uint8_t* b, std::size_t n)
{
    static const char* const magics[] = {"RIFF", "RIFX", "RF64", "fLaC", "OggS", "FORM", ".snd"};
    if (n < 4)
        return false;
    for (const char* m : magics)
        if (std::memcmp(b, m, 4) == 0)
            return true;
    return false;
}
} // namespace

CaptureStream::CaptureStream(const std::string& path, Output output) : path_(path), output_(output)
{
    auto buffered = std::make_shared<BufferedFile>();
    if (path == "-") {
        path_ = "standard input";
        // Raw samples, unless the stream starts as a sound file does.
        stdinHead_.resize(4);
        // A pipe may deliver fewer bytes per call, so reading loops until four bytes have come or
        // the input ends.
        std::size_t got = 0;
        while (got < stdinHead_.size()) {
            const std::size_t n = ReadStdinOnce(stdinHead_.data() + got, stdinHead_.size() - got);
            if (n == 0)
                break;
            got += n;
        }
        stdinHead_.resize(got);
        // Under four bytes or no known tag counts as raw samples; readStdin replays the bytes kept
        // in stdinHead_ before reading the pipe further.
        if (!LooksLikeSoundFile(stdinHead_.data(), got)) {
            stdin_ = true;
            return;
        }
        // libsndfile looks back and forth in a header: the stream is read whole first.
        std::vector<char>& all = buffered->buffer;
        all.assign(stdinHead_.begin(), stdinHead_.end());
        stdinHead_.clear();
        std::size_t length = all.size();
        for (;;) {
            // Whenever less than 64 KiB of room remains, the buffer doubles and gains 64 KiB, so
            // every read has at least that much space.
            if (all.size() - length < 65536)
                all.resize(all.size() * 2 + 65536);
            const std::size_t n = ReadStdinOnce(all.data() + length, all.size() - length);
            if (n == 0)
                break;
            length += n;
        }
        all.resize(length);
        // bufferStart stays 0 and fd stays -1, so vioRead serves the whole stream from memory and
        // never refills.
        buffered->bufferLength = length;
        fileData_ = buffered;
        openSound((long long)length);
        return;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw CliFailure(path + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        throw CliFailure(path + ": is a directory");
    buffered->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (buffered->fd < 0)
        throw CliFailure(path + ": " + std::strerror(errno));
    fileData_ = buffered;
    openSound(st.st_size);
}

void CaptureStream::openSound(long long size)
{
    auto* buffered = static_cast<BufferedFile*>(fileData_.get());
    buffered->size = size;
    // The callbacks keep no state of their own; each open file passes its own BufferedFile as the
    // user pointer.
    static SF_VIRTUAL_IO io = {vioLength, vioSeek, vioRead, vioWrite, vioTell};
    SF_INFO info{};
    file_ = sf_open_virtual(&io, SFM_READ, &info, buffered);
    if (!file_)
        throw CliFailure(path_ + ": not a sound file libsndfile can read (" + sf_strerror(nullptr) + ")");
    if (info.channels < 1 || info.samplerate < 1) {
        sf_close(file_);
        file_ = nullptr;
        throw CliFailure(path_ + ": the file declares no channels or no sample rate");
    }
    // Rates of at least 1 but under MinSourceRate are refused before any resampler is made.
    if (info.samplerate < MinSourceRate) {
        sf_close(file_);
        file_ = nullptr;
        throw CliFailure(path_ + ": the file declares " + std::to_string(info.samplerate) +
                         " samples per second; below " + std::to_string(MinSourceRate) +
                         " Hz no DTMF key fits (is the header damaged?)");
    }
    channels_ = info.channels;
    sourceRate_ = info.samplerate;
    // libsndfile shortens the length of a WAV cut short to what is there, silently; the header
    // tells what was meant. FLAC's stream header counts its samples.
    const int container = info.format & SF_FORMAT_TYPEMASK;
    if (container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX)
        readDeclaredWavSize(size);
    else if (container == SF_FORMAT_FLAC && info.frames > 0 && info.frames < (sf_count_t(1) << 36)) {
        declaredFrames_ = info.frames;
        declaredBy_ = "the stream header";
    }
    // Floating-point data (float files, decoded MP3) is read at full scale, and clips beyond
    // it instead of wrapping round.
    sf_command(file_, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    // A mono 16-bit or 8-bit WAV file that needs no resampling: its bytes are taken as they
    // are (other containers, FLAC above all, do not hand out their samples as raw bytes).
    const int sub = info.format & SF_FORMAT_SUBMASK;
    const int type = info.format & SF_FORMAT_TYPEMASK;
    // Capture output always needs Rate. Native output keeps the source rate but raises it to at
    // least MinNativeRate: a 6000 Hz file becomes 8000 Hz, while a 22050 Hz file stays as it is.
    const int wantRate = output_ == Output::Capture ? Rate : std::max(sourceRate_, MinNativeRate);
    if (channels_ == 1 && sourceRate_ == wantRate && (type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX) &&
        sf_command(file_, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_FALSE) {
        if (sub == SF_FORMAT_PCM_16)
            raw_ = Raw::LittleEndian16;
        else if (sub == SF_FORMAT_PCM_U8)
            raw_ = Raw::Unsigned8;
    }

    if (sourceRate_ != wantRate) {
        soxr_error_t err = nullptr;
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
        // One channel only: readResampled mixes the channels down before feeding soxr.
        resampler_ = soxr_create(double(sourceRate_), double(wantRate), 1, &err, &io, &q, nullptr);
        if (!resampler_ || err) {
            sf_close(file_);
            file_ = nullptr;
            throw CliFailure(path_ + ": cannot resample from " + std::to_string(sourceRate_) +
                             " Hz: " + (err ? err : "soxr failed"));
        }
    }
}

void CaptureStream::readDeclaredWavSize(long long size)
{
    auto* f = static_cast<BufferedFile*>(fileData_.get());
    // libsndfile has already parsed the header; the position is restored at the end so its next
    // read continues where it left off.
    const sf_count_t saved = f->pos;
    auto le32 = [](const std::uint8_t* b) {
        return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
               std::uint32_t(b[3]) << 24;
    };
    std::uint8_t head[12], chunk[8], fmt[16];
    f->pos = 0;
    if (vioRead(head, 12, f) == 12 && std::memcmp(head, "RIFF", 4) == 0) {
        int blockAlign = 0;
        long long at = 12;
        // Chunk by chunk up to "data"; the pad byte after an odd size as the format says.
        while (at + 8 <= size) {
            f->pos = at;
            if (vioRead(chunk, 8, f) != 8)
                break;
            const long long length = le32(chunk + 4);
            if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= 16 && vioRead(fmt, 16, f) == 16)
                blockAlign = fmt[12] | fmt[13] << 8;
            if (std::memcmp(chunk, "data", 4) == 0) {
                // Only a data chunk that claims more bytes than the file holds after its header
                // sets declaredFrames_. Example: length 400000 with blockAlign 2, but only 100000
                // bytes left, promises 200000 frames.
                if (blockAlign > 0 && length > size - (at + 8)) {
                    declaredFrames_ = length / blockAlign;
                    declaredBy_ = "the data chunk's size (" + std::to_string(length) + " bytes)";
                }
                break;
            }
            // Chunks are padded to an even size: a 15-byte chunk moves at on by 8 + 15 + 1 = 24.
            at += 8 + length + (length & 1);
        }
    }
    f->pos = saved;
}

std::string CaptureStream::shortfall() const
{
    // Nothing to report when no length was declared, or when every declared frame arrived.
    if (declaredFrames_ < 0 || framesRead_ >= declaredFrames_)
        return {};
    char text[160];
    std::snprintf(text, sizeof text, "%.3f s of %.3f s", double(framesRead_) / sourceRate_,
                  double(declaredFrames_) / sourceRate_);
    return path_ + ": the file is cut short: " + text + " that " + declaredBy_ +
           " promises could be read";
}

CaptureStream::~CaptureStream()
{
    if (resampler_)
        soxr_delete(resampler_);
    if (file_)
        sf_close(file_);
}

std::size_t CaptureStream::readFrames(std::size_t maxFrames)
{
    shorts_.resize(maxFrames * std::size_t(channels_));
    sf_count_t got = sf_readf_short(file_, shorts_.data(), sf_count_t(maxFrames));
    // A count of 0 is the end of the data unless libsndfile also reports an error.
    if (got < 0 || (got == 0 && sf_error(file_) != SF_ERR_NO_ERROR))
        throw CliFailure(path_ + ": read error: " + sf_strerror(file_));
    framesRead_ += got;
    return std::size_t(got);
}

std::size_t CaptureStream::read(std::uint8_t* out, std::size_t max)
{
    if (max == 0)
        return 0;
    if (stdin_)
        return readStdin(out, max);
    if (resampler_) {
        // The resampled floats are already mono at Rate, so each one becomes one capture byte.
        floats_.resize(std::min(max, ChunkFrames));
        std::size_t got = readResampled(floats_.data(), floats_.size());
        for (std::size_t i = 0; i < got; ++i)
            out[i] = toCaptureByte(floatToS16(floats_[i]));
        return got;
    }
    if (raw_ == Raw::Unsigned8)
        return readRaw(out, std::min(max, ChunkFrames), 1);
    if (raw_ == Raw::LittleEndian16) {
        std::size_t frames = std::min(max, ChunkFrames);
        rawBytes_.resize(frames * 2);
        frames = readRaw(rawBytes_.data(), frames, 2);
        // The high byte of a little-endian sample, offset by 128: (s >> 8) + 128.
        const std::uint8_t* b = rawBytes_.data();
        for (std::size_t i = 0; i < frames; ++i)
            out[i] = std::uint8_t(b[2 * i + 1] ^ 0x80);
        return frames;
    }

    std::size_t frames = readFrames(std::min(max, ChunkFrames));
    const short* s = shorts_.data();
    if (channels_ == 1) {
        for (std::size_t i = 0; i < frames; ++i)
            out[i] = toCaptureByte(s[i]);
    } else {
        for (std::size_t i = 0; i < frames; ++i) {
            int sum = 0;
            for (int c = 0; c < channels_; ++c)
                sum += s[i * std::size_t(channels_) + std::size_t(c)];
            // Mixed down as a mono recording device would: the mean of the channels.
            int mean = int(std::floor(double(sum) / channels_));
            out[i] = toCaptureByte(mean);
        }
    }
    return frames;
}

std::size_t CaptureStream::readStdin(std::uint8_t* out, std::size_t max)
{
    // The bytes read while probing for a sound file come first, so no sample is lost.
    if (stdinHeadPos_ < stdinHead_.size()) {
        std::size_t take = std::min(max, stdinHead_.size() - stdinHeadPos_);
        std::memcpy(out, stdinHead_.data() + stdinHeadPos_, take);
        stdinHeadPos_ += take;
        return take;
    }
    // What the pipe has now, so that a live stream is decoded as it comes.
    return ReadStdinOnce(out, max);
}

std::size_t CaptureStream::readNative(float* out, std::size_t max)
{
    if (max == 0)
        return 0;
    if (stdin_) {
        rawBytes_.resize(std::min(max, ChunkFrames));
        std::size_t got = readStdin(rawBytes_.data(), rawBytes_.size());
        for (std::size_t i = 0; i < got; ++i)
            out[i] = float(int(rawBytes_[i]) - 128) * (1.0f / 128);
        return got;
    }
    if (resampler_)
        return readResampled(out, max);
    const std::size_t frames = std::min(max, ChunkFrames);
    if (raw_ == Raw::LittleEndian16) {
        rawBytes_.resize(frames * 2);
        std::size_t got = readRaw(rawBytes_.data(), frames, 2);
        const std::uint8_t* b = rawBytes_.data();
        for (std::size_t i = 0; i < got; ++i)
            out[i] = float(std::int16_t(std::uint16_t(b[2 * i] | (b[2 * i + 1] << 8)))) * (1.0f / 32768);
        return got;
    }
    if (raw_ == Raw::Unsigned8) {
        rawBytes_.resize(frames);
        std::size_t got = readRaw(rawBytes_.data(), frames, 1);
        for (std::size_t i = 0; i < got; ++i)
            out[i] = float(int(rawBytes_[i]) - 128) * (1.0f / 128);
        return got;
    }
    // A plain channel mean, without the floor the 8-bit path applies.
    floats_.resize(frames * std::size_t(channels_));
    sf_count_t got = sf_readf_float(file_, floats_.data(), sf_count_t(frames));
    if (got < 0 || (got == 0 && sf_error(file_) != SF_ERR_NO_ERROR))
        throw CliFailure(path_ + ": read error: " + sf_strerror(file_));
    framesRead_ += got;
    for (sf_count_t i = 0; i < got; ++i) {
        float sum = 0;
        for (int c = 0; c < channels_; ++c)
            sum += floats_[std::size_t(i) * std::size_t(channels_) + std::size_t(c)];
        out[i] = sum / float(channels_);
    }
    return std::size_t(got);
}

std::size_t CaptureStream::readRaw(std::uint8_t* out, std::size_t frames, int width)
{
    sf_count_t got = sf_read_raw(file_, out, sf_count_t(frames) * width);
    if (got < 0 || (got == 0 && sf_error(file_) != SF_ERR_NO_ERROR))
        throw CliFailure(path_ + ": read error: " + sf_strerror(file_));
    // got / width truncates, so a trailing partial frame is not counted.
    framesRead_ += got / width;
    return std::size_t(got) / std::size_t(width);
}

std::size_t CaptureStream::readResampled(float* out, std::size_t max)
{
    std::size_t written = 0;
    while (written < max) {
        if (resampledPos_ < resampledCount_) {
            std::size_t take = std::min(max - written, resampledCount_ - resampledPos_);
            std::memcpy(out + written, resampled_.data() + resampledPos_, take * sizeof(float));
            resampledPos_ += take;
            written += take;
            continue;
        }
        // Once drained, only output already buffered remains, so a call can return less than max
        // and later calls return 0.
        if (drained_)
            break;
        // A new source chunk is read only after soxr has taken all of the previous one; a read of
        // 0 frames marks the source as done.
        if (monoPos_ == monoIn_.size() && !sourceDone_) {
            std::size_t frames = readFrames(ChunkFrames);
            if (frames == 0)
                sourceDone_ = true;
            monoIn_.resize(frames);
            monoPos_ = 0;
            for (std::size_t i = 0; i < frames; ++i) {
                int sum = 0;
                for (int c = 0; c < channels_; ++c)
                    sum += shorts_[i * std::size_t(channels_) + std::size_t(c)];
                // Channel mean in full scale 1, the same mix-down as readNative's float path.
                monoIn_[i] = float(double(sum) / channels_ / 32768.0);
            }
        }
        resampled_.resize(2 * ChunkFrames);
        std::size_t used = 0, done = 0;
        // At the end of the input the resampler is drained: called without input until it
        // gives nothing more.
        bool flush = sourceDone_ && monoPos_ == monoIn_.size();
        soxr_error_t err =
            soxr_process(resampler_, flush ? nullptr : monoIn_.data() + monoPos_, monoIn_.size() - monoPos_,
                         &used, resampled_.data(), resampled_.size(), &done);
        if (err)
            throw CliFailure(path_ + ": resampling failed: " + err);
        // A flush call passes no input, so used is not added to monoPos_.
        if (!flush)
            monoPos_ += used;
        resampledPos_ = 0;
        resampledCount_ = done;
        // Flushing repeats across loop passes while soxr still emits samples; the stream counts as
        // drained only when a flush gives nothing.
        if (flush && done == 0)
            drained_ = true;
    }
    return written;
}
