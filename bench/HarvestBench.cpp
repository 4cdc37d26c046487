// A whole harvest on loopback, side by side with aria2c.
//
// A child process runs the test server: one Google search whose result pages list
// --pictures pictures (20 a page), each with a thumbnail and a source picture of 10 to
// 100 KB. Kestra's round starts the search with StartSearch on a fresh database and stops
// the clock when the last file is saved (SpeedLimit 0, MaxThreadCount = --threads).
// aria2c's round fetches the same thumbnail and source URLs from the same server through
// the same proxy with -j --threads. Rounds alternate; the medians and the peak memory of
// both are printed.
//
//     build/bench/HarvestBench [--pictures=2000] [--threads=10] [--rounds=3]
//
// HARVEST_ARIA2_LOG=<file> in the environment makes aria2c write its debug log there.
#include "DownloadKit.h"
#include "EnginePages.h"
#include "PictureMaker.h"
#include "TestDatabase.h"
#include "TestServer.h"
#include "core/AppMessage.h"
#include "core/Globals.h"
#include "database/Database.h"
#include "web/DownloadPool.h"
#include "web/HttpFetch.h"
#include "web/SearchControl.h"

#include <QSqlQuery>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The environment handed to aria2c through posix_spawnp.
extern char** environ;

namespace {
using TClock = std::chrono::steady_clock;
constexpr int ResultsPerPage = 20; // Google's page step
// Number of different picture bodies; picture i is served body i % 64.
constexpr int DistinctBodies = 64;
// Saved files land under the storage folder named after this id.
constexpr int SearchId = 4242;

struct TSettings {
    int Pictures = 2000;
    int Threads = 10;
    int Rounds = 3;
};

// Takes --pictures=, --threads= and --rounds=; a missing, zero, negative or unreadable value keeps
// the default, and other arguments are ignored.
TSettings ReadSettings(int argc, char** argv) {
    TSettings settings;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char* name) {
            std::string prefix = std::string("--") + name + "=";
            // -1 when arg does not start with this option's prefix.
            return arg.rfind(prefix, 0) == 0 ? std::atoi(arg.c_str() + prefix.size()) : -1;
        };
        if (int v = value("pictures"); v > 0)
            settings.Pictures = v;
        else if (int v = value("threads"); v > 0)
            settings.Threads = v;
        else if (int v = value("rounds"); v > 0)
            settings.Rounds = v;
    }
    return settings;
}

// The same URLs appear in the result pages and in aria2c's list, so both programs fetch identical
// paths.
std::string SrcUrl(int i) {
    return "http://pics.example.com/p" + std::to_string(i) + ".jpg";
}
std::string ThumbPath(int i) {
    return "/images?q=tbn:p" + std::to_string(i);
}
std::string ThumbUrl(int i) {
    return std::string("http://") + EngineHost("google") + ThumbPath(i);
}

// The Google result page that starts at result start: up to 20 cells, none past the end.
std::string ResultPage(int start, int pictures) {
    std::string page = "<html><body>\n";
    // Stops at the last picture: with 2,000 pictures, start 1980 gives cells 1980 to 1999 and
    // start 2000 an empty page.
    for (int i = start; i < std::min(start + ResultsPerPage, pictures); ++i)
        page += GoogleCell(SrcUrl(i), "http://site.example.com/" + std::to_string(i) + ".html",
                           "480", "640", "50", ThumbPath(i));
    return page + "</body></html>";
}

// JPEG files of 10 KB to 100 KB, evenly spread.
std::vector<std::string> MakeBodies() {
    return MakeJpegsOfSizes(DistinctBodies, 10 * 1024, 100 * 1024);
}

// Picks the first run of digits in the path, so "/p37.jpg" gives 37, which the handler reduces
// modulo the body count; a path with no digit gets body 0.
size_t BodyIndexOf(const std::string& path) {
    size_t digits = path.find_first_of("0123456789");
    return digits == std::string::npos ? 0 : std::strtoul(path.c_str() + digits, nullptr, 10);
}

