// Kestra's database operations side by side with the sqlite3 command-line shell running
// the same SQL on the same file, on a large harvest made by MakeBenchDatabase:
//
//     build/bench/MakeBenchDatabase /tmp/kestra-bench/Kestra.mdb
//     build/bench/DatabaseBench --db=/tmp/kestra-bench/Kestra.mdb
//
// Kestra's side times a whole store operation as the window calls it: its own connection
// (opened and closed each time), the statement and the records built from the rows. The
// shell's side times the same statement text as Kestra sends it to SQLite (select top N
// already turned into LIMIT/OFFSET), with the shell's own timer: the statement and the
// printing of every row (to /dev/null), without the start of the shell process. At the end
// the program prints each ratio Kestra/sqlite3.
#include "SortOptions.h"
#include "core/Globals.h"
#include "database/Compaction.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "database/PictureStore.h"
#include "database/SearchStore.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {
// Absolute path of the catalog, set from --db= in main; the shell opens this file.
std::string DatabaseFile;
// Command run through popen for the shell side; --sqlite3= replaces it.
std::string Shell = "sqlite3";
constexpr int LargeSearchId = 1;
constexpr int PicturesPerPage = 20;

// Sums over the timed runs of one operation, shared by its Kestra/ and sqlite3/ benchmarks;
// PrintRatios divides them by the run counts.
struct TTotals {
    double Kestra = 0, Shell = 0;       // wall-clock seconds
    double KestraCpu = 0, ShellCpu = 0; // user + system seconds
    int KestraRuns = 0, ShellRuns = 0;
};
std::map<std::string, TTotals> Totals;
// Names in the order they first ran, which is the order PrintRatios prints them in.
std::vector<std::string> Order;

// Creates the entry on first use and records the name in Order only then, so each operation
// appears once.
TTotals& TotalsOf(const std::string& name) {
    if (!Totals.count(name))
        Order.push_back(name);
    return Totals[name];
}

// The picture page's clause and window, as the store reads them (for the shell's timing of the
// same statement).
struct TPage {
    std::string Clause;
    int First, Last;
};

// Clears every sort option, then sets sortKey ascending, so the global sort state is the one
// GetPicturePage reads. The window spans rows First to Last: page 1 gives 0 to 60, page 1000 gives
// 19980 to 20040.
TPage PageOf(std::atomic<bool>& sortKey, int page) {
    ClearSortOptions();
    sortKey = true;
    IniOptions.Asc = true;
    return {" where (SrcPicDownloadDate > 0 or ThumbDownloadDate > 0)  and SearchId = " +
                std::to_string(LargeSearchId) + " order by " + GetSortExpression(),
            PicturesPerPage * (page - 1), PicturesPerPage * (page + 2)};
}

// Asks for Last + 1 rows and lets RewriteTop turn the top clause and the First offset into the
// SQLite form; page 1 starts from select top 61.
std::string PageStatement(const TPage& page) {
    return RewriteTop("select top " + std::to_string(page.Last + 1) + " * from picture " +
                          page.Clause,
                      page.First);
}

// CPU time of the calling thread only, user and system together, so work on other threads is not
// counted.
double ThreadCpuSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

struct TShellTime {
    // -1 means the shell printed no timing line.
    double Real = -1, Cpu = -1;
};

// Runs the statement in a fresh shell on the file and returns the shell's own timing of it
// in seconds (rows printed to /dev/null).
TShellTime ShellSeconds(const std::string& statement) {
    // .timer on makes the shell print a Run Time line for the statement; .output /dev/null
    // discards the rows.
    std::string script = ".timer on\n.output /dev/null\n" + statement + ";\n";
    // The script goes in through a here-document with a quoted delimiter, so the outer shell
    // expands nothing inside the statement; -bail stops at the first error.
    std::string command =
        Shell + " -batch -bail '" + DatabaseFile + "' <<'KESTRA_END'\n" + script + "KESTRA_END\n";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    TShellTime time;
    char line[512];
    // Each matching line overwrites time, so the last Run Time line wins; with none, both fields
    // stay -1.
    while (std::fgets(line, sizeof line, pipe)) {
        double real, user, sys;
        if (std::sscanf(line, "Run Time: real %lf user %lf sys %lf", &real, &user, &sys) == 3)
            time = {real, user + sys};
    }
    pclose(pipe);
    return time;
}

