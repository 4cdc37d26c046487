// The picture download workers' memory and connections.
//
// A child process runs the test server (tests/support/TestServer, keep-alive on) as the
// proxy the workers go through. Two rounds, in this order:
//
// - large: --files source pictures of --mb MB each (a real JPEG, then filler; made while
//   it is sent, never held by the server), fetched by a pool of --threads workers into a
//   storage folder on tmpfs, under a colour-depth filter so that the early check reads
//   every header. The process's peak resident size (VmHWM in /proc/self/status) is read
//   before and after the round: the round runs first, so the peak is its own.
// - small: --small pictures of 10 to 100 KB, each a thumbnail from one host and a source
//   from another, fetched by the same pool. The server counts the TCP connections it
//   accepted during the round.
//
//     build/bench/StreamBench [--files=10] [--mb=200] [--threads=10] [--small=1000]
//
// The storage folder lies under /dev/shm (or $KESTRA_BENCH_TMP) and is removed afterwards.
#include "DownloadKit.h"
#include "PictureMaker.h"
#include "TestDatabase.h"
#include "TestServer.h"
#include "core/AppMessage.h"
#include "core/Globals.h"
#include "web/DownloadPicThread.h"
#include "web/DownloadPool.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
using TClock = std::chrono::steady_clock;
constexpr int LargeSearch = 1;
constexpr int SmallSearch = 2;
constexpr int DistinctBodies = 16;

struct TSettings {
    int Files = 10;
    int MegaBytes = 200;
    int Threads = 10;
    int Small = 1000;
};

TSettings ReadSettings(int argc, char** argv) {
    TSettings settings;
    const std::pair<const char*, int*> options[] = {{"--files=", &settings.Files},
                                                    {"--mb=", &settings.MegaBytes},
                                                    {"--threads=", &settings.Threads},
                                                    {"--small=", &settings.Small}};
    for (int i = 1; i < argc; ++i)
        for (const auto& [prefix, value] : options)
            if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0)
                *value = std::max(0, std::atoi(argv[i] + std::strlen(prefix)));
    return settings;
}

size_t NumberIn(const std::string& path) {
    size_t digits = path.find_first_of("0123456789");
    return digits == std::string::npos ? 0 : std::strtoul(path.c_str() + digits, nullptr, 10);
}

// The server process: answers the parent's questions ('c': connections accepted so far)
// until the parent closes its end of the question pipe.
[[noreturn]] void RunServer(uint64_t largeBytes, int answerPipe, int questionPipe) {
    {
        std::vector<std::string> bodies = MakeJpegsOfSizes(DistinctBodies, 10 * 1024, 100 * 1024);
        TTestServer server;
        server.SetKeepAlive(true);
        TTestResponse large = TTestResponse::Huge(largeBytes, true);
        large.Body = MakeJpeg(320, 240);
        server.RoutePrefix("large.example.com/", large);
        auto small = [&bodies](const TTestRequest& request) {
            return TTestResponse::Ok(bodies[NumberIn(request.Path) % bodies.size()], "image/jpeg");
        };
        server.RoutePrefixHandler("thumbs.example.com/", small);
        server.RoutePrefixHandler("pics.example.com/", small);
        uint64_t port = static_cast<uint64_t>(server.Port());
        if (write(answerPipe, &port, sizeof port) != sizeof port)
            std::_Exit(1);
        char question;
        while (read(questionPipe, &question, 1) > 0) {
            uint64_t accepted = server.ConnectionsAccepted();
            if (write(answerPipe, &accepted, sizeof accepted) != sizeof accepted)
                std::_Exit(1);
        }
    }
    std::_Exit(0);
}

class TServerProcess {
public:
    explicit TServerProcess(uint64_t largeBytes) {
        int answer[2], question[2];
        if (pipe(answer) != 0 || pipe(question) != 0)
            std::exit(1);
        Pid_ = fork(); // before any thread exists
        if (Pid_ == 0) {
            close(answer[0]);
            close(question[1]);
            RunServer(largeBytes, answer[1], question[0]);
        }
        close(answer[1]);
        close(question[0]);
        Answers_ = answer[0];
        Questions_ = question[1];
        Port_ = static_cast<int>(Read());
    }
    ~TServerProcess() {
        close(Questions_);
        close(Answers_);
        waitpid(Pid_, nullptr, 0);
    }
    int Port() const { return Port_; }
    uint64_t ConnectionsAccepted() {
        if (write(Questions_, "c", 1) != 1)
            std::exit(1);
        return Read();
    }

private:
    uint64_t Read() {
        uint64_t value = 0;
        if (read(Answers_, &value, sizeof value) != sizeof value)
            std::exit(1);
        return value;
    }

    pid_t Pid_ = 0;
    int Answers_ = -1, Questions_ = -1, Port_ = 0;
};

// A line of /proc/self/status in MB ("VmHWM", "VmRSS").
double StatusMb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::atof(line.c_str() + prefix.size()) / 1024.0;
    return 0;
}

