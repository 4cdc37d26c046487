// Politeness towards an engine's servers: the pace of its pages, 429 and 503 waited out,
// the daily cap, and the number of picture transfers at once per host. Spacing is read
// from the server's log of arrivals and only ever bounded from below.
#include "DownloadKit.h"
#include "PictureMaker.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "TestDatabase.h"
#include "TestServer.h"
#include "core/AppMessage.h"
#include "core/Globals.h"
#include "web/DailyRequestCap.h"
#include "web/DownloadPicThread.h"
#include "web/DownloadPool.h"
#include "web/HostTransferGate.h"
#include "web/HttpFetch.h"
#include "web/PolitePageFetch.h"
#include "web/ServerBackoff.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <thread>

using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {
constexpr auto Patience = 20s; // only ever reached when something is wrong

milliseconds Gap(const TTestRequest& earlier, const TTestRequest& later) {
    return std::chrono::duration_cast<milliseconds>(later.Arrived - earlier.Arrived);
}

// Answers the first `busy` requests with the response, every later one with "page".
TTestServer::THandler BusyThenOk(int busy, TTestResponse response) {
    auto count = std::make_shared<std::atomic<int>>(0);
    return [=](const TTestRequest&) {
        return ++*count <= busy ? response : TTestResponse::Ok("page");
    };
}

TTestResponse Busy(int status, std::string retryAfter = "") {
    TTestResponse response = TTestResponse::Error(status);
    if (!retryAfter.empty())
        response.Headers.emplace_back("Retry-After", std::move(retryAfter));
    return response;
}

class PoliteFetch : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramDir(Dir.Path() + "/"); // the daily counts go beside the options file
        Server.UseAsProxy();
        IniOptions.SpeedLimit = 0;
        SetPageFetchTimingForTests(5000, 10, PageRetryCount);
    }
    void TearDown() override {
        SetPageFetchTimingForTests(PageTimeout * 1000, PageRetryInterval * 1000, PageRetryCount);
        IniOptions.Use = false;
        SetProgramDir("");
    }

    TTempDir Dir;
    TTestServer Server;
    TRecordingSink Sink; // takes the speed messages
};
} // namespace

TEST(ServerBackoff, WaitsWhatTheServerAsksThenDoublesUpToTheCap) {
    const milliseconds first = 2s;
    TServerBackoff backoff;
    struct Step {
        long RetryAfter; // -1: an ordinary answer comes in between
        milliseconds Pause;
    } steps[] = {
        {30, 30s},  {0, 60s}, {10, 120s}, {0, 240s},        {0, 300s}, {0, 300s},      {-1, 0ms},
        {0, first}, {0, 4s},  {-1, 0ms},  {LONG_MAX, 300s}, {-1, 0ms}, {999999, 300s},
    };
    for (const Step& step : steps) {
        if (step.RetryAfter < 0) {
            backoff.OnAnswer();
            continue;
        }
        EXPECT_EQ(backoff.OnBusy(step.RetryAfter, first), step.Pause) << step.RetryAfter;
    }
}

TEST_F(PoliteFetch, NoLimitsFetchesExactlyAsGetPage) {
    Server.Route("images.example.com/p?q=1", TTestResponse::Ok("page one"));
    TPolitePageFetch fetch("no-limits", {});
    EXPECT_EQ(GetPage("http://images.example.com/p?q=1"), "page one");
    EXPECT_EQ(fetch.Get("http://images.example.com/p?q=1"), "page one");
    EXPECT_EQ(fetch.LastError(), "");
    EXPECT_EQ(GetPage("http://images.example.com/missing"), "");
    EXPECT_EQ(fetch.Get("http://images.example.com/missing"), "");
    EXPECT_EQ(fetch.LastError(), "HTTP 404 from images.example.com");

    std::vector<TTestRequest> requests = Server.Requests();
    ASSERT_EQ(requests.size(), 2u + 2u * PageRetryCount);
    EXPECT_EQ(requests[0].RequestLine, requests[1].RequestLine);
    EXPECT_EQ(requests[0].Headers, requests[1].Headers);
    EXPECT_EQ(requests[2].RequestLine, requests[2 + PageRetryCount].RequestLine);
    // Nothing is counted when the engine has no daily cap.
    EXPECT_EQ(ReadWholeFile(Dir.File("KestraRequests.ini")), "");
}