// The server process: serves the search until the parent closes its end of the pipe.
[[noreturn]] void RunServer(int pictures, int portPipe, int quitPipe) {
    {
        // bodies and server live in this block so their destructors run before _Exit, which skips
        // them.
        std::vector<std::string> bodies = MakeBodies();
        TTestServer server;
        server.RoutePrefixHandler(
            EngineHost("google") + "/images?as_q=", [pictures](const TTestRequest& request) {
                // The start parameter follows "&start=", seven characters; a request without it
                // gets the first page.
                size_t at = request.Path.find("&start=");
                int start = at == std::string::npos ? 0 : std::atoi(request.Path.c_str() + at + 7);
                return TTestResponse::Ok(ResultPage(start, pictures));
            });
        // Answers both picture routes with a body chosen by BodyIndexOf, as image/jpeg.
        auto picture = [&bodies](const TTestRequest& request) {
            return TTestResponse::Ok(bodies[BodyIndexOf(request.Path) % bodies.size()],
                                     "image/jpeg");
        };
        server.RoutePrefixHandler(EngineHost("google") + "/images?q=tbn:", picture);
        server.RoutePrefixHandler("pics.example.com/", picture);
        // The port goes to the parent through the pipe; a short write ends the child with status
        // 1.
        int port = server.Port();
        if (write(portPipe, &port, sizeof port) != sizeof port)
            std::_Exit(1);
        char ignored;
        // Blocks until read returns 0 or less, which happens when the parent closes the write end
        // of quitPipe.
        while (read(quitPipe, &ignored, 1) > 0) {
        }
    }
    std::_Exit(0);
}

// Two files per picture, thumbnail and source, each as large as body i % 64, as the size line at
// start-up reports.
uint64_t ExpectedBytes(int pictures) {
    std::vector<std::string> bodies = MakeBodies();
    uint64_t total = 0;
    for (int i = 0; i < pictures; ++i)
        total += 2 * bodies[i % bodies.size()].size();
    return total;
}

struct TFolderTotal {
    int Files = 0;
    uint64_t Bytes = 0;
};

// Counts regular files under folder, subfolders included; the error_code overload leaves a missing
// folder at zero instead of throwing.
TFolderTotal FilesIn(const std::string& folder) {
    TFolderTotal total;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (entry.is_regular_file()) {
            ++total.Files;
            total.Bytes += entry.file_size();
        }
    }
    return total;
}

// Counts the workers' messages as they arrive.
class TMessageCounter {
public:
    // Routes every app message to Note from construction on; the destructor installs an empty
    // sink.
    TMessageCounter() {
        SetAppMessageSink([this](unsigned message, int64_t, int64_t) { Note(message); });
    }
    ~TMessageCounter() { SetAppMessageSink({}); }

    // Waits until every file is saved, or until the crawl has ended and no worker is left;
    // returns when the last file was saved.
    TClock::time_point WaitForLastFile(int files) {
        std::unique_lock lock(Mutex_);
        // Wakes at least every 50 ms to recheck the pool's active count, which no message here
        // signals; once a finish message has arrived and no worker is active, it returns with
        // fewer files. Without any saved file the result is the default time point.
        while (Saved_ < files) {
            if (Finished_ > 0 && DownloadPool.Counts().Active == 0)
                break;
            Changed_.wait_for(lock, std::chrono::milliseconds(50));
        }
        return LastSaved_;
    }
    int Failed() const {
        std::lock_guard lock(Mutex_);
        return Failed_;
    }

private:
    // Counts saved, failed and finished messages under the mutex; any other message returns before
    // waking the waiter.
    void Note(unsigned message) {
        std::lock_guard lock(Mutex_);
        if (message == WM_THUMBDOWNLOADED || message == WM_SRCPICDOWNLOADED) {
            ++Saved_;
            LastSaved_ = TClock::now();
        } else if (message == WM_THUMBFAILED || message == WM_SRCPICFAILED) {
            ++Failed_;
        } else if (message == WM_SEARCHFINISHED) {
            ++Finished_;
        } else {
            return;
        }
        Changed_.notify_all();
    }

    mutable std::mutex Mutex_;
    std::condition_variable Changed_;
    // Saved_ and Failed_ count thumbnails and sources together; Finished_ counts search-finished
    // messages.
    int Saved_ = 0, Failed_ = 0, Finished_ = 0;
    TClock::time_point LastSaved_{};
};

// Adds user and system time of the rusage: 1.5 s user plus 0.7 s system gives 2.2.
double CpuSeconds(const rusage& usage) {
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double OwnCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return CpuSeconds(usage);
}

