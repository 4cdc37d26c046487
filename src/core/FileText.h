#pragma once
// A small file read whole, as raw bytes.
#include <cstddef>
#include <string>

// True with the file's bytes in text; false when it cannot be opened or read.
bool ReadFileText(const std::string& path, std::string& text);

// For files that anyone may drop into a folder the program reads: true with the bytes of
// a regular file (or of one a symbolic link leads to) of at most limit bytes. Anything
// else (a FIFO, a device, a folder, a larger file) is never read and gives false with the
// reason in plain words ("not a regular file: a FIFO", "larger than 1048576 bytes").
// Neither opening nor reading ever waits on a FIFO or a device, and reading stops at the
// limit even when the file grows meanwhile.
bool ReadRegularFile(const std::string& path, size_t limit, std::string& text, std::string& reason);