TEST_F(PoliteFetch, MinimumIntervalHoldsAcrossEveryCrawlOfTheEngine) {
    const milliseconds interval{150};
    Server.RoutePrefix("api.example.org/", TTestResponse::Ok("page"));
    // Two searches run the engine at once; a third engine's pace is its own.
    auto crawl = [&](const std::string& engine, int first) {
        TPolitePageFetch fetch(engine, {static_cast<int>(interval.count()), 0, 0});
        for (int page = first; page < first + 3; ++page)
            EXPECT_EQ(fetch.Get("http://api.example.org/q?page=" + std::to_string(page)), "page");
    };
    // No turn comes before the start, and each comes an interval after the one before, so
    // the k-th request cannot arrive before start + k intervals, however busy the machine.
    auto start = std::chrono::steady_clock::now();
    std::thread one(crawl, "paced", 0), two(crawl, "paced", 10);
    one.join();
    two.join();

    std::vector<TTestRequest> requests = Server.Requests();
    ASSERT_EQ(requests.size(), 6u);
    std::sort(requests.begin(), requests.end(),
              [](const auto& a, const auto& b) { return a.Arrived < b.Arrived; });
    for (size_t k = 1; k < requests.size(); ++k)
        EXPECT_GE(requests[k].Arrived - start, static_cast<int>(k) * interval) << requests[k].Path;
}

TEST_F(PoliteFetch, BusyServerIsWaitedOutForTheRetryAfterItAsks) {
    struct Case {
        int Status;
        std::function<std::string()> RetryAfter;
        milliseconds AtLeast;
        std::string Words;
    } cases[] = {
        {429, [] { return std::string("1"); }, 1000ms, "HTTP 429: waiting 1 s"},
        // An HTTP date three seconds ahead, read against the client's clock in whole
        // seconds: at least two seconds.
        {503, [] { return HttpDate(time(nullptr) + 3); }, 2000ms, "HTTP 503: waiting "},
    };
    for (const Case& c : cases) {
        Server.ClearRequests();
        auto count = std::make_shared<std::atomic<int>>(0);
        Server.RouteHandler("api.example.org/busy", [&c, count](const TTestRequest&) {
            return ++*count == 1 ? Busy(c.Status, c.RetryAfter()) : TTestResponse::Ok("page");
        });
        std::vector<std::string> notices;
        TPolitePageFetch fetch("busy-" + std::to_string(c.Status), {});
        fetch.SetNotice([&](const std::string& words) { notices.push_back(words); });
        EXPECT_EQ(fetch.Get("http://api.example.org/busy"), "page");
        EXPECT_EQ(fetch.LastError(), "");
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].rfind(c.Words, 0), 0u) << notices[0];
        std::vector<TTestRequest> requests = Server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        // The pause starts when the client has the answer, after the server saw the request.
        EXPECT_GE(Gap(requests[0], requests[1]), c.AtLeast) << c.Status;
    }
}

TEST_F(PoliteFetch, RepeatedBusyAnswersDoubleThePause) {
    const int pauseMs = 100;
    SetPageFetchTimingForTests(5000, pauseMs, 4);
    Server.RouteHandler("api.example.org/slow-down", BusyThenOk(3, Busy(503)));
    TPolitePageFetch fetch("doubling", {});
    EXPECT_EQ(fetch.Get("http://api.example.org/slow-down"), "page");

    std::vector<TTestRequest> requests = Server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    for (size_t i = 1; i < requests.size(); ++i)
        EXPECT_GE(Gap(requests[i - 1], requests[i]), milliseconds(pauseMs << (i - 1))) << i;
}

TEST_F(PoliteFetch, StopEndsTheWaitAndTheEngineStaysHeld) {
    Server.Route("api.example.org/later", Busy(429, "60"));
    std::atomic<bool> stop{false};
    TPolitePageFetch fetch("held", {}, [&] { return stop.load(); });
    std::thread crawl([&] { EXPECT_EQ(fetch.Get("http://api.example.org/later"), ""); });
    ASSERT_TRUE(Server.WaitForRequests(1, Patience));
    stop = true;
    crawl.join();
    EXPECT_TRUE(fetch.Interrupted());
    EXPECT_EQ(fetch.LastError(), "HTTP 429: waiting 60 s");

    // Another crawl of the engine is held back as well: stopped, it sends nothing.
    TPolitePageFetch other("held", {}, [] { return true; });
    EXPECT_EQ(other.Get("http://api.example.org/later"), "");
    EXPECT_TRUE(other.Interrupted());
    EXPECT_EQ(Server.RequestCount(), 1u);
}

