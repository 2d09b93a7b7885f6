/*
 * Recognises a 16-bit PCM WAV file by walking its RIFF chunks with positioned reads, then serves
 * its frames as floats from one reused buffer. Open checks the RIFF header, takes channels and
 * rate from the fmt chunk, and takes the sample start and frame count from the data chunk after
 * it; any other file gives nullptr. read reloads piece_ with one pread whenever position_ falls
 * outside the loaded piece, so a run of small reads costs one system call per piece.
 */
#include "wav_file_source.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::uint32_t U32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t U16(const unsigned char* p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

// Bytes read at once: large enough that a system call is rare, small enough to stay in cache.
constexpr std::size_t PieceBytes = 128 << 10;

// True only when every byte arrives; a short read, as at the end of the file, counts as failure.
bool ReadAt(int fd, void* into, std::size_t bytes, long long at)
{
    return ::pread(fd, into, bytes, off_t(at)) == ssize_t(bytes);
}
} // namespace

std::unique_ptr<WavFileSource> WavFileSource::Open(const std::string& path)
{
    if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__)
        return nullptr; // samples are taken as the machine stores them
    std::unique_ptr<WavFileSource> s(new WavFileSource);
    s->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (s->fd_ < 0)
        return nullptr;
    struct stat st {};
    // 44 bytes is the smallest file that holds the 12-byte RIFF header, an 8-byte chunk header
    // with a 16-byte fmt body, and an 8-byte data header.
    if (::fstat(s->fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 44)
        return nullptr;
    const long long length = st.st_size;
    unsigned char riff[12];
    if (!ReadAt(s->fd_, riff, sizeof riff, 0) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return nullptr;
    bool format = false;
    for (long long at = 12; at + 8 <= length;) {
        // Room for a chunk header and the 40 bytes of an extensible fmt body, which is the most of
        // a fmt body ever read.
        unsigned char chunk[8 + 40];
        if (!ReadAt(s->fd_, chunk, 8, at))
            return nullptr;
        const std::uint32_t size = U32(chunk + 4);
        // Bytes left after this chunk's header; a fmt body is only read when at least 16 of them
        // exist.
        const long long room = length - (at + 8);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && room >= 16) {
            const std::size_t body = std::min<std::size_t>(size, 40);
            if (!ReadAt(s->fd_, chunk + 8, body, at + 8))
                return nullptr;
            const unsigned char* fmt = chunk + 8;
            const std::uint16_t tag = U16(fmt);
            // An extensible format counts only when the first two bytes of its subformat give PCM
            // (1). A plain tag must be 1, and either way there must be 16 bits per sample.
            const bool extensible = tag == 0xFFFE && body >= 40 && U16(fmt + 24) == 1;
            if ((tag != 1 && !extensible) || U16(fmt + 14) != 16)
                return nullptr;
            s->channels_ = U16(fmt + 2);
            s->rate_ = U32(fmt + 4);
            format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // A data chunk seen before a usable fmt chunk rejects the file rather than being
            // skipped.
            if (!format || s->channels_ < 1 || s->rate_ < 8000)
                return nullptr;
            s->dataOffset_ = at + 8;
            // A data size beyond the file (a recording cut short) counts what is there.
            const long long bytes = std::min<long long>(size, room);
            // A trailing partial frame is dropped: 1001 bytes in stereo give 250 frames.
            s->frames_ = bytes / (2LL * s->channels_);
            ::posix_fadvise(s->fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
            return s->frames_ > 0 ? std::move(s) : nullptr;
        }
        // Chunks are padded to even length, so a 17-byte chunk moves on 26 bytes; unknown chunks
        // and fmt chunks under 16 bytes are skipped this way.
        at += 8 + (long long)size + (size & 1);
    }
    return nullptr;
}

WavFileSource::~WavFileSource()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::size_t WavFileSource::read(float* out, std::size_t maxFrames)
{
    const std::size_t frameBytes = 2 * std::size_t(channels_);
    // For stereo, at 4 bytes per frame, a piece holds 32768 frames; it is never less than one
    // frame.
    const std::size_t pieceFrames = std::max<std::size_t>(1, PieceBytes / frameBytes);
    std::size_t done = 0;
    while (done < maxFrames && position_ < frames_) {
        if (position_ < pieceStart_ || position_ >= pieceStart_ + pieceFrames_) {
            // Small reads are served from one piece; a piece is read where the reader is.
            piece_.resize(pieceFrames * std::size_t(channels_));
            // Never asks past frames_, so a full piece is read except near the end.
            const std::size_t want = std::size_t(std::min<long long>((long long)pieceFrames, frames_ - position_));
            const ssize_t got = ::pread(fd_, piece_.data(), want * frameBytes,
                                        off_t(dataOffset_ + position_ * (long long)frameBytes));
            pieceStart_ = position_;
            // A failed pread gives no frames, and the bytes of a partial frame are dropped.
            pieceFrames_ = got > 0 ? (long long)(std::size_t(got) / frameBytes) : 0;
            if (pieceFrames_ < (long long)want) // the file shrank or fails: it ends here
                frames_ = position_ + pieceFrames_;
            if (pieceFrames_ == 0)
                break;
        }
        // Offset of position_ within the piece; n is bounded both by the caller's room and by what
        // the piece still holds.
        const std::size_t from = std::size_t(position_ - pieceStart_);
        const std::size_t n = std::min(maxFrames - done, std::size_t(pieceFrames_) - from);
        Int16ToFloat(piece_.data() + from * std::size_t(channels_), n * std::size_t(channels_),
                     out + done * std::size_t(channels_));
        done += n;
        position_ += (long long)n;
    }
    return done;
}
