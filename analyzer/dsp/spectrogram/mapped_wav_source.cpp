/*
 * Implements MappedWavSource. Open maps the whole file read-only and walks the RIFF chunks for a
 * 16-bit PCM or extensible-PCM format chunk, followed by a data chunk whose start it records.
 * read() converts interleaved 16-bit samples straight from the mapping to floats. It also drops
 * the pages already read from the resident set, in steps. The object owns the mapping and unmaps
 * it when destroyed.
 */
#include "mapped_wav_source.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Assembles little-endian values byte by byte, so unaligned offsets in the mapping are fine.
std::uint32_t U32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t U16(const unsigned char* p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

constexpr std::size_t ReleaseStep = 8 << 20;
} // namespace

std::unique_ptr<MappedWavSource> MappedWavSource::Open(const std::string& path)
{
    if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__)
        return nullptr; // samples are taken as the machine stores them
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    // 44 bytes is the smallest canonical header: 12 for RIFF/WAVE, 24 for the fmt chunk and 8 for
    // the data chunk header.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 44) {
        ::close(fd);
        return nullptr;
    }
    const std::size_t length = std::size_t(st.st_size);
    void* map = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return nullptr;
    // From here on, each early nullptr return destroys s, and its destructor unmaps the file.
    std::unique_ptr<MappedWavSource> s(new MappedWavSource);
    s->map_ = map;
    s->mapLength_ = length;
    const auto* b = static_cast<const unsigned char*>(map);
    if (std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
        return nullptr;
    bool format = false;
    for (std::size_t at = 12; at + 8 <= length;) {
        const std::uint32_t size = U32(b + at + 4);
        const unsigned char* body = b + at + 8;
        const std::size_t room = length - (at + 8);
        // room checks keep every field read inside the mapping, even when a chunk's stated size is
        // larger.
        if (std::memcmp(b + at, "fmt ", 4) == 0 && size >= 16 && room >= 16) {
            const std::uint16_t tag = U16(body);
            // For the extensible tag, the sub-format's first two bytes, at offset 24, must be 1
            // (PCM). Offset 14 holds the bits per sample.
            const bool extensible = tag == 0xFFFE && size >= 40 && room >= 40 && U16(body + 24) == 1;
            if ((tag != 1 && !extensible) || U16(body + 14) != 16)
                return nullptr;
            s->channels_ = U16(body + 2);
            s->rate_ = U32(body + 4);
            format = true;
        } else if (std::memcmp(b + at, "data", 4) == 0) {
            // The format chunk must come before the data chunk, and rates below 8000 are rejected.
            if (!format || s->channels_ < 1 || s->rate_ < 8000)
                return nullptr;
            s->data_ = body;
            // A data size beyond the file (a recording cut short) counts what is there.
            const std::size_t bytes = std::min<std::size_t>(size, room);
            // A trailing partial frame is dropped. For example, 10 bytes of stereo data give 2
            // frames.
            s->frames_ = (long long)(bytes / (2 * std::size_t(s->channels_)));
            ::madvise(map, length, MADV_SEQUENTIAL);
            return s->frames_ > 0 ? std::move(s) : nullptr;
        }
        // Chunk bodies are padded to an even length.
        at += 8 + size + (size & 1);
    }
    return nullptr;
}

MappedWavSource::~MappedWavSource()
{
    if (map_)
        ::munmap(map_, mapLength_);
}

bool MappedWavSource::seek(long long frame)
{
    // Out-of-range frames clamp to 0 or to the end, so seek always succeeds.
    position_ = std::clamp(frame, 0LL, frames_);
    return true;
}

std::size_t MappedWavSource::read(float* out, std::size_t maxFrames)
{
    // n is capped at the frames left, so it is zero at the end of the data.
    const std::size_t n = std::size_t(std::min<long long>((long long)maxFrames, frames_ - position_));
    const std::size_t values = n * std::size_t(channels_);
    const unsigned char* in = data_ + std::size_t(position_) * 2 * std::size_t(channels_);
    for (std::size_t i = 0; i < values; ++i) {
        std::int16_t v;
        std::memcpy(&v, in + 2 * i, 2); // little-endian, as the machine
        out[i] = float(v) * (1.0f / 32768);
    }
    position_ += (long long)n;
    // The pages behind the reader leave the resident set (the page cache keeps them).
    const std::size_t done = std::size_t(in + 2 * values - static_cast<const unsigned char*>(map_));
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    // Pages are released only after 8 MiB plus one page beyond the last release. until rounds done
    // - page down to a page boundary, so the page being read stays mapped in. With 4096-byte pages
    // and done = 8 MiB + 5000, until is 8 MiB.
    if (done >= released_ + ReleaseStep + page) {
        const std::size_t until = (done - page) / page * page;
        ::madvise(static_cast<unsigned char*>(map_) + released_, until - released_, MADV_DONTNEED);
        released_ = until;
    }
    return n;
}