template <class Operation>
void RunKestra(benchmark::State& state, const std::string& name, Operation operation) {
    operation(); // warm the file cache
    TTotals& totals = TotalsOf(name);
    // Each pass is timed by hand and reported through SetIterationTime, since the benchmarks use
    // manual time.
    for (auto _ : state) {
        double cpu = ThreadCpuSeconds();
        auto start = std::chrono::steady_clock::now();
        operation();
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        totals.Kestra += seconds;
        totals.KestraCpu += ThreadCpuSeconds() - cpu;
        ++totals.KestraRuns;
    }
}

template <class After>
void RunShell(benchmark::State& state, const std::string& name, const std::string& statement,
              After after) {
    // One untimed run first, followed by after, so the timed runs start from the same state.
    ShellSeconds(statement);
    after();
    TTotals& totals = TotalsOf(name);
    for (auto _ : state) {
        TShellTime time = ShellSeconds(statement);
        // after runs outside the shell's timing; for RebuildDatabase it removes the VACUUM INTO
        // target so the next run can write it again.
        after();
        // A missing timing ends this benchmark with an error and adds nothing to the totals.
        if (time.Real < 0) {
            state.SkipWithError("the sqlite3 shell gave no time");
            return;
        }
        state.SetIterationTime(time.Real);
        totals.Shell += time.Real;
        totals.ShellCpu += time.Cpu;
        ++totals.ShellRuns;
    }
}

void RegisterKestra(const std::string& name, int iterations, std::function<void()> kestra) {
    benchmark::RegisterBenchmark(("Kestra/" + name).c_str(),
                                 [=](benchmark::State& state) { RunKestra(state, name, kestra); })
        ->UseManualTime()
        ->Iterations(iterations)
        ->Unit(benchmark::kMillisecond);
}

// Registers Kestra/name and sqlite3/name over one totals entry; statement is called when the shell
// benchmark starts, not at registration, so PageOf sets the sort options then.
void Register(
    const std::string& name, int iterations, std::function<void()> kestra,
    std::function<std::string()> statement, std::function<void()> after = [] {}) {
    RegisterKestra(name, iterations, kestra);
    benchmark::RegisterBenchmark(
        ("sqlite3/" + name).c_str(),
        [=](benchmark::State& state) { RunShell(state, name, statement(), after); })
        ->UseManualTime()
        ->Iterations(iterations)
        ->Unit(benchmark::kMillisecond);
}

struct TSortKey {
    const char* Name;
    // Refers to one of the IniOptions flags that PageOf switches on.
    std::atomic<bool>& Option;
};

// Reads the page through the store with the same First and Last that PageStatement puts into the
// shell's statement.
void ReadPage(std::atomic<bool>* option, int page) {
    TPage window = PageOf(*option, page);
    TPictureList list =
        GetPicturePage(LargeSearchId, TPictureOrder::SortOptions, window.First, window.Last);
    benchmark::DoNotOptimize(list.data());
}

// Page 1 of the large search under each of the thirteen sort keys (Kestra alone).
void RegisterFirstPages() {
    TSortKey keys[] = {{"ByHeight", IniOptions.ByHeight},
                       {"ByWidth", IniOptions.ByWidth},
                       {"BySize", IniOptions.BySize},
                       {"ByReferUrl", IniOptions.ByReferUrl},
                       {"ByReferrer", IniOptions.ByReferrer},
                       {"ByCreateDate", IniOptions.ByCreateDate},
                       {"ByDownloadDate", IniOptions.ByDownloadDate},
                       {"ByBPP", IniOptions.ByBPP},
                       {"ByType", IniOptions.ByType},
                       {"ByName", IniOptions.ByName},
                       {"ByRelative", IniOptions.ByRelative},
                       {"ByPicUrl", IniOptions.ByPicUrl},
                       {"ByWidthHeight", IniOptions.ByWidthHeight}};
    // Twenty timed passes per key, each reading page 1 after PageOf has reset the sort options.
    for (const TSortKey& key : keys) {
        std::atomic<bool>* option = &key.Option;
        RegisterKestra(std::string("FirstPage/") + key.Name, 20, [option] { ReadPage(option, 1); });
    }
}

void RegisterPages() {
    TSortKey keys[] = {{"ByName", IniOptions.ByName},
                       {"BySize", IniOptions.BySize},
                       {"ByRelative", IniOptions.ByRelative},
                       {"ByDownloadDate", IniOptions.ByDownloadDate}};
    for (const TSortKey& key : keys) {
        // Page 1000 starts at row 19980, so the shell and the store both skip that many rows.
        for (int page : {1, 1000}) {
            std::atomic<bool>* option = &key.Option;
            std::string name =
                std::string("GetPicturePage/") + key.Name + "/page" + std::to_string(page);
            Register(
                name, 20, [option, page] { ReadPage(option, page); },
                [option, page] { return PageStatement(PageOf(*option, page)); });
        }
    }
}

