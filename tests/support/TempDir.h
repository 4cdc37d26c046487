#pragma once
// A temporary folder that disappears with the object; paths end without "/".
#include <string>

class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::string& Path() const { return Path_; }
    // Path() + "/" + name
    std::string File(const std::string& name) const { return Path_ + "/" + name; }

private:
    std::string Path_;
};

// Reads a whole file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Writes a whole file, creating or replacing it; false on failure.
bool WriteWholeFile(const std::string& path, const std::string& content);
