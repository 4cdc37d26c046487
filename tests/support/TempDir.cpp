/*
 * mkdtemp replaces the trailing XXXXXX to make a unique folder under the system temp path. The
 * destructor removes the folder recursively. The file helpers work in binary mode.
 */
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TTempDir::TTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestra-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    Path_ = pattern;
}

TTempDir::~TTempDir() {
    // Owner permissions are added back first, so folders a test made read-only can still be
    // emptied. Errors are ignored rather than thrown.
    std::error_code ignored;
    std::filesystem::permissions(Path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(Path_, ignored);
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool WriteWholeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // The stream state reports open and write failures alike.
    return static_cast<bool>(out);
}
