/*
 * Runs the command-line export and the file export, both through TCreditReader and TCreditExport.
 * RunExportCommand parses name/value pairs and loads the options for the storage folder and
 * catalog. It then resolves the search and writes either to a file through ExportToFile or
 * straight to the given stream. ExportToFile writes a hidden temporary beside the target and
 * renames it into place only when everything succeeded.
 */
#include "database/ExportCommand.h"

#include "core/CatalogLocation.h"
#include "core/CreditExport.h"
#include "core/Globals.h"
#include "core/IniFile.h"
#include "database/CreditReader.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
struct TExportArguments {
    std::string Search, Format, Out;
    bool HasOut = false;
};

// Empty text when the arguments are whole, else what is wrong.
std::string ParseArguments(const std::vector<std::string>& arguments, TExportArguments& parsed) {
    // Arguments come in name/value pairs, so i steps by two. "--export Cats --out" stops at "--out
    // needs a value", and a repeated name keeps its last value.
    for (size_t i = 0; i < arguments.size(); i += 2) {
        const std::string& name = arguments[i];
        if (i + 1 >= arguments.size())
            return name + " needs a value";
        const std::string& value = arguments[i + 1];
        if (name == "--export")
            parsed.Search = value;
        else if (name == "--format")
            parsed.Format = value;
        else if (name == "--out")
            parsed.Out = value, parsed.HasOut = true;
        else
            return "unknown argument \"" + name + "\"";
    }
    // The format is only validated here; RunExportCommand parses it again when it writes.
    TExportFormat format;
    if (!ParseExportFormat(parsed.Format, format))
        return "--format must be csv, jsonl or html";
    return {};
}

// Writes every picture through the exporter; empty text when done, else the reason.
std::string WriteExport(TCreditReader& reader, int searchId, const std::vector<int>& pictureIds,
                        const std::string& storageDir, TCreditExport& exporter,
                        const std::function<bool(int, int)>& progress,
                        const std::string& searchFolder = "") {
    // Two counts: total drives progress, and the unknown-licence count goes to Begin.
    const int total = reader.Count(searchId, pictureIds, false);
    exporter.Begin(reader.Count(searchId, pictureIds, true));
    int done = 0;
    bool stopped = false;
    const bool read = reader.Read(
        searchId, pictureIds, storageDir,
        [&](const TCreditRecord& r) {
            exporter.Add(r);
            ++done;
            // The progress is asked every 256 pictures: often enough for a dialog.
            if (progress && done % 256 == 0 && !progress(done, total))
                stopped = true;
            return !stopped;
        },
        searchFolder);
    if (!read)
        return reader.Problem();
    // A stop returns before End, so the exporter's closing part is never written.
    if (stopped)
        return "stopped";
    exporter.End();
    if (progress)
        progress(total, total);
    return {};
}

// The storage folder as the options name it, read from the options file without writing it.
std::string StorageDirFromOptions() {
    const TDataLocation location = CurrentDataLocation();
    const std::string ini = JoinPath(location.ConfigDir(), "Kestra.ini");
    // Without the options file, GetStorageDir uses whatever IniOptions already holds.
    if (fs::exists(ini)) {
        TIniFile file(ini);
        IniOptions.LoadFromIni(&file);
    }
    return GetStorageDir();
}
} // namespace

// The leading dot hides the name and the pid keeps processes apart: "/out/credits.csv" in process
// 4021 gives "/out/.credits.csv.4021.part". Staying in the target's folder keeps the rename on one
// filesystem.
fs::path TemporaryBeside(const fs::path& target) {
    return target.parent_path() /
           ("." + target.filename().string() + "." + std::to_string(getpid()) + ".part");
}

bool IsExportCommand(const std::vector<std::string>& arguments) {
    return !arguments.empty() && arguments[0] == "--export";
}

std::string ExportToFile(const std::string& catalogFile, const std::string& storageDir,
                         int searchId, const std::vector<int>& pictureIds,
                         const std::string& format, const std::string& file,
                         const std::function<bool(int, int)>& progress,
                         const std::string& searchFolder) {
    TExportFormat kind;
    if (!ParseExportFormat(format, kind))
        return "unknown format " + format;
    TCreditReader reader(catalogFile);
    if (!reader.Problem().empty())
        return reader.Problem();
    // Made absolute so that parent_path names a real folder for the exporter and the temporary
    // file.
    const fs::path target = fs::absolute(file);
    const fs::path temporary = TemporaryBeside(target);
    std::string problem;
    {
        // The stream closes at the end of this block, before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return "cannot write " + temporary.string();
        TCreditExport exporter(out, kind, target.parent_path().string(),
                               "Credits: " + reader.SearchName(searchId));
        problem =
            WriteExport(reader, searchId, pictureIds, storageDir, exporter, progress, searchFolder);
        out.flush();
        // Tested after the flush, so a failure writing the last buffered bytes is still caught.
        if (problem.empty() && !out)
            problem = "cannot write " + temporary.string();
    }
    std::error_code error;
    if (problem.empty())
        fs::rename(temporary, target, error);
    if (problem.empty() && error)
        problem = "cannot write " + target.string() + ": " + error.message();
    // The temporary is removed on every failure, a stop included.
    if (!problem.empty())
        fs::remove(temporary, error);
    return problem;
}

int RunExportCommand(const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err) {
    TExportArguments parsed;
    if (const std::string wrong = ParseArguments(arguments, parsed); !wrong.empty()) {
        err << "kestra: " << wrong << " (kestra --help lists the arguments)\n";
        // Exit code 2 means wrong usage or an unknown search, 1 means the export could not be
        // done, and 0 means success.
        return 2;
    }
    const TDataLocation location = CurrentDataLocation();
    if (!location.Problem().empty()) {
        err << "kestra: " << location.Problem() << "\n";
        return 1;
    }
    // Kestra.ini may name a server's catalog: the reader then reads that one, and the
    // password comes from PGPASSWORD or the password file (a script has no one to ask).
    const std::string storage = StorageDirFromOptions();
    // Set before the reader is built, because its constructor asks CurrentCatalog which catalog to
    // read.
    SetCurrentCatalog(CatalogInOptions(IniOptions));
    const std::string catalog = JoinPath(location.DataDir(), DatabaseFileName);
    TCreditReader reader(catalog);
    if (!reader.Problem().empty()) {
        err << "kestra: " << reader.Problem() << "\n";
        return 1;
    }
    const std::optional<int> searchId = reader.FindSearch(parsed.Search);
    if (!searchId) {
        err << "kestra: " << reader.Problem() << "\n";
        return 2;
    }
    std::string problem;
    if (parsed.HasOut) {
        problem = ExportToFile(catalog, storage, *searchId, {}, parsed.Format, parsed.Out);
    } else {
        TExportFormat format;
        // The result is ignored because ParseArguments has already accepted this format.
        ParseExportFormat(parsed.Format, format);
        TCreditExport exporter(out, format, fs::current_path().string(),
                               "Credits: " + reader.SearchName(*searchId));
        // No temporary file and no progress here: records already written stay in out if a later
        // read fails.
        problem = WriteExport(reader, *searchId, {}, storage, exporter, {});
        out.flush();
    }
    if (!problem.empty()) {
        err << "kestra: " << problem << "\n";
        return 1;
    }
    return 0;
}
