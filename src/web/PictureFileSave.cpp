#include "web/PictureFileSave.h"

#include "core/Errors.h"
#include "core/Globals.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int TempNameTries = 16;

[[noreturn]] void ThrowFileError(const std::string& what, const std::string& path, int error) {
    throw EFileError(what + " " + path + ": " + std::strerror(error));
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// Creates a new temporary file in folder; fills tempPath and returns its descriptor.
int CreatePartFile(const std::string& folder, std::string& tempPath) {
    int error = 0;
    for (int i = 0; i < TempNameTries; ++i) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%08x%04x",
                      static_cast<unsigned>(RandomInt(0, 0x7fffffff)), static_cast<unsigned>(i));
        tempPath = folder + PartFilePrefix + suffix + PartFileSuffix;
        // 0666 under the user's umask, as any file the user saves.
        int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        error = errno;
        if (error != EEXIST)
            break;
    }
    ThrowFileError("Cannot create a temporary file in", folder, error);
}

void WriteAll(int fd, const std::string& bytes, const std::string& tempPath) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            ThrowFileError("Cannot write", tempPath, written < 0 ? errno : ENOSPC);
        data += written;
        left -= static_cast<size_t>(written);
    }
}
} // namespace

void SavePictureFile(const std::string& path, const std::string& bytes) {
    std::string folder = FolderOf(path);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::string tempPath;
    int fd = CreatePartFile(folder, tempPath);
    try {
        WriteAll(fd, bytes, tempPath);
        int closed = ::close(fd);
        fd = -1;
        if (closed != 0)
            ThrowFileError("Cannot write", tempPath, errno);
        if (::rename(tempPath.c_str(), path.c_str()) != 0)
            ThrowFileError("Cannot save", path, errno);
    } catch (...) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(tempPath.c_str());
        throw;
    }
}

void SetFileLastWriteTime(const std::string& path, TDateTime time) {
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT; // the access time stays
    times[1].tv_sec = static_cast<time_t>(DateTimeToUnix(time));
    times[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        ThrowFileError("Cannot set the time of", path, errno);
}
