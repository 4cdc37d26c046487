#include "core/DataLocation.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

std::string JoinPathText(const std::string& first, const std::string& second) {
    return (fs::path(first) / second).lexically_normal().string();
}

// "<prefix>/share/kestra/" when the program lies in "<prefix>/bin" and that folder holds
// the delivered database; "" otherwise.
std::string InstalledShareDir(const std::string& programDir) {
    fs::path dir(programDir);
    if (!dir.has_filename())
        dir = dir.parent_path();
    if (dir.filename() != "bin")
        return "";
    const fs::path share = dir.parent_path() / "share" / "kestra";
    std::error_code error;
    return fs::is_regular_file(share / DatabaseFileName, error) ? WithSlash(share.string()) : "";
}

// Copies source to target, writable by its owner. The copy is made under another name and
// renamed when whole, so a half-made copy never passes for the target.
bool CopyWritable(const std::string& source, const std::string& target) {
    const std::string partial = target + ".new";
    std::error_code error;
    bool done = fs::copy_file(source, partial, fs::copy_options::overwrite_existing, error);
    if (done)
        fs::permissions(partial, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::add, error);
    if (done && !error)
        fs::rename(partial, target, error);
    if (done && !error)
        return true;
    fs::remove(partial, error);
    return false;
}

// The user's home when it can hold Kestra's folders: set, absolute, not the root and an
// existing folder; "" otherwise.
std::string UsableHome() {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return "";
    std::error_code error;
    const fs::path path = fs::path(home).lexically_normal();
    if (path == "/" || !fs::is_directory(path, error))
        return "";
    return path.string();
}

std::string HomeProblem() {
    const char* home = std::getenv("HOME");
    const std::string what =
        home ? "HOME (" + std::string(home) + ") is not a folder it can use" : "HOME is not set";
    return "Kestra keeps its options and catalog in your home folder, but " + what +
           ". Set HOME to your home folder (or XDG_CONFIG_HOME and XDG_DATA_HOME to absolute "
           "folders) and start Kestra again.";
}

// "$<variable>/kestra/" when the variable holds an absolute path, else "<home>/<fallback>
// /kestra/"; a relative path in the variable is ignored, as the XDG base directory rules
// ask. "" when neither gives a folder.
std::string UserFolder(const char* variable, const char* fallback, const std::string& home) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return WithSlash(JoinPathText(value, "kestra"));
    if (home.empty())
        return "";
    return WithSlash(JoinPathText(JoinPathText(home, fallback), "kestra"));
}
} // namespace

TDataLocation TDataLocation::For(const std::string& programDir) {
    const std::string program = WithSlash(programDir);
    const std::string share = InstalledShareDir(program);
    if (share.empty() && ::access(program.c_str(), W_OK) == 0)
        return Beside(program);
    TDataLocation location;
    location.Portable_ = false;
    location.DeliveredDir_ = share.empty() ? program : share;
    const std::string home = UsableHome();
    location.ConfigDir_ = UserFolder("XDG_CONFIG_HOME", ".config", home);
    location.DataDir_ = UserFolder("XDG_DATA_HOME", ".local/share", home);
    if (location.ConfigDir_.empty() || location.DataDir_.empty())
        location.Problem_ = HomeProblem();
    return location;
}

TDataLocation TDataLocation::Beside(const std::string& folder) {
    TDataLocation location;
    location.ConfigDir_ = location.DataDir_ = location.DeliveredDir_ = WithSlash(folder);
    return location;
}

std::string TDataLocation::TemplateDatabase() const {
    return DeliveredDir_ + DatabaseFileName;
}

std::string TDataLocation::Prepare() const {
    if (Portable_)
        return "";
    if (!Problem_.empty())
        return Problem_;
    std::error_code error;
    for (const std::string& dir : {ConfigDir_, DataDir_}) {
        // An empty home gives "/" here; no user folder may be the root.
        if (dir == "/" || (!fs::create_directories(dir, error) && error))
            return "Kestra cannot make the folder " + dir + " for its files" +
                   (error ? ": " + error.message() : std::string()) + ".";
    }
    const std::string database = DataDir_ + DatabaseFileName;
    // A link whose file is not there (a disk not mounted) is the user's catalog all the
    // same: never replaced by the template.
    if (fs::exists(database, error) || fs::is_symlink(database, error))
        return "";
    if (!CopyWritable(TemplateDatabase(), database))
        return "Kestra cannot copy its delivered database " + TemplateDatabase() + " to " +
               database + ".";
    return "";
}
