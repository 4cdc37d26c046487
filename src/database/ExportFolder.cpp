/*
 * Writes a search's export into a chosen folder. ExportToFolder opens one catalog reader and names
 * every output after the search. It can copy or link the picture files under "<name>/" through
 * PlaceFiles, then calls ExportToFile once per format. Progress is counted over pictures times
 * steps. A "stopped" text is carried through each step and ends as Stopped, not as a Problem.
 */
#include "database/ExportFolder.h"

#include "database/CreditReader.h"
#include "database/ExportCommand.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {
// The record's file relative to the search's storage folder; empty when it lies elsewhere.
std::string InsideFolder(const std::string& path, const std::string& folder) {
    // Needs a strict prefix, so the folder itself and paths outside it both give empty. For
    // example, folder "/s/7/" and path "/s/7/a/b.jpg" give "a/b.jpg". The folder's trailing "/"
    // keeps "/s/70/x" from matching.
    if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
        return {};
    return path.substr(folder.size());
}

// Puts a copy of (or a link to) source at target under a temporary name first; false with
// problem set when it failed.
bool PlaceFile(const fs::path& source, const fs::path& target, TExportFiles how,
               std::string& problem) {
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    const fs::path temporary = TemporaryBeside(target);
    // A temporary left over from an earlier attempt would make create_symlink fail, so it is
    // removed first. The rename then puts target in place in one step.
    fs::remove(temporary, error);
    // The link points at the absolute source, so it resolves from wherever the export folder lies.
    if (how == TExportFiles::Link)
        fs::create_symlink(fs::absolute(source), temporary, error);
    else
        fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, error);
    if (!error)
        fs::rename(temporary, target, error);
    if (!error)
        return true;
    problem = "cannot write " + target.string() + ": " + error.message();
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
}

// Copies or links every file of the chosen pictures into folder (with its trailing "/"),
// keeping their places below the search's storage folder. Empty text when done.
std::string PlaceFiles(TCreditReader& reader, const TExportRequest& request,
                       const std::string& folder, int& done, int total,
                       const std::function<bool(int, int)>& progress) {
    // For example, StorageDir "/data/" and search 7 give "/data/7/". That prefix is cut from each
    // file to rebuild its place below folder.
    const std::string storage = request.StorageDir + std::to_string(request.SearchId) + "/";
    std::string problem;
    bool stopped = false;
    const bool read = reader.Read(
        request.SearchId, request.PictureIds, request.StorageDir, [&](const TCreditRecord& record) {
            // The picture and its thumbnail are both placed. A file outside the storage folder or
            // missing on disk is skipped and is not a failure.
            for (const std::string& path : {record.FilePath, record.ThumbPath}) {
                const std::string inside = InsideFolder(path, storage);
                std::error_code error;
                if (inside.empty() || !fs::exists(path, error))
                    continue;
                if (!PlaceFile(path, folder + inside, request.Files, problem))
                    return false;
            }
            // done counts records, not files. Progress is asked only every 64 records, and a false
            // answer stops the read after this record.
            ++done;
            if (progress && done % 64 == 0 && !progress(done, total))
                stopped = true;
            return !stopped;
        });
    if (!read)
        return reader.Problem();
    if (!problem.empty())
        return problem;
    return stopped ? "stopped" : "";
}
} // namespace

// For example, "a/b\t" becomes "a_b_" and ".. x " becomes "x". A name of only dots and spaces
// falls back to "Search 7" for id 7. Bytes from 0x80 up are kept.
std::string ExportName(const std::string& searchName, int searchId) {
    std::string name;
    for (char c : searchName)
        name += (c == '/' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
    while (!name.empty() && (name.front() == '.' || name.front() == ' '))
        name.erase(0, 1);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name.empty() ? "Search " + std::to_string(searchId) : name;
}

TExportOutcome ExportToFolder(const TExportRequest& request,
                              const std::function<bool(int, int)>& progress) {
    TExportOutcome outcome;
    TCreditReader reader(request.CatalogFile);
    if (!reader.Problem().empty()) {
        outcome.Problem = reader.Problem();
        return outcome;
    }
    std::error_code error;
    fs::create_directories(request.Folder, error);
    if (error) {
        outcome.Problem = "cannot make the folder " + request.Folder + ": " + error.message();
        return outcome;
    }
    const std::string name = ExportName(reader.SearchName(request.SearchId), request.SearchId);
    const std::string base = (fs::absolute(request.Folder) / name).string();
    outcome.Pictures = reader.Count(request.SearchId, request.PictureIds, false);
    // There is one step per format, plus one for the files when they are placed. For example, 100
    // pictures, three formats and copies give a total of 400. max keeps the total at 1 or more for
    // an empty search.
    const int steps = int(request.Formats.size()) + (request.Files == TExportFiles::None ? 0 : 1);
    const int total = std::max(1, outcome.Pictures * steps);
    int done = 0;
    // Asked before each step as well, so that a stop is heard between the files of a small
    // export too.
    auto goOn = [&] { return !progress || progress(done, total); };
    std::string problem = goOn() ? "" : "stopped";
    if (problem.empty() && request.Files != TExportFiles::None)
        problem = PlaceFiles(reader, request, base + "/", done, total, progress);
    for (const std::string& format : request.Formats) {
        if (problem.empty() && !goOn())
            problem = "stopped";
        if (!problem.empty())
            break;
        const int before = done;
        const std::string file = base + "." + format;
        // searchFolder is base + "/" only when files were placed, so the written paths name the
        // copies or links. Otherwise the files keep their storage folder.
        problem = ExportToFile(
            request.CatalogFile, request.StorageDir, request.SearchId, request.PictureIds, format,
            file,
            [&](int written, int) {
                // Each format reports its own written count, offset by what the earlier steps
                // finished.
                done = before + written;
                return !progress || progress(done, total);
            },
            request.Files == TExportFiles::None ? "" : base + "/");
        // Sets done as though every picture of this step was written, whether the step finished,
        // failed or stopped.
        done = before + outcome.Pictures;
        if (problem.empty())
            outcome.Written.push_back(file);
    }
    // On a stop, Problem stays empty and the formats already written stay listed in Written.
    outcome.Stopped = problem == "stopped";
    if (!outcome.Stopped)
        outcome.Problem = problem;
    // The final full count is reported only when nothing failed or stopped.
    if (progress && problem.empty())
        progress(total, total);
    return outcome;
}
