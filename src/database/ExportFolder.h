#pragma once
// The window's export: a search's pictures (or the selected ones) written into a folder the
// user chose, as "<search>.csv", "<search>.jsonl" and the credits page "<search>.html", and
// optionally the picture files themselves in the folder "<search>/" beside them (copied, or
// linked to the storage folder), which the three files then point to.
//
// No file is ever half-written under its final name: each is written under a temporary
// name and renamed when whole, so a failed or stopped export leaves only whole files.
#include <functional>
#include <string>
#include <vector>

enum class TExportFiles { None, Copy, Link };

struct TExportRequest {
    std::string CatalogFile;
    std::string StorageDir; // with its trailing "/"
    int SearchId = 0;
    std::vector<int> PictureIds; // empty: every picture of the search
    std::string Folder;          // where the export goes; made when missing
    std::vector<std::string> Formats = {"csv", "jsonl", "html"};
    TExportFiles Files = TExportFiles::None;
};

struct TExportOutcome {
    std::string Problem; // empty when done
    bool Stopped = false;
    std::vector<std::string> Written; // the export files, in the order written
    int Pictures = 0;
};

// progress gets the work done and the whole (pictures times steps); false stops.
TExportOutcome ExportToFolder(const TExportRequest& request,
                              const std::function<bool(int done, int total)>& progress = {});

// A search's name as a file name: no "/", no control characters, no leading dot; "Search N"
// when nothing is left.
std::string ExportName(const std::string& searchName, int searchId);
