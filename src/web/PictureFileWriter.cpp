/*
 * Implements the writer: the constructor makes the folder and an exclusive temporary file beside
 * the target, Write appends, ReadWritten maps what was written, and Commit closes and renames.
 * Until Commit succeeds the temporary file is removed, by the destructor or by Commit itself on
 * failure.
 */
#include "web/PictureFileWriter.h"

#include "core/Errors.h"
#include "core/Globals.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <unistd.h>

namespace {
constexpr int TempNameTries = 16;

[[noreturn]] void ThrowFileError(const std::string& what, const std::string& path, int error) {
    throw EFileError(what + " " + path + ": " + std::strerror(error));
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    // A path with no slash lies in the current folder: "a.jpg" gives "./", and "pics/a.jpg" gives
    // "pics/".
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Creates a new temporary file in folder; fills tempPath and returns its descriptor.
int CreatePartFile(const std::string& folder, std::string& tempPath) {
    int error = 0;
    for (int i = 0; i < TempNameTries; ++i) {
        char suffix[32];
        // Eight hex digits of a random number and four of the try index, so tries in one loop
        // never share a name.
        std::snprintf(suffix, sizeof suffix, "%08x%04x",
                      static_cast<unsigned>(RandomInt(0, 0x7fffffff)), static_cast<unsigned>(i));
        tempPath = folder + PartFilePrefix + suffix + PartFileSuffix;
        // 0666 under the user's umask, as any file the user saves. Opened for reading too,
        // so that the bytes written can be mapped.
        int fd = ::open(tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        error = errno;
        // Other errors end the loop, since a new name only helps against a clash.
        if (error != EEXIST)
            break;
    }
    ThrowFileError("Cannot create a temporary file in", folder, error);
}
} // namespace

TPictureFileWriter::TPictureFileWriter(std::string path) : Path_(std::move(path)) {
    std::string folder = FolderOf(Path_);
    std::error_code ignored; // a folder that cannot be made fails the create below
    std::filesystem::create_directories(folder, ignored);
    Fd_ = CreatePartFile(folder, TempPath_);
}

TPictureFileWriter::~TPictureFileWriter() {
    if (!Committed_)
        Discard();
}

void TPictureFileWriter::Discard() {
    if (Fd_ >= 0)
        ::close(Fd_);
    Fd_ = -1;
    ::unlink(TempPath_.c_str());
}

void TPictureFileWriter::Write(const char* data, size_t length) {
    // write may take fewer bytes than asked, and the loop resumes at the rest; a return of 0 makes
    // no progress and is reported as ENOSPC.
    while (length > 0) {
        ssize_t written = ::write(Fd_, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            ThrowFileError("Cannot write", TempPath_, written < 0 ? errno : ENOSPC);
        data += written;
        length -= static_cast<size_t>(written);
        Size_ += static_cast<uint64_t>(written);
    }
}

void TPictureFileWriter::ReadWritten(
    const std::function<void(const uint8_t* data, size_t size)>& read) const {
    // mmap rejects a zero length, so an empty file is handed over as a null pointer and size 0.
    if (Size_ == 0) {
        read(nullptr, 0);
        return;
    }
    size_t size = static_cast<size_t>(Size_);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, Fd_, 0);
    if (map == MAP_FAILED)
        ThrowFileError("Cannot read", TempPath_, errno);
    try {
        read(static_cast<const uint8_t*>(map), size);
    } catch (...) {
        ::munmap(map, size);
        throw;
    }
    ::munmap(map, size);
}

void TPictureFileWriter::Commit() {
    int closed = ::close(Fd_);
    // Fd_ is cleared before the checks so that the Discard calls below do not close the descriptor
    // a second time.
    Fd_ = -1;
    if (closed != 0) {
        int error = errno;
        Discard();
        ThrowFileError("Cannot write", TempPath_, error);
    }
    if (::rename(TempPath_.c_str(), Path_.c_str()) != 0) {
        int error = errno;
        Discard();
        ThrowFileError("Cannot save", Path_, error);
    }
    Committed_ = true;
}