struct TRound {
    double Seconds = 0;
    double Cpu = 0; // user + system seconds of the program
    TFolderTotal Saved;
    int Failed = 0;
};

// As at start-up: the window's long-lived connection is open and its filter table read.
void OpenWindowConnection() {
    QSqlDatabase window = OpenSearchConnection();
    QSqlQuery filters(window);
    // The count is read and dropped; only the open connection and the read matter.
    filters.exec("select count(*) from Filter");
    filters.next();
}

TRound HarvestRound(const TSettings& settings, int port) {
    TTestDatabase db;
    // Proxy settings point at the test server on loopback, so every request goes to it; only
    // Google is searched.
    IniOptions.Use = true;
    IniOptions.Host = "127.0.0.1";
    IniOptions.Port = port;
    IniOptions.User = "";
    IniOptions.UseGoogle = true;
    IniOptions.UsePicSearch = false;
    IniOptions.UseYahoo = false;
    IniOptions.UseDitto = false;
    IniOptions.UseClipart = false;
    IniOptions.MaxThreadCount = settings.Threads;
    // Both the thread limit and the pool get --threads.
    DownloadPool.SetPoolSize(settings.Threads);
    // DownloadThumbAndSrc asks for both files of each picture, hence the 2 × pictures wait below.
    TSearchInfoPtr search = StoreSearch(SearchId, DownloadThumbAndSrc);
    OpenWindowConnection();

    TMessageCounter counter;
    double cpuBefore = OwnCpuSeconds();
    // The clock runs from StartSearch to the last saved file; the CPU figure also takes in the
    // waits and teardown below, since it is read after them.
    TClock::time_point start = TClock::now();
    std::vector<TCrawlThreadPtr> threads = StartSearch(*search);
    TClock::time_point last = counter.WaitForLastFile(2 * settings.Pictures);
    for (const TCrawlThreadPtr& thread : threads)
        thread->WaitForEnd(std::chrono::minutes(5));
    DownloadPool.WaitIdle(std::chrono::minutes(5));
    // Clears the running searches and closes the connection so the next round starts with none of
    // this round's state.
    RunningSearches.clear();
    CloseSearchConnection();

    TRound round;
    round.Seconds = std::chrono::duration<double>(last - start).count();
    round.Cpu = OwnCpuSeconds() - cpuBefore;
    // Counts what is on disk in the search's folder, recursively.
    round.Saved = FilesIn(GetStorageDir() + std::to_string(SearchId));
    round.Failed = counter.Failed();
    return round;
}

std::vector<std::string> Aria2Arguments(const TSettings& settings, int port,
                                        const std::string& dir) {
    // One connection per server and no splitting, through the test server as proxy with -j
    // transfers at once; --quiet keeps aria2c's output off the table.
    std::vector<std::string> args = {"aria2c",
                                     "-j" + std::to_string(settings.Threads),
                                     "--input-file=" + dir + "/urls.txt",
                                     "--dir=" + dir + "/out",
                                     "--all-proxy=http://127.0.0.1:" + std::to_string(port),
                                     "--split=1",
                                     "--max-connection-per-server=1",
                                     "--file-allocation=none",
                                     "--auto-save-interval=0",
                                     "--allow-overwrite=true",
                                     "--auto-file-renaming=false",
                                     "--max-tries=2",
                                     "--disable-ipv6=true",
                                     "--no-netrc=true",
                                     "--quiet=true"};
    if (const char* log = std::getenv("HARVEST_ARIA2_LOG")) {
        args.push_back(std::string("--log=") + log);
        args.push_back("--log-level=debug");
    }
    return args;
}

