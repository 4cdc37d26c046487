/*
 * Saves a whole picture through TPictureFileWriter and sets a file's last-write time with
 * utimensat.
 */
#include "web/PictureFileSave.h"

#include "core/Errors.h"
#include "web/PictureFileWriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

void SavePictureFile(const std::string& path, const std::string& bytes) {
    TPictureFileWriter file(path);
    // If Write throws, the writer's destructor runs before Commit and removes the temporary file,
    // so nothing under path changes.
    file.Write(bytes.data(), bytes.size());
    file.Commit();
}

void SetFileLastWriteTime(const std::string& path, TDateTime time) {
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT; // the access time stays
    times[1].tv_sec = static_cast<time_t>(DateTimeToUnix(time));
    times[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw EFileError("Cannot set the time of " + path + ": " + std::strerror(errno));
}
