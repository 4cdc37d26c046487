// One Google search harvested through the main window, as a user runs it: "Start All",
// speed limit off, MaxThreadCount transfers at once, against result pages and pictures
// that nginx serves from tmpfs. bench/wire.sh prepares the site, starts nginx, runs this
// program and aria2c on the same addresses, round after round, and prints both.
//
//   WindowHarvestBench site DIR PICTURES
//       writes DIR/www (result pages, thumbnails, source pictures of 12 to 97 KB) and
//       DIR/urls.txt (every thumbnail and source address, for aria2c)
//   WindowHarvestBench harvest --port=P --pictures=N --threads=T --storage=DIR --log=FILE
//       harvests through the window; nginx writes one line "<msec> <status>" per response
//       to FILE, so the time of the last response is read from there, as for aria2c
//
// Printed on one line: the seconds from the command to the last response, the files
// saved, the peak resident memory and thread count of the process, and the window
// thread's longest turn and its turns over 50 ms (a timer every 5 ms measures how late it
// runs: the longest the window could not answer the user).
#include "EnginePages.h"
#include "LatencyProbe.h"
#include "PictureMaker.h"
#include "TempDir.h"
#include "TestDatabase.h"
#include "core/Globals.h"
#include "core/IniOption.h"
#include "core/SearchInfo.h"
#include "database/SearchStore.h"
#include "ui/ActionList.h"
#include "ui/MainForm.h"
#include "web/DownloadPool.h"
#include "web/SearchControl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace {
constexpr int ResultsPerPage = 20; // the Google page step
constexpr int DistinctBodies = 64;
constexpr int SearchId = 4343;
// One access-log line: "%.3f %d\n" of nginx's $msec and $status.
constexpr size_t LogLineBytes = 19;

std::string SrcUrl(int i) {
    return "http://pics.example.com/p" + std::to_string(i) + ".jpg";
}
std::string ThumbPath(int i) {
    return "/thumbs/t" + std::to_string(i) + ".jpg";
}

// JPEG files of 12 KB to 97 KB, evenly spread.
std::vector<std::string> MakeBodies() {
    std::vector<std::string> bodies;
    const std::string base = MakeJpeg(96, 72);
    for (int k = 0; k < DistinctBodies; ++k) {
        size_t target = 12 * 1024 + k * (85 * 1024) / (DistinctBodies - 1);
        bodies.push_back(MakeJpeg(96, 72, target - base.size() - 8));
    }
    return bodies;
}

int WriteSite(const std::string& dir, int pictures) {
    namespace fs = std::filesystem;
    const std::string www = dir + "/www";
    for (const char* sub : {"/google/pages", "/google/thumbs", "/pics"})
        fs::create_directories(www + sub);
    const std::vector<std::string> bodies = MakeBodies();
    std::ofstream urls(dir + "/urls.txt");
    for (int i = 0; i < pictures; ++i) {
        // Each file ends with its own number after the picture, so that no two pictures
        // have the same content (a search keeps one file of each content).
        const std::string body = bodies[i % bodies.size()] + std::to_string(i);
        WriteWholeFile(www + "/google" + ThumbPath(i), body);
        WriteWholeFile(www + "/pics/p" + std::to_string(i) + ".jpg", body);
        urls << "http://images.google.com" << ThumbPath(i) << "\n  out=t" << i << ".jpg\n";
        urls << SrcUrl(i) << "\n  out=p" << i << ".jpg\n";
    }
    for (int start = 0; start < pictures; start += ResultsPerPage) {
        std::string page = "<html><body>\n";
        for (int i = start; i < std::min(start + ResultsPerPage, pictures); ++i)
            page += GoogleCell(SrcUrl(i), "http://site.example.com/" + std::to_string(i) + ".html",
                               "480", "640", "50", ThumbPath(i));
        WriteWholeFile(www + "/google/pages/" + std::to_string(start) + ".html",
                       page + "</body></html>");
    }
    WriteWholeFile(www + "/google/pages/empty.html", "<html><body></body></html>");
    return 0;
}

