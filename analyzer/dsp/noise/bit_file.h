#pragma once
// Appending a block of bytes to a file, all or nothing.
#include <cstddef>
#include <cstdint>
#include <string>

struct FileAppendResult {
    bool ok = false;
    std::string error; // what went wrong, for the user; empty when ok
};

// Appends `count` bytes at the end of the file `path` (bytes as the OS takes them), creating it
// when missing. If writing fails part-way, the file is cut back to its former length, so that
// a block is either wholly in the file or not at all and later blocks stay in step.
FileAppendResult AppendBytesToFile(const std::string& path, const std::uint8_t* data, std::size_t count);
