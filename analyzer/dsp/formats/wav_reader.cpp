#include "wav_reader.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Where the header parser reads from: a file or a memory image. Moving past the end is allowed;
// the next read then fails, as with a file stream.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual bool read(void* dst, std::size_t n) = 0; // exactly n bytes, or false
    void skip(std::uint64_t n) { pos_ += n; }
    void seek(std::uint64_t position) { pos_ = position; }
    std::uint64_t size() const { return size_; }
    std::uint64_t position() const { return pos_; }

protected:
    std::uint64_t size_ = 0;
    std::uint64_t pos_ = 0;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes) { size_ = size; }
    bool read(void* dst, std::size_t n) override
    {
        if (pos_ > size_ || n > size_ - pos_)
            return false;
        if (n > 0)
            std::memcpy(dst, bytes_ + pos_, n);
        pos_ += n;
        return true;
    }

private:
    const std::uint8_t* bytes_;
};

class FileSource : public ByteSource {
public:
    // Opens `fileName`; on failure ok() is false and error() says why.
    explicit FileSource(const std::string& fileName)
    {
        file_ = std::fopen(fileName.c_str(), "rb");
        if (!file_) {
            error_ = std::string("cannot open the file: ") + std::strerror(errno);
            return;
        }
        struct stat st {};
        if (fstat(fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) {
            error_ = "cannot open the file: not a regular file";
            close();
            return;
        }
        size_ = std::uint64_t(st.st_size);
    }
    ~FileSource() override { close(); }
    bool ok() const { return file_ != nullptr; }
    const std::string& error() const { return error_; }

    bool read(void* dst, std::size_t n) override
    {
        if (!sync())
            return false;
        if (n == 0)
            return true;
        std::size_t got = std::fread(dst, 1, n, file_);
        pos_ += got;
        physical_ = pos_;
        return got == n;
    }

private:
    // Seeks lazily, so that a skip past the end only fails at the next read.
    bool sync()
    {
        if (pos_ == physical_)
            return true;
        if (pos_ > size_ || fseeko(file_, off_t(pos_), SEEK_SET) != 0)
            return false;
        physical_ = pos_;
        return true;
    }
    void close()
    {
        if (file_)
            std::fclose(file_);
        file_ = nullptr;
    }

    std::FILE* file_ = nullptr;
    std::uint64_t physical_ = 0;
    std::string error_;
};

std::uint16_t U16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}

std::uint32_t U32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

bool ReadChunkHeader(ByteSource& src, char id[5], std::uint32_t& size)
{
    std::uint8_t h[8];
    if (!src.read(h, 8))
        return false;
    std::memcpy(id, h, 4);
    id[4] = 0;
    size = U32(h + 4);
    return true;
}

// A chunk id fit for a message: non-printable bytes shown as '?'.
std::string Printable(const char id[4])
{
    std::string s(id, 4);
    for (char& c : s)
        if (c < 0x20 || c > 0x7e)
            c = '?';
    return s;
}

TWavInfo Failed(std::uint16_t status, std::string why)
{
    TWavInfo r;
    r.Status = status;
    r.Error = std::move(why);
    return r;
}

// Chunk identifiers are four printable ASCII characters.
bool LooksLikeChunkId(const std::uint8_t* p)
{
    for (int i = 0; i < 4; ++i)
        if (p[i] < 0x20 || p[i] > 0x7e)
            return false;
    return true;
}

// Moves past the rest of a chunk's body (`rest` bytes) and its pad byte. A chunk of odd size is
// followed by a pad byte, but some writers leave it out: when the bytes after the pad position
// are no chunk identifier while those right after the body are, there is no pad to skip.
void SkipChunkRest(ByteSource& src, std::uint64_t rest, std::uint32_t size)
{
    src.skip(rest);
    if ((size & 1u) == 0)
        return;
    const std::uint64_t end = src.position();
    std::uint8_t next[5];
    if (src.read(next, 5) && LooksLikeChunkId(next) && !LooksLikeChunkId(next + 1)) {
        src.seek(end);
        return;
    }
    src.seek(end + 1);
}