// Counts the workers' messages.
class TMessageCounter {
public:
    TMessageCounter() {
        SetAppMessageSink([this](unsigned message, int64_t, int64_t) {
            std::lock_guard lock(Mutex_);
            Saved_ += message == WM_THUMBDOWNLOADED || message == WM_SRCPICDOWNLOADED;
            Failed_ += message == WM_THUMBFAILED || message == WM_SRCPICFAILED;
        });
    }
    ~TMessageCounter() { SetAppMessageSink({}); }
    int Saved() const {
        std::lock_guard lock(Mutex_);
        return Saved_;
    }
    int Failed() const {
        std::lock_guard lock(Mutex_);
        return Failed_;
    }

private:
    mutable std::mutex Mutex_;
    int Saved_ = 0, Failed_ = 0;
};

struct TRound {
    double Seconds = 0;
    int Saved = 0;
    int Failed = 0;
    uint64_t Bytes = 0; // in the storage folder of the round's search
    uint64_t Connections = 0;
};

uint64_t BytesIn(const std::string& folder) {
    uint64_t total = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file())
            total += entry.file_size();
    return total;
}

// Starts the downloads, waits for every worker and removes the files again.
TRound RunRound(TServerProcess& server, int searchId, int downloadType, TFilterPtr filter,
                const std::vector<std::pair<std::string, std::string>>& urls) {
    TSearchInfoPtr search = StoreSearch(searchId, downloadType);
    std::vector<TPictureInfoPtr> pictures;
    for (size_t i = 0; i < urls.size(); ++i)
        pictures.push_back(StorePicture(searchId * 100000 + static_cast<int>(i), searchId,
                                        urls[i].first, urls[i].second));
    TMessageCounter counter;
    uint64_t connectionsBefore = server.ConnectionsAccepted();
    TClock::time_point start = TClock::now();
    for (TPictureInfoPtr& picture : pictures)
        StartPictureDownload(std::move(picture), search, filter);
    DownloadPool.WaitIdle(std::chrono::hours(1));
    TRound round;
    round.Seconds = std::chrono::duration<double>(TClock::now() - start).count();
    round.Connections = server.ConnectionsAccepted() - connectionsBefore;
    round.Saved = counter.Saved();
    round.Failed = counter.Failed();
    std::string folder = GetStorageDir() + std::to_string(searchId);
    round.Bytes = BytesIn(folder);
    std::filesystem::remove_all(folder);
    return round;
}

void ShowRound(const char* name, const TRound& round) {
    std::printf("%-6s %9.2f %7d %7d %10.1f %12llu\n", name, round.Seconds, round.Saved,
                round.Failed, round.Bytes / 1048576.0,
                static_cast<unsigned long long>(round.Connections));
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv) {
    TSettings settings = ReadSettings(argc, argv);
    uint64_t largeBytes = static_cast<uint64_t>(settings.MegaBytes) * 1024 * 1024;
    TServerProcess server(largeBytes);

    const char* tmp = std::getenv("KESTRA_BENCH_TMP");
    std::string storage =
        std::string(tmp ? tmp : "/dev/shm") + "/kestra-stream-" + std::to_string(getpid());
    std::filesystem::create_directories(storage);
    {
        TTestDatabase db;
        IniOptions.Use = true;
        IniOptions.Host = "127.0.0.1";
        IniOptions.Port = server.Port();
        IniOptions.User = "";
        IniOptions.UserAgent = "KestraBench/1.0";
        IniOptions.SpeedLimit = 0;
        IniOptions.PicTimeout = 60;
        IniOptions.PicRetryCount = 1;
        IniOptions.PicBufferSize = 10;
        IniOptions.Dir = storage;
        IniOptions.MaxThreadCount = settings.Threads;
        DownloadPool.SetPoolSize(settings.Threads);

        std::printf("%d workers; large: %d pictures of %d MB; small: %d pictures (%d files)\n",
                    settings.Threads, settings.Files, settings.MegaBytes, settings.Small,
                    2 * settings.Small);
        std::printf("%-6s %9s %7s %7s %10s %12s\n", "round", "seconds", "saved", "failed",
                    "MB saved", "connections");
        double baseline = StatusMb("VmHWM");
        std::vector<std::pair<std::string, std::string>> large;
        for (int i = 0; i < settings.Files; ++i)
            large.emplace_back("", "http://large.example.com/p" + std::to_string(i) + ".jpg");
        auto depth = std::make_shared<TFilter>();
        depth->MinBPP = 16; // every JPEG passes, after the early check has read its header
        TRound largeRound = RunRound(server, LargeSearch, DownloadSrc, depth, large);
        double largePeak = StatusMb("VmHWM");
        ShowRound("large", largeRound);

        std::vector<std::pair<std::string, std::string>> small;
        for (int i = 0; i < settings.Small; ++i)
            small.emplace_back("http://thumbs.example.com/t" + std::to_string(i) + ".jpg",
                               "http://pics.example.com/p" + std::to_string(i) + ".jpg");
        if (settings.Small > 0)
            ShowRound("small", RunRound(server, SmallSearch, DownloadThumbAndSrc, nullptr, small));
        std::printf("peak RSS: %.1f MB before the rounds, %.1f MB after the large round, "
                    "%.1f MB at the end\n",
                    baseline, largePeak, StatusMb("VmHWM"));
        DownloadPool.Shutdown();
    }
    std::filesystem::remove_all(storage);
    return 0;
}