struct TSettings {
    int Port = 0, Pictures = 2000, Threads = 10;
    std::string Storage, Log;
};

TSettings ReadSettings(int argc, char** argv) {
    TSettings s;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            const std::string prefix = std::string("--") + name + "=";
            return arg.rfind(prefix, 0) == 0 ? argv[i] + prefix.size() : nullptr;
        };
        if (const char* v = value("port"))
            s.Port = std::atoi(v);
        else if (const char* v = value("pictures"))
            s.Pictures = std::atoi(v);
        else if (const char* v = value("threads"))
            s.Threads = std::atoi(v);
        else if (const char* v = value("storage"))
            s.Storage = v;
        else if (const char* v = value("log"))
            s.Log = v;
    }
    return s;
}

int ThreadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    return 0;
}

int CountFiles(const std::string& folder) {
    int files = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        files += entry.is_regular_file() && entry.path().filename().string()[0] != '.' ? 1 : 0;
    return files;
}

double LastResponse(const std::string& log) {
    std::ifstream in(log);
    std::string line, last;
    while (std::getline(in, line))
        last = line;
    return std::atof(last.c_str());
}

double WallNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int Harvest(int argc, char** argv) {
    const TSettings s = ReadSettings(argc, argv);
    QApplication app(argc, argv);
    TTestDatabase db;
    LoadOptions();
    IniOptions.Dir = s.Storage;
    IniOptions.Use = true;
    IniOptions.Host = "127.0.0.1";
    IniOptions.Port = s.Port;
    IniOptions.User = "";
    IniOptions.UserAgent = "KestraBench/1.0";
    IniOptions.SpeedLimit = 0;
    IniOptions.MaxThreadCount = s.Threads;
    IniOptions.UseGoogle = true;
    IniOptions.UsePicSearch = IniOptions.UseYahoo = IniOptions.UseDitto = false;
    IniOptions.UseClipart = false;
    DownloadPool.SetPoolSize(s.Threads);
    TSearchInfo search;
    search.SearchId = SearchId;
    search.SearchKeyword = "kestrel";
    search.SearchName = "kestrel";
    search.DownloadType = DownloadThumbAndSrc;
    search.PicNamePattern = "0";
    InsertSearch(search);

    TMainForm form;
    form.show();
    QApplication::processEvents();
    TLatencyProbe probe;
    // Requests in all: the result pages (one past the last full one) and two files each.
    const size_t expected = size_t(s.Pictures / ResultsPerPage + 1 + 2 * s.Pictures);
    int peakThreads = 0;
    const double start = WallNow();
    form.ActManMain->Run("actSearchAllStart");
    // Checked on the window thread every 50 ms: cheap next to what the probe measures.
    QTimer check;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&check, &QTimer::timeout, [&] {
        peakThreads = std::max(peakThreads, ThreadCount());
        std::error_code error;
        const auto bytes = std::filesystem::file_size(s.Log, error);
        const bool done = !error && bytes >= expected * LogLineBytes && !AnySearchRunning() &&
                          DownloadPool.Counts().Active == 0;
        if (done || waited.elapsed() > 600000)
            app.quit();
    });
    check.start(50);
    app.exec();
    const double seconds = LastResponse(s.Log) - start;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("kestra seconds=%.3f files=%d rss_mb=%.1f threads=%d longest_turn_ms=%.1f "
                "turns_over_50ms=%d\n",
                seconds, CountFiles(GetStorageDir() + std::to_string(SearchId)),
                usage.ru_maxrss / 1024.0, peakThreads, probe.LongestMs(), probe.TurnsOver50Ms());
    std::fflush(stdout);
    std::_Exit(0); // as the program itself leaves: no teardown under running workers
}
} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "site")
        return WriteSite(argv[2], std::atoi(argv[3]));
    if (argc >= 2 && std::string(argv[1]) == "harvest")
        return Harvest(argc, argv);
    std::fprintf(stderr,
                 "usage: %s site DIR PICTURES | harvest --port=P --pictures=N "
                 "--threads=T --storage=DIR --log=FILE\n",
                 argv[0]);
    return 2;
}
