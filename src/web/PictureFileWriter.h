#pragma once
// A picture file written as its bytes arrive. The bytes go to a hidden temporary file
// (PartFilePrefix ... PartFileSuffix) in the folder of the picture's path, and Commit
// renames it over that path in one step, so a file under a picture's name is always
// whole. A writer destroyed without Commit (a failed or rejected transfer) removes its
// temporary file; a process killed while writing leaves it for the start-up clean-up
// (DownloadLeftovers), which knows the name.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The temporary names: hidden, and no picture file ever gets one.
inline constexpr const char* PartFilePrefix = ".kestra-";
inline constexpr const char* PartFileSuffix = ".part";

class TPictureFileWriter {
public:
    // Makes the missing folders of path and creates the temporary file beside it. Throws
    // EFileError (nothing is left behind then).
    explicit TPictureFileWriter(std::string path);
    ~TPictureFileWriter();
    TPictureFileWriter(const TPictureFileWriter&) = delete;
    TPictureFileWriter& operator=(const TPictureFileWriter&) = delete;

    // Appends bytes to the temporary file. Throws EFileError (a full disk, say).
    void Write(const char* data, size_t length);
    // Bytes written so far.
    uint64_t Size() const { return Size_; }
    // Hands the bytes written so far to read, mapped into memory for the call; only the
    // pages read are loaded, so a reader that skips through a large file stays small.
    // Throws EFileError when the file cannot be mapped.
    void ReadWritten(const std::function<void(const uint8_t* data, size_t size)>& read) const;
    // Closes the temporary file and renames it to the path, replacing any file there.
    // Throws EFileError; the temporary file is gone then.
    void Commit();

    const std::string& Path() const { return Path_; }
    // Commit renames to path instead: another name in the same folder (the file proved to
    // be of another type than its first name said).
    void SetPath(std::string path) { Path_ = std::move(path); }
    const std::string& TempPath() const { return TempPath_; }

private:
    void Discard();

    std::string Path_;
    std::string TempPath_;
    int Fd_ = -1;
    uint64_t Size_ = 0;
    bool Committed_ = false;
};
