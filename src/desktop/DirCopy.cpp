#include "desktop/DirCopy.h"

#include "core/DebugTrace.h"
#include "core/Errors.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What one copy did, so that a move can delete exactly the files it copied, or take its
// copies back.
struct TCopyReport {
    std::vector<fs::path> CopiedSources;     // source entries that now exist at the destination
    std::vector<fs::path> CreatedFiles;      // destination entries the copy made
    std::vector<fs::path> CreatedDirs;       // destination folders the copy made, parents first
    std::vector<fs::path> VisitedSourceDirs; // source folders listed, parents first
    bool Complete = true;                    // every entry was copied
    const TCopyProgress* Progress = nullptr; // asked before each file; false cancels
    uint64_t TotalBytes = 0;                 // bytes of every regular file below the source
    uint64_t CopiedBytes = 0;
    bool Cancelled = false;
};

// The absolute path without "." or ".." parts and without a trailing "/".
fs::path Clean(const std::string& path) {
    fs::path clean = fs::absolute(path).lexically_normal();
    if (!clean.has_filename() && clean != clean.root_path())
        clean = clean.parent_path();
    return clean;
}

// The path with symbolic links resolved, as far as it exists.
fs::path Resolved(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path : resolved;
}

// True when inner is outer or lies below it.
bool IsSameOrInside(const fs::path& inner, const fs::path& outer) {
    auto [outerEnd, innerEnd] =
        std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return outerEnd == outer.end();
}

// A tree copied into itself would copy its own copies; one copied into a folder that holds
// it would write among the files it is reading.
bool TreesOverlap(const fs::path& source, const fs::path& destination) {
    fs::path from = Resolved(source), to = Resolved(destination);
    if (!IsSameOrInside(to, from) && !IsSameOrInside(from, to))
        return false;
    KESTRA_TRACE("Cannot copy " + source.string() + " to " + destination.string() +
                 ": one holds the other");
    return true;
}

void RequireSourceFolder(const fs::path& source) {
    std::error_code error;
    if (!fs::is_directory(source, error))
        throw EFileError("I/O error: the folder " + source.string() + " does not exist");
}

// Creates a folder and its missing parents, recording each one made.
bool MakeDirs(const fs::path& dir, TCopyReport& report) {
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path p = dir; !p.empty() && !fs::exists(p, error); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path())
            break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!fs::create_directory(*it, error) && !fs::is_directory(*it))
            return false;
        report.CreatedDirs.push_back(*it);
    }
    return true;
}

// Copies one regular file under a temporary name in the destination folder, then renames
// it into place, so the name never stands for half a file.
bool CopyOneFile(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::path temporary = to.parent_path() / ("." + to.filename().string() + ".kestra-copy");
    for (int n = 1; fs::exists(fs::symlink_status(temporary, error)); ++n)
        temporary =
            to.parent_path() / ("." + to.filename().string() + ".kestra-copy" + std::to_string(n));
    bool copied = fs::copy_file(from, temporary, error);
    if (copied) {
        fs::last_write_time(temporary, fs::last_write_time(from, error), error);
        fs::rename(temporary, to, error);
    }
    if (!copied || error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        KESTRA_TRACE("Cannot copy " + from.string() + ": " + error.message());
        return false;
    }
    return true;
}

// A regular file with the progress asked first: false when it was not copied or the move
// was cancelled.
bool CopyRegularFile(const fs::path& from, const fs::path& to, TCopyReport& report) {
    if (report.Progress && !(*report.Progress)(report.CopiedBytes, report.TotalBytes)) {
        report.Cancelled = true;
        return false;
    }
    if (!CopyOneFile(from, to))
        return false;
    std::error_code error;
    const uintmax_t size = fs::file_size(to, error);
    report.CopiedBytes += error ? 0 : size;
    return true;
}

// Bytes of the regular files below the folder, as far as it can be listed.
uint64_t TreeBytes(const fs::path& folder) {
    uint64_t total = 0;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError) && !it->is_symlink(sizeError)) {
            const uintmax_t size = it->file_size(sizeError);
            total += sizeError ? 0 : size;
        }
    }
    return total;
}

bool CopyEntry(const fs::directory_entry& entry, const fs::path& to, TCopyReport& report);

// Copies the entries of one folder; false when the folder cannot be listed.
bool CopyTree(const fs::path& from, const fs::path& to, TCopyReport& report) {
    std::error_code error;
    fs::directory_iterator it(from, error);
    if (error) {
        KESTRA_TRACE("Cannot list " + from.string() + ": " + error.message());
        return false;
    }
    report.VisitedSourceDirs.push_back(from);
    for (; !error && !report.Cancelled && it != fs::directory_iterator(); it.increment(error))
        if (!CopyEntry(*it, to / it->path().filename(), report))
            report.Complete = false;
    return !error;
}