TRound Aria2Round(const TSettings& settings, int port, long& peakKb) {
    // A folder per process id, emptied first so files from an earlier run are not counted.
    std::string dir =
        (std::filesystem::temp_directory_path() / ("kestra-aria2-" + std::to_string(getpid())))
            .string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/out");
    {
        std::ofstream list(dir + "/urls.txt");
        for (int i = 0; i < settings.Pictures; ++i) {
            // Each URL is followed by an out= line, t<i>.jpg for thumbnails and p<i>.jpg for
            // sources, so the 2 × pictures files never share a name.
            list << ThumbUrl(i) << "\n  out=t" << i << ".jpg\n";
            list << SrcUrl(i) << "\n  out=p" << i << ".jpg\n";
        }
    }
    std::vector<std::string> args = Aria2Arguments(settings, port, dir);
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    TRound round;
    TClock::time_point start = TClock::now();
    pid_t pid = 0;
    // If aria2c cannot be started the round reports -1 seconds, which still enters the median.
    if (posix_spawnp(&pid, "aria2c", nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "aria2c cannot be started\n");
        round.Seconds = -1;
        return round;
    }
    int status = 0;
    rusage usage{};
    // wait4 returns the child's own rusage, used for its CPU time and peak size in KB.
    wait4(pid, &status, 0, &usage);
    round.Seconds = std::chrono::duration<double>(TClock::now() - start).count();
    round.Cpu = CpuSeconds(usage);
    peakKb = std::max(peakKb, usage.ru_maxrss);
    round.Saved = FilesIn(dir + "/out");
    // Failed is 0 or 1 from aria2c's exit status, not a count of files.
    round.Failed = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
    std::filesystem::remove_all(dir);
    return round;
}

// Takes the upper middle: {1, 2, 3, 4} gives 3; an empty list gives 0. The copy leaves the
// caller's order alone.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void ShowRound(int number, const char* name, const TRound& round) {
    std::printf("%-6d %-8s %10.2f %8.2f %8d %10.1f %7d\n", number, name, round.Seconds, round.Cpu,
                round.Saved.Files, round.Saved.Bytes / 1048576.0, round.Failed);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv) {
    TSettings settings = ReadSettings(argc, argv);
    int portPipe[2], quitPipe[2];
    if (pipe(portPipe) != 0 || pipe(quitPipe) != 0)
        return 1;
    pid_t server = fork(); // before any thread exists
    if (server == 0) {
        // The child closes the parent's ends; keeping quitPipe's write end open would stop its
        // read from ever seeing the end of the pipe.
        close(portPipe[0]);
        close(quitPipe[1]);
        RunServer(settings.Pictures, portPipe[1], quitPipe[0]);
    }
    close(portPipe[1]);
    close(quitPipe[0]);
    int port = 0;
    // Waits for the server to report its listening port.
    if (read(portPipe[0], &port, sizeof port) != sizeof port)
        return 1;

    IniOptions.UserAgent = "KestraBench/1.0";
    IniOptions.SpeedLimit = 0;
    IniOptions.PicTimeout = 30;
    IniOptions.PicRetryCount = 2;
    IniOptions.PicBufferSize = 10;
    IniOptions.Dir = "";
    std::printf("%d pictures (%d files, %.1f MB), %d transfers at once\n", settings.Pictures,
                2 * settings.Pictures, ExpectedBytes(settings.Pictures) / 1048576.0,
                settings.Threads);
    std::printf("%-6s %-8s %10s %8s %8s %10s %7s\n", "round", "program", "seconds", "cpu s",
                "files", "MB", "failed");

    std::vector<double> kestra, aria2, kestraCpu, aria2Cpu;
    long aria2PeakKb = 0;
    // Each round runs Kestra first, then aria2c, against the same server.
    for (int r = 1; r <= settings.Rounds; ++r) {
        TRound ours = HarvestRound(settings, port);
        kestra.push_back(ours.Seconds);
        kestraCpu.push_back(ours.Cpu);
        ShowRound(r, "Kestra", ours);
        TRound theirs = Aria2Round(settings, port, aria2PeakKb);
        aria2.push_back(theirs.Seconds);
        aria2Cpu.push_back(theirs.Cpu);
        ShowRound(r, "aria2c", theirs);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // 0 when aria2c's median is not positive, as after a failed start.
    double ratio = Median(aria2) > 0 ? Median(kestra) / Median(aria2) : 0;
    std::printf("median: Kestra %.2f s (cpu %.2f s), aria2c %.2f s (cpu %.2f s), "
                "Kestra/aria2c %.2f\n",
                Median(kestra), Median(kestraCpu), Median(aria2), Median(aria2Cpu), ratio);
    // aria2c's figure comes from wait4: Linux carries a process's peak over exec, so it is
    // at least this process's size when aria2c was started.
    std::printf("peak memory: Kestra %.1f MB, aria2c %.1f MB\n", usage.ru_maxrss / 1024.0,
                aria2PeakKb / 1024.0);

    // Closing the write end lets the server's read return 0; then its exit is reaped.
    close(quitPipe[1]);
    waitpid(server, nullptr, 0);
    return 0;
}