TEST(DailyRequestCap, CountsPersistsAndStartsAfreshEachDay) {
    TTempDir dir;
    const std::string file = dir.File("counts.ini");
    std::string day = "2026-12-13";
    auto makeCap = [&] {
        return std::make_unique<TDailyRequestCap>([&] { return file; }, [&] { return day; });
    };
    auto cap = makeCap();
    std::string reason;
    EXPECT_TRUE(cap->TryTake("Openverse", 2, reason));
    EXPECT_TRUE(cap->TryTake("Openverse", 2, reason));
    EXPECT_FALSE(cap->TryTake("Openverse", 2, reason));
    EXPECT_EQ(reason, "daily limit of 2 requests reached");
    EXPECT_TRUE(cap->TryTake("Commons", 2, reason)); // each engine counts its own
    EXPECT_TRUE(cap->TryTake("Unlimited", 0, reason));

    // A restart reads today's counts back.
    cap = makeCap();
    EXPECT_EQ(cap->CountToday("Openverse"), 2);
    EXPECT_FALSE(cap->TryTake("Openverse", 2, reason));
    EXPECT_EQ(cap->CountToday("Commons"), 1);
    EXPECT_EQ(ReadWholeFile(file).find("Unlimited"), std::string::npos);

    day = "2026-12-14";
    EXPECT_EQ(cap->CountToday("Openverse"), 0);
    EXPECT_TRUE(cap->TryTake("Openverse", 2, reason));
    EXPECT_EQ(makeCap()->CountToday("Openverse"), 1);
}

TEST_F(PoliteFetch, DailyCapStopsTheEngineBeforeItsRequest) {
    Server.RoutePrefix("api.example.org/", TTestResponse::Ok("page"));
    TPolitePageFetch fetch("capped", {0, 0, 2});
    EXPECT_EQ(fetch.Get("http://api.example.org/1"), "page");
    EXPECT_EQ(fetch.Get("http://api.example.org/2"), "page");
    EXPECT_EQ(fetch.Get("http://api.example.org/3"), "");
    EXPECT_EQ(fetch.LastError(), "daily limit of 2 requests reached");
    EXPECT_FALSE(fetch.Interrupted());
    EXPECT_EQ(Server.RequestCount(), 2u);
    EXPECT_NE(ReadWholeFile(Dir.File("KestraRequests.ini")).find("[capped]"), std::string::npos);
}

TEST(HostTransferGate, PlacesPerHostUpToTheLimit) {
    THostTransferGate gate;
    auto first = gate.TryEnter("pics.example.com", 2);
    auto second = gate.TryEnter("pics.example.com", 2);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(gate.TryEnter("pics.example.com", 2));
    EXPECT_TRUE(gate.TryEnter("thumbs.example.com", 2)); // another host has its own places
    EXPECT_TRUE(gate.TryEnter("pics.example.com", 0));   // no limit: always a place
    EXPECT_EQ(gate.InUse("pics.example.com"), 2);
    first.reset();
    EXPECT_EQ(gate.InUse("pics.example.com"), 1);
    EXPECT_TRUE(gate.TryEnter("pics.example.com", 2));
}

TEST(HostTransferGate, DownloadWorkersKeepToTheEnginesLimitPerHost) {
    TTestDatabase db;
    TTestServer server;
    TRecordingSink sink;
    SetDownloadOptions(server, 2, 5);
    DownloadPool.SetPoolSize(4);
    const std::string picture = MakeJpeg(160, 120);
    // Counts the transfers each host serves at once; each takes a while.
    std::mutex mutex;
    std::map<std::string, int> now, most;
    server.RoutePrefixHandler("/", [&](const TTestRequest& request) {
        {
            std::lock_guard lock(mutex);
            most[request.Host] = std::max(most[request.Host], ++now[request.Host]);
        }
        std::this_thread::sleep_for(500ms);
        std::lock_guard lock(mutex);
        --now[request.Host];
        return TTestResponse::Ok(picture, "image/jpeg");
    });
    struct Case {
        int Limit;
        bool AtMostLimit;
    } cases[] = {{2, true}, {0, false}};
    int id = 500;
    for (const Case& c : cases) {
        most.clear();
        TSearchInfoPtr search = StoreSearch(++id, DownloadSrc);
        for (int n = 0; n < 6; ++n) {
            std::string url =
                "http://pics.example.com/" + std::to_string(id) + "/" + std::to_string(n) + ".jpg";
            StartPictureDownload(StorePicture(id * 10 + n, id, "", url), search, nullptr, c.Limit);
        }
        ASSERT_TRUE(DownloadPool.WaitIdle(Patience));
        EXPECT_EQ(sink.Count(WM_SRCPICDOWNLOADED), 6 * (id - 500)) << c.Limit;
        std::lock_guard lock(mutex);
        if (c.AtMostLimit)
            EXPECT_LE(most["pics.example.com"], c.Limit);
        else // without a limit the pool's four places are all used
            EXPECT_GT(most["pics.example.com"], 2);
    }
    EXPECT_EQ(server.RequestCount(), 12u); // waiting for a place used up no attempt
}