// The GUID tail shared by the KSDATAFORMAT_SUBTYPE_* formats; the first two bytes are the tag.
constexpr std::uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                             0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

TWavInfo Parse(ByteSource& src, bool withData)
{
    // In this order: the identifier, the size against the file's, the type; a file too short for
    // the next of them fails there.
    std::uint8_t head[12];
    if (!src.read(head, 4))
        return Failed(WavReadFailed, "the file is too short for a WAV header");
    if (std::memcmp(head, "RIFF", 4) != 0)
        return Failed(WavNotRiffWave, "not a WAV file: it does not begin with \"RIFF\"");
    if (!src.read(head + 4, 4))
        return Failed(WavReadFailed, "the file is too short for a WAV header");
    std::uint32_t riffSize = U32(head + 4);
    if (src.size() != std::uint64_t(riffSize) + 8)
        return Failed(WavSizeMismatch, "the file is " + std::to_string(src.size()) +
                                           " bytes long, but its RIFF header announces " +
                                           std::to_string(std::uint64_t(riffSize) + 8));
    if (!src.read(head + 8, 4))
        return Failed(WavReadFailed, "the file is too short for a WAV header");
    if (std::memcmp(head + 8, "WAVE", 4) != 0)
        return Failed(WavNotRiffWave, "not a WAV file: the RIFF type is not \"WAVE\"");

    char id[5];
    std::uint32_t size = 0;
    for (;;) {
        if (!ReadChunkHeader(src, id, size))
            return Failed(WavReadFailed, "the file ends before a format (\"fmt \") chunk");
        if (size > 2147483647u)
            return Failed(WavChunkTooLarge, "the chunk \"" + Printable(id) + "\" declares " +
                                                std::to_string(size) + " bytes, more than 2147483647");
        if (std::memcmp(id, "fmt ", 4) == 0)
            break;
        if (std::memcmp(id, "data", 4) == 0)
            return Failed(WavDataBeforeFmt, "the data chunk comes before the format (\"fmt \") chunk");
        SkipChunkRest(src, size, size);
    }

    // 16 bytes of the classic format, 2 of extra size, 22 of the extensible part; bytes beyond
    // the chunk's size read as 0.
    std::uint8_t fmt[40] = {};
    std::size_t fmtRead = std::min<std::size_t>(size, sizeof fmt);
    if (!src.read(fmt, fmtRead))
        return Failed(WavReadFailed, "the file ends inside the format chunk");
    SkipChunkRest(src, size - fmtRead, size);

    TWavInfo info;
    info.FormatTag = U16(fmt);
    info.Channels = U16(fmt + 2);
    info.SampleRate = U32(fmt + 4);
    info.AvgBytesPerSec = U32(fmt + 8);
    info.BlockAlign = U16(fmt + 12);
    info.BitsPerSample = U16(fmt + 14);
    if (info.FormatTag == WavFormatExtensible && fmtRead >= 40 &&
        std::memcmp(fmt + 26, kSubFormatTail, sizeof kSubFormatTail) == 0)
        info.FormatTag = U16(fmt + 24);

    for (;;) {
        if (!ReadChunkHeader(src, id, size))
            return Failed(WavReadFailed, "the file ends before a data chunk");
        if (std::memcmp(id, "data", 4) == 0)
            break;
        SkipChunkRest(src, size, size);
    }
    info.DataOffset = src.position();
    info.DataSize = size;
    std::uint64_t present = src.size() > info.DataOffset ? src.size() - info.DataOffset : 0;
    if (size > present)
        return Failed(WavReadFailed, "the data chunk is cut short: it declares " + std::to_string(size) +
                                         " bytes, the file holds " + std::to_string(present));
    if (withData) {
        info.Data.resize(size);
        if (!src.read(info.Data.data(), size))
            return Failed(WavReadFailed, "reading the data chunk failed");
    }
    info.Status = WavOk;
    return info;
}

