#pragma once
// "kestra --export SEARCH --format csv|jsonl|html [--out PATH]": a search's pictures written
// for reuse without the window (CreditExport.h), read from the catalog without the instance
// lock and without changing it (CreditReader.h).
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// True when the arguments ask for an export (the first is "--export").
bool IsExportCommand(const std::vector<std::string>& arguments);
// Runs it: the export goes to the file (written under a temporary name and renamed when
// whole) or to out. The exit status: 0 done, 1 the catalog or the file failed, 2 wrong
// arguments or no such search, each with its reason on err.
int RunExportCommand(const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err);

// Where a file of an export is written before it is whole: a hidden name beside target,
// of this process, renamed over target at the end.
std::filesystem::path TemporaryBeside(const std::filesystem::path& target);

// Writes the export of a search (or of the pictures listed) to file, under a temporary
// name in its folder renamed over file when whole; nothing under file when it fails or
// progress asks to stop (progress gets done and total; false stops). searchFolder: where
// the files are said to lie instead of the search's storage folder (a copy of it). Empty
// text when done, "stopped" when progress stopped it, else the reason.
std::string ExportToFile(const std::string& catalogFile, const std::string& storageDir,
                         int searchId, const std::vector<int>& pictureIds,
                         const std::string& format, const std::string& file,
                         const std::function<bool(int done, int total)>& progress = {},
                         const std::string& searchFolder = "");