bool CopyEntry(const fs::directory_entry& entry, const fs::path& to, TCopyReport& report) {
    std::error_code error;
    fs::file_status status = entry.symlink_status(error);
    bool taken = fs::exists(fs::symlink_status(to, error));
    if (fs::is_directory(status)) {
        if (taken && !fs::is_directory(fs::symlink_status(to, error)))
            return false;
        if (!taken && !MakeDirs(to, report))
            return false;
        return CopyTree(entry.path(), to, report);
    }
    if (taken) // the destination's file of that name stays
        return false;
    if (fs::is_symlink(status)) {
        fs::copy_symlink(entry.path(), to, error);
        if (error)
            return false;
    } else if (!fs::is_regular_file(status) || !CopyRegularFile(entry.path(), to, report)) {
        return false;
    }
    report.CopiedSources.push_back(entry.path());
    report.CreatedFiles.push_back(to);
    return true;
}

// The checks shared by CopyDir and MoveDir: false when a path is empty or one folder is or
// holds the other; throws when the source folder does not exist.
bool UsablePaths(const std::string& source, const std::string& destination, fs::path& from,
                 fs::path& to) {
    if (source.empty() || destination.empty())
        return false;
    from = Clean(source);
    to = Clean(destination);
    RequireSourceFolder(from);
    return !TreesOverlap(from, to);
}

// Copies the tree of checked paths; false when the destination cannot be made or the
// source cannot be listed.
bool RunCopy(const fs::path& from, const fs::path& to, TCopyReport& report) {
    std::error_code error;
    if (!fs::is_directory(to, error) && !MakeDirs(to, report))
        return false;
    return CopyTree(from, to, report);
}

// Removes what a failed move copied: its files, then its folders, deepest first, while
// they are empty.
void TakeBack(const TCopyReport& report) {
    std::error_code error;
    for (const fs::path& file : report.CreatedFiles)
        fs::remove(file, error);
    for (auto it = report.CreatedDirs.rbegin(); it != report.CreatedDirs.rend(); ++it)
        fs::remove(*it, error); // removes only an empty folder
}

// Deletes the copied source files, then the source folders that are empty afterwards. A
// folder gets its owner's write permission first, as its entries cannot go otherwise.
void DeleteCopiedSources(const TCopyReport& report) {
    std::error_code error;
    for (const fs::path& dir : report.VisitedSourceDirs)
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, error);
    for (const fs::path& file : report.CopiedSources)
        if (!fs::remove(file, error))
            KESTRA_TRACE("Cannot delete " + file.string() + ": " + error.message());
    for (auto it = report.VisitedSourceDirs.rbegin(); it != report.VisitedSourceDirs.rend(); ++it)
        if (!fs::remove(*it, error))
            KESTRA_TRACE("Folder left in place: " + it->string());
}

// Moves the folder by renaming it when the destination does not exist yet.
bool RenameInto(const fs::path& from, const fs::path& to) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(to, error)))
        return false;
    TCopyReport parents;
    if (!MakeDirs(to.parent_path(), parents))
        return false;
    fs::rename(from, to, error);
    if (error)
        TakeBack(parents); // another file system: the copy follows
    return !error;
}

} // namespace

bool CopyDir(const std::string& source, const std::string& destination) {
    fs::path from, to;
    TCopyReport report;
    return UsablePaths(source, destination, from, to) && RunCopy(from, to, report);
}

bool MoveDir(const std::string& source, const std::string& destination) {
    return MoveDir(source, destination, nullptr) == TMoveResult::Moved;
}

TMoveResult MoveDir(const std::string& source, const std::string& destination,
                    const TCopyProgress& progress) {
    fs::path from, to;
    if (!UsablePaths(source, destination, from, to))
        return TMoveResult::Failed;
    if (RenameInto(from, to))
        return TMoveResult::Moved;
    TCopyReport report;
    if (progress) {
        report.Progress = &progress;
        report.TotalBytes = TreeBytes(from);
    }
    if (!RunCopy(from, to, report) || !report.Complete) {
        TakeBack(report);
        return report.Cancelled ? TMoveResult::Cancelled : TMoveResult::Failed;
    }
    // Everything is at the destination now: whatever cannot be deleted stays as a spare.
    // From here on the move is no longer cancelled.
    DeleteCopiedSources(report);
    return TMoveResult::Moved;
}