// A long file fills its sample array page by page, and on a virtual machine the first touch of
// each 4 KiB page costs more than the decoding. Huge pages, where the system offers them on
// request, cut a one-hour load by about 40 %.
void AdviseHugePages(const void* data, std::size_t bytes)
{
#if defined(MADV_HUGEPAGE)
    if (bytes < (std::size_t(64) << 20))
        return;
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = (std::uintptr_t(data) + page - 1) / page * page;
    const std::uintptr_t end = (std::uintptr_t(data) + bytes) / page * page;
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE); // advice only
#else
    (void)data;
    (void)bytes;
#endif
}

double LiveScale(double x)
{
    if (std::isnan(x))
        return 0;
    double v = std::floor(x * 128.0);
    return std::clamp(v, -128.0, 127.0);
}

} // namespace

TWavInfo ReadWav(const std::string& fileName, bool withData)
{
    FileSource src(fileName);
    if (!src.ok())
        return Failed(WavReadFailed, src.error());
    return Parse(src, withData);
}

TWavInfo ReadWavFromMemory(const std::uint8_t* bytes, std::size_t size, bool withData)
{
    MemorySource src(bytes, size);
    return Parse(src, withData);
}

bool WavSampleFormatOf(const TWavInfo& info, WavSampleFormat& format, std::string& error)
{
    format = {};
    if (info.Channels == 0) {
        error = "the format chunk declares no channels";
        return false;
    }
    if (info.SampleRate == 0) {
        error = "the format chunk declares a sample rate of 0 Hz";
        return false;
    }
    const int bits = info.BitsPerSample;
    if (info.FormatTag == WavFormatPcm) {
        if (bits < 1 || bits > 32) {
            error = "PCM with " + std::to_string(bits) + " bits per sample is not supported";
            return false;
        }
        format.bytesPerSample = (bits + 7) / 8;
        return true;
    }
    if (info.FormatTag == WavFormatFloat) {
        if (bits != 32 && bits != 64) {
            error = "floating point with " + std::to_string(bits) + " bits per sample is not supported";
            return false;
        }
        format.isFloat = true;
        format.bytesPerSample = bits / 8;
        return true;
    }
    char tag[8];
    std::snprintf(tag, sizeof tag, "0x%04X", unsigned(info.FormatTag));
    error = std::string("the sample format ") + tag +
            " is not supported (only PCM and floating point samples are read)";
    return false;
}

void AppendLiveScaleSamples(const std::uint8_t* bytes, std::size_t size, const WavSampleFormat& format,
                            std::vector<double>& out)
{
    const std::size_t width = std::size_t(format.bytesPerSample);
    const std::size_t count = width == 0 ? 0 : size / width;
    if (count == 0)
        return; // also keeps pointer arithmetic off an empty chunk's null buffer
    const std::size_t start = out.size();
    out.resize(start + count);
    double* dst = out.data() + start;
    const std::uint8_t* p = bytes;
    if (format.isFloat && width == 4) {
        for (std::size_t i = 0; i < count; ++i, p += 4)
            dst[i] = LiveScale(double(std::bit_cast<float>(U32(p))));
    } else if (format.isFloat) {
        for (std::size_t i = 0; i < count; ++i, p += 8) {
            std::uint64_t u = std::uint64_t(U32(p)) | (std::uint64_t(U32(p + 4)) << 32);
            dst[i] = LiveScale(std::bit_cast<double>(u));
        }
    } else if (width == 1) {
        for (std::size_t i = 0; i < count; ++i)
            dst[i] = double(int(p[i]) - 128);
    } else {
        // Signed little-endian, left-justified: the top byte is floor(sample / 2^(8 * (width - 1))).
        p += width - 1;
        for (std::size_t i = 0; i < count; ++i, p += width)
            dst[i] = double(std::int8_t(*p));
    }
}