void RegisterAll() {
    RegisterPages();
    RegisterFirstPages();
    Register(
        "GetDownloadedPicCount", 20,
        [] { benchmark::DoNotOptimize(GetDownloadedPicCount(LargeSearchId).ValueOr(-1)); },
        [] {
            return "select count(*) as PicNum from Picture where (ThumbDownloadDate > 0 or "
                   "SrcPicDownloadDate > 0) and SearchId=" +
                   std::to_string(LargeSearchId);
        });
    // Five passes only, over the downloaded pictures of every search, not just the large one.
    Register(
        "LoadDownloadedPicIds", 5,
        [] {
            std::vector<std::string> ids;
            LoadDownloadedPicIds(ids);
            benchmark::DoNotOptimize(ids.data());
        },
        [] {
            return std::string("select PictureId from Picture where (SrcPicDownloadDate > 0 or "
                               "ThumbDownloadDate > 0)");
        });
    std::string plainCopy = ProgramDir() + "plain-copy.mdb";
    // The shell side copies the catalog with VACUUM INTO into plainCopy, and after removes the
    // copy after each run.
    Register(
        "RebuildDatabase", 3, [] { RebuildDatabase(); },
        [plainCopy] { return "VACUUM INTO '" + plainCopy + "'"; },
        [plainCopy] { std::filesystem::remove(plainCopy); });
}

// Mean wall-clock and CPU milliseconds of each side and their ratios Kestra/sqlite3.
void PrintRatios() {
    std::printf("\n%-34s %10s %10s %6s %10s %10s %6s\n", "Operation", "Kestra", "sqlite3", "ratio",
                "Kestra", "sqlite3", "ratio");
    std::printf("%-34s %10s %10s %6s %10s %10s %6s\n", "", "wall ms", "wall ms", "", "cpu ms",
                "cpu ms", "");
    for (const std::string& name : Order) {
        const TTotals& t = Totals[name];
        // Skips names whose Kestra side never ran, for example when a filter left it out.
        if (t.KestraRuns == 0)
            continue;
        double kestra = 1000 * t.Kestra / t.KestraRuns;
        double kestraCpu = 1000 * t.KestraCpu / t.KestraRuns;
        // Kestra-only operations print a dash for the shell.
        if (t.ShellRuns == 0) {
            std::printf("%-34s %10.3f %10s %6s %10.3f\n", name.c_str(), kestra, "-", "", kestraCpu);
            continue;
        }
        double shell = 1000 * t.Shell / t.ShellRuns, shellCpu = 1000 * t.ShellCpu / t.ShellRuns;
        // A ratio above 1 means Kestra is slower: 3.0 ms against 1.5 ms prints 2.00.
        std::printf("%-34s %10.3f %10.3f %6.2f %10.3f %10.3f %6.2f\n", name.c_str(), kestra, shell,
                    kestra / shell, kestraCpu, shellCpu, kestraCpu / shellCpu);
    }
}
} // namespace

int main(int argc, char** argv) {
    // Removes --db= and --sqlite3= and hands the rest, argv[0] included, to the benchmark library.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--db=", 5) == 0)
            DatabaseFile = argv[i] + 5;
        else if (std::strncmp(argv[i], "--sqlite3=", 10) == 0)
            Shell = argv[i] + 10;
        else
            rest.push_back(argv[i]);
    }
    // The file must carry the catalog's file name; otherwise the usage goes to stderr and the exit
    // code is 2.
    if (DatabaseFile.empty() ||
        std::filesystem::path(DatabaseFile).filename() != DatabaseFileName) {
        std::fprintf(stderr,
                     "usage: %s --db=<folder>/Kestra.mdb [--sqlite3=<shell>] "
                     "[benchmark options]\n",
                     argv[0]);
        return 2;
    }
    DatabaseFile = std::filesystem::absolute(DatabaseFile).string();
    // Its folder becomes the program folder, which also holds the VACUUM INTO copy.
    SetProgramDir(std::filesystem::path(DatabaseFile).parent_path().string());
    RegisterAll();
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Printed after all benchmarks, since the totals fill while they run.
    PrintRatios();
    return 0;
}
