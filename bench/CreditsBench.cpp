// The credits and duplicates work over a large catalog, as the window and the command line
// do it:
// - export: one search of --pictures pictures (default 100,000), each with its credits and
//   a small source file and thumbnail, written as CSV, JSON Lines and the credits page by
//   ExportToFolder (the window's export), once without the files and once with copies;
// - find duplicates: GetDuplicateGroups over the same catalog, where every fifth picture
//   shares its content with a picture of a second search, and the sizes of the grouped
//   files read as the "Find Duplicates" dialog reads them.
// Each step prints its time and the growth of the process's peak resident size (the peak
// is reset before each step through /proc/self/clear_refs).
//
//     build/bench/CreditsBench [--pictures=100000]
//
// The catalog and the files lie under /dev/shm (or $KESTRA_BENCH_TMP) and are removed
// afterwards.
#include "TestDatabase.h"
#include "core/Globals.h"
#include "database/ExportFolder.h"
#include "database/PictureStore.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {
double StatusMb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::atof(line.c_str() + prefix.size()) / 1024.0;
    return 0;
}

// Resets the peak resident size to the present one; the step's growth is the peak after
// minus the size before.
double StartStep() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return StatusMb("VmRSS");
}

template <typename Work> void Step(const char* name, Work work) {
    const double before = StartStep();
    const auto start = std::chrono::steady_clock::now();
    const std::string said = work();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-34s %8.2f s   peak +%7.1f MB   %s\n", name, seconds, StatusMb("VmHWM") - before,
                said.c_str());
}

void MakeCatalog(TTestDatabase& db, int pictures) {
    db.Exec("insert into Search (SearchId, SearchName) values (1, 'Birds'), (2, 'Mirrors')");
    // Search 1: every picture; search 2: a copy of every fifth one (same content).
    db.Exec("begin; with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
            std::to_string(pictures) +
            ") insert into Picture (PictureId, SearchId, SrcPicUrl, SrcPicWidth, SrcPicHeight, "
            "SrcPicType, SrcPicDownloadDate, SaveAs, SrcPicSha256, ThumbUrl, ThumbType, "
            "ThumbDownloadDate) select i, 1, 'https://pics.example.com/' || i || '.jpg', 640, "
            "480, 'JPG', 46000 + i / 100000.0, i || '.jpg', printf('%064x', i), "
            "'https://thumbs.example.com/' || i, 'JPG', 46000 from n; "
            "insert into Picture (PictureId, SearchId, SrcPicUrl, SrcPicType, "
            "SrcPicDownloadDate, SaveAs, SrcPicSha256) select PictureId + 10000000, 2, "
            "'https://mirror.example.com/' || PictureId || '.jpg', 'JPG', 47000, SaveAs, "
            "SrcPicSha256 from Picture where SearchId = 1 and PictureId % 5 = 0; "
            "insert into PictureProvenance (PictureId, Title, Creator, CreatorUrl, License, "
            "LicenseVersion, LicenseUrl, LandingUrl, Engine, FoundDate) select PictureId, "
            "'Heron \"number\" ' || PictureId, 'Zoë & co', 'https://people.example.com/z', "
            "'by-sa', '4.0', 'https://creativecommons.org/licenses/by-sa/4.0/', "
            "'https://landing.example.com/' || PictureId, 'openverse', 46000 from Picture "
            "where SearchId = 1; commit;");
    const std::string bytes(2048, 'x');
    for (int search : {1, 2}) {
        const std::string folder = GetStorageDir() + std::to_string(search) + "/";
        fs::create_directories(folder + "thumbnails");
        for (int i = 1; i <= pictures; ++i) {
            if (search == 2 && i % 5 != 0)
                continue;
            std::ofstream(folder + std::to_string(i) + ".jpg") << bytes;
            if (search == 1)
                std::ofstream(folder + "thumbnails/" + std::to_string(i) + ".JPG") << bytes;
        }
    }
}
} // namespace

int main(int argc, char** argv) {
    int pictures = 100000;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--pictures=", 0) == 0)
            pictures = std::atoi(argv[i] + 11);
    const char* tmp = std::getenv("KESTRA_BENCH_TMP");
    setenv("TMPDIR", tmp ? tmp : "/dev/shm", 1);

    TTestDatabase db;
    Step("make the catalog and files", [&] {
        MakeCatalog(db, pictures);
        return std::to_string(db.QueryInt("select count(*) from Picture")) + " pictures";
    });
    TExportRequest request;
    request.CatalogFile = db.FilePath();
    request.StorageDir = GetStorageDir();
    request.SearchId = 1;
    for (TExportFiles files : {TExportFiles::None, TExportFiles::Copy}) {
        request.Folder = db.Dir() + "/export" + std::to_string(int(files));
        request.Files = files;
        Step(files == TExportFiles::None ? "export csv+jsonl+html"
                                         : "export csv+jsonl+html, files copied",
             [&] {
                 const TExportOutcome outcome = ExportToFolder(request);
                 std::string sizes;
                 for (const std::string& file : outcome.Written)
                     sizes += fs::path(file).extension().string() + " " +
                              std::to_string(fs::file_size(file) / (1024 * 1024)) + " MB  ";
                 int placed = 0;
                 for (const auto& entry : fs::recursive_directory_iterator(request.Folder))
                     placed += entry.is_regular_file() || entry.is_symlink();
                 sizes += std::to_string(placed) + " files";
                 return outcome.Problem.empty() ? sizes : outcome.Problem;
             });
    }
    Step("find duplicates (rows and sizes)", [&] {
        const std::vector<TPictureList> groups = GetDuplicateGroups();
        long long bytes = 0;
        for (const TPictureList& group : groups)
            for (const TPictureInfoPtr& picture : group) {
                struct stat info;
                if (stat(picture->SrcPicPath().c_str(), &info) == 0)
                    bytes += info.st_size;
            }
        return std::to_string(groups.size()) + " groups, " + std::to_string(bytes >> 20) +
               " MB in them";
    });
    return 0;
}
