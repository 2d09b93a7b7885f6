/*
 * Appends a block all or nothing: it notes the file's former length, then writes, flushes and
 * closes with each step checked, and on failure removes a file it created or cuts an existing one
 * back.
 */
#include "bit_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

FileAppendResult AppendBytesToFile(const std::string& path, const std::uint8_t* data, std::size_t count)
{
    namespace fs = std::filesystem;
    FileAppendResult result;
    std::error_code ec;
    const bool existed = fs::exists(path, ec);
    const std::uintmax_t before = existed ? fs::file_size(path, ec) : 0;

    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) {
        result.error = std::strerror(errno);
        return result;
    }
    bool written = count == 0 || std::fwrite(data, 1, count, f) == count;
    // errno is taken at once, since later calls may overwrite it; only the first failure's reason
    // is kept.
    int writeErrno = written ? 0 : errno;
    if (std::fflush(f) != 0 && written) {
        written = false;
        writeErrno = errno;
    }
    if (std::fclose(f) != 0 && written) {
        written = false;
        writeErrno = errno;
    }
    if (written) {
        result.ok = true;
        return result;
    }
    result.error = writeErrno ? std::strerror(writeErrno) : "write failed";
    // Best effort: leave no partial block behind.
    if (!existed)
        fs::remove(path, ec);
    else if (!ec)
        fs::resize_file(path, before, ec);
    return result;
}
