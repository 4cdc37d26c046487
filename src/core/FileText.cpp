#include "core/FileText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string KindOf(mode_t mode) {
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a plain file";
}

// The reason a file of this status is not read; empty when it may be.
std::string Refusal(const struct stat& status, size_t limit) {
    if (!S_ISREG(status.st_mode))
        return "not a regular file: " + KindOf(status.st_mode);
    if (static_cast<unsigned long long>(status.st_size) > limit)
        return "larger than " + std::to_string(limit) + " bytes";
    return {};
}

std::string SystemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Reads at most limit + 1 bytes, so that a file grown past the limit is told apart.
bool ReadUpTo(int fd, size_t limit, std::string& text, std::string& reason) {
    std::string bytes;
    char buffer[65536];
    while (bytes.size() <= limit) {
        const size_t wanted = std::min(sizeof buffer, limit + 1 - bytes.size());
        const ssize_t got = ::read(fd, buffer, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            reason = SystemError("cannot be read");
            return false;
        }
        if (got == 0)
            break;
        bytes.append(buffer, size_t(got));
    }
    if (bytes.size() > limit) {
        reason = "larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    text = std::move(bytes);
    return true;
}
} // namespace

bool ReadFileText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return !in.bad();
}

bool ReadRegularFile(const std::string& path, size_t limit, std::string& text,
                     std::string& reason) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        reason = SystemError("cannot be read");
        return false;
    }
    if (reason = Refusal(status, limit); !reason.empty())
        return false;
    // O_NONBLOCK: the entry may have been swapped for a FIFO since the check, and opening
    // a FIFO without a writer would wait for one; the second check catches the swap.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = SystemError("cannot be opened");
        return false;
    }
    bool read = false;
    if (::fstat(fd, &status) != 0)
        reason = SystemError("cannot be read");
    else if (reason = Refusal(status, limit); reason.empty())
        read = ReadUpTo(fd, limit, text, reason);
    ::close(fd);
    return read;
}