void AppendPcm16Samples(const std::uint8_t* bytes, std::size_t size, const WavSampleFormat& format,
                        std::vector<std::int16_t>& out)
{
    const std::size_t width = std::size_t(format.bytesPerSample);
    const std::size_t count = width == 0 ? 0 : size / width;
    if (count == 0)
        return;
    const std::size_t start = out.size();
    out.resize(start + count);
    std::int16_t* dst = out.data() + start;
    const std::uint8_t* p = bytes;
    // floor(x * 32768) clamped: its high byte is floor(x * 128) clamped, the live scale.
    const auto fromReal = [](double x) {
        if (std::isnan(x))
            return std::int16_t(0);
        return std::int16_t(std::clamp(std::floor(x * 32768.0), -32768.0, 32767.0));
    };
    if (format.isFloat && width == 4) {
        for (std::size_t i = 0; i < count; ++i, p += 4)
            dst[i] = fromReal(double(std::bit_cast<float>(U32(p))));
    } else if (format.isFloat) {
        for (std::size_t i = 0; i < count; ++i, p += 8) {
            std::uint64_t u = std::uint64_t(U32(p)) | (std::uint64_t(U32(p + 4)) << 32);
            dst[i] = fromReal(std::bit_cast<double>(u));
        }
    } else if (width == 1) {
        for (std::size_t i = 0; i < count; ++i)
            dst[i] = std::int16_t((int(p[i]) - 128) * 256);
    } else if (width == 2) {
        std::memcpy(dst, p, count * 2); // little-endian, as the machine
    } else {
        // The top two bytes of a wider sample, little-endian and left-justified.
        p += width - 2;
        for (std::size_t i = 0; i < count; ++i, p += width)
            dst[i] = std::int16_t(std::uint16_t(p[0] | (p[1] << 8)));
    }
}

namespace {
template <class Sample, class Append>
bool LoadWavInto(const std::string& fileName, TWavInfo& info, std::vector<Sample>& out, const ReadProgress& progress,
                 std::size_t maxSamples, Append append)
{
    out.clear();
    FileSource src(fileName);
    if (!src.ok()) {
        info = Failed(WavReadFailed, src.error());
        return false;
    }
    info = Parse(src, false);
    if (info.Status != WavOk)
        return false;
    WavSampleFormat format;
    if (!WavSampleFormatOf(info, format, info.Error))
        return false;

    const std::size_t width = std::size_t(format.bytesPerSample);
    const std::uint64_t wanted = std::min<std::uint64_t>(info.DataSize / width, maxSamples);
    try {
        out.reserve(std::size_t(wanted));
        AdviseHugePages(out.data(), out.capacity() * sizeof(Sample));
    } catch (const std::bad_alloc&) {
        info.Error = "not enough memory for " + std::to_string(wanted) + " samples";
        return false;
    }
    // Whole samples per piece, so that no sample straddles two reads.
    const std::size_t piece = ((std::size_t(1) << 20) / width) * width;
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[piece]);
    const std::uint64_t total = wanted < info.DataSize / width ? wanted * width : info.DataSize;
    std::uint64_t left = total;
    while (left > 0) {
        std::size_t n = std::size_t(std::min<std::uint64_t>(left, piece));
        if (!src.read(buffer.get(), n)) {
            info.Error = "reading the data chunk failed";
            out.clear();
            return false;
        }
        append(buffer.get(), n, format, out);
        left -= n;
        if (progress && !progress(1.0 - double(left) / double(total))) {
            info.Error = ReadCancelled;
            out.clear();
            return false;
        }
    }
    return true;
}
} // namespace

bool LoadWavSamples(const std::string& fileName, TWavInfo& info, std::vector<double>& out,
                    const ReadProgress& progress, std::size_t maxSamples)
{
    return LoadWavInto(fileName, info, out, progress, maxSamples, AppendLiveScaleSamples);
}

bool LoadWavSamples16(const std::string& fileName, TWavInfo& info, std::vector<std::int16_t>& out,
                      const ReadProgress& progress, std::size_t maxSamples)
{
    return LoadWavInto(fileName, info, out, progress, maxSamples, AppendPcm16Samples);
}
