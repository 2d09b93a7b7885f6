#include "wav_recording.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

void put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

std::string lastError(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Pushes the file's data from the system's cache to the disk.
int syncToDisk(std::FILE* f)
{
#if defined(_WIN32)
    return _commit(_fileno(f));
#else
    return fsync(fileno(f));
#endif
}

// Opens a new file for writing; fails with EEXIST when the name is taken, so that two
// recorders starting in the same second never write into one file.
std::FILE* OpenNew(const std::string& path)
{
#if defined(_WIN32)
    return std::fopen(path.c_str(), "wbx");
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        const int saved = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = saved;
    }
    return f;
#endif
}

// Cuts the file back to `length` bytes: a failed write may have left part of a block behind.
int CutTo(std::FILE* f, std::int64_t length)
{
#if defined(_WIN32)
    return _chsize_s(_fileno(f), length);
#else
    return ftruncate(fileno(f), off_t(length));
#endif
}

// The size fields are 32 bits; past 4 GB the header keeps its largest value.
constexpr std::int64_t MaxHeaderDataBytes = 0xFFFFFFFFll - 36;

} // namespace

WavHeader MakeWavHeader(std::uint32_t dataBytes)
{
    WavHeader h{};
    std::memcpy(&h[0], "RIFF", 4);
    put32(&h[4], dataBytes + 36);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    put32(&h[16], 16);
    put16(&h[20], 1); // PCM
    put16(&h[22], 1); // mono
    put32(&h[24], RecordSampleRate);
    put32(&h[28], RecordSampleRate); // bytes per second: rate x 1 channel x 1 byte
    put16(&h[32], 1);                // block align
    put16(&h[34], 8);                // bits per sample
    std::memcpy(&h[36], "data", 4);
    put32(&h[40], dataBytes);
    return h;
}

WavRecordingFile::~WavRecordingFile()
{
    if (file_) {
        std::string ignored;
        finish(ignored);
    }
}

bool WavRecordingFile::create(const std::string& path, std::string& error)
{
    if (file_)
        abandon();
    path_ = path;
    dataBytes_ = 0;
    syncedBytes_ = 0;
    nameTaken_ = false;
    errno = 0;
    file_ = OpenNew(path);
    if (!file_) {
        nameTaken_ = errno == EEXIST;
        error = lastError("cannot create the file");
        return false;
    }
    // Unbuffered: every block reaches the system at once, and a failed write leaves nothing
    // behind in a buffer that would spoil the header update after it.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    WavHeader h = MakeWavHeader(0);
    if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) {
        error = lastError("cannot write the header");
        close();
        std::remove(path.c_str()); // a file without even a header is no recording
        return false;
    }
    return true;
}

bool WavRecordingFile::append(const std::uint8_t* data, std::size_t count, std::string& error)
{
    if (!file_) {
        error = "the recording is not open";
        return false;
    }
    errno = 0;
    if (std::fwrite(data, 1, count, file_) != count) {
        error = lastError("cannot write");
        // Part of the block may be on disk (a full disk takes what fits): the file goes back to
        // the samples counted, so that its header and its length agree.
        CutTo(file_, WavHeaderSize + dataBytes_);
        std::fseek(file_, 0, SEEK_END);
        return false;
    }
    dataBytes_ += std::int64_t(count);
    if (dataBytes_ - syncedBytes_ >= SyncEveryBytes)
        return writeSizes(error);
    return true;
}

bool WavRecordingFile::writeSizes(std::string& error)
{
    const std::uint32_t bytes = std::uint32_t(std::min(dataBytes_, MaxHeaderDataBytes));
    const WavHeader h = MakeWavHeader(bytes);
    errno = 0;
    bool ok = std::fseek(file_, 4, SEEK_SET) == 0 && std::fwrite(&h[4], 1, 4, file_) == 4 &&
              std::fseek(file_, 40, SEEK_SET) == 0 && std::fwrite(&h[40], 1, 4, file_) == 4 &&
              std::fseek(file_, 0, SEEK_END) == 0 && syncToDisk(file_) == 0;
    if (!ok) {
        error = lastError("cannot update the header");
        return false;
    }
    syncedBytes_ = dataBytes_;
    return true;
}

bool WavRecordingFile::finish(std::string& error)
{
    if (!file_) {
        error = "the recording is not open";
        return false;
    }
    bool ok = writeSizes(error);
    errno = 0;
    if (std::fclose(file_) != 0 && ok) {
        error = lastError("cannot close");
        ok = false;
    }
    file_ = nullptr;
    return ok;
}

void WavRecordingFile::abandon()
{
    if (!file_)
        return;
    std::string ignored;
    writeSizes(ignored);
    close();
    if (dataBytes_ == 0)
        std::remove(path_.c_str()); // nothing was recorded: no empty file is left behind
}

void WavRecordingFile::close()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}
