// Politeness towards an engine's servers: the pace of its pages, 429 and 503 waited out,
// the daily cap, and the number of picture transfers at once per host. Spacing is read
// from the server's log of arrivals and only ever bounded from below.
#include "DownloadKit.h"
#include "PictureMaker.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "TestCertificates.h"
#include "TestDatabase.h"
#include "TestServer.h"
#include "core/AppMessage.h"
#include "core/Globals.h"
#include "engines/EngineFolders.h"
#include "web/DailyRequestCap.h"
#include "web/DownloadPicThread.h"
#include "web/DownloadPool.h"
#include "web/HostTransferGate.h"
#include "web/HttpFetch.h"
#include "web/PictureHostRules.h"
#include "web/PolitePageFetch.h"
#include "web/ServerBackoff.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <ctime>
#include <filesystem>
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

TEST_F(PoliteFetch, TheIntervalHoldsAsTheServerSeesTheRequests) {
    // A new tunnel takes 300 ms to set up, a request on the kept connection none: the turn
    // must count from the moment each request went out, not from when it was asked for.
    ASSERT_TRUE(WriteWholeFile(Dir.File("test-ca.pem"), TTestCa::Tests().CertPem()));
    IniOptions.CAFile = Dir.File("test-ca.pem");
    Server.SetKeepAlive(true);
    Server.SetTunnelDelay(300ms);
    Server.RoutePrefix("api.example.org/", TTestResponse::Ok("page"));
    TEnginePoliteness politeness;
    politeness.MinIntervalMs = 500;
    politeness.Serial = true;
    TPolitePageFetch fetch("tunnelled", politeness);
    for (int page = 0; page < 3; ++page)
        EXPECT_EQ(fetch.Get("https://api.example.org/q?page=" + std::to_string(page)), "page");
    IniOptions.CAFile = "";
    // One tunnel: the later requests went out on the kept connection at once.
    EXPECT_EQ(Server.Tunnels().size(), 1u);
    std::vector<TTestRequest> requests = Server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (size_t k = 1; k < requests.size(); ++k)
        EXPECT_GE(Gap(requests[k - 1], requests[k]), milliseconds(500)) << k;
}

TEST_F(PoliteFetch, AFailingProxyIsNamedNotTheEngine) {
    ASSERT_TRUE(WriteWholeFile(Dir.File("test-ca.pem"), TTestCa::Tests().CertPem()));
    IniOptions.CAFile = Dir.File("test-ca.pem");
    const std::string proxy = "the proxy 127.0.0.1:" + std::to_string(Server.Port());
    Server.RoutePrefix("images.example.com/", TTestResponse::Error(407));
    struct TCase {
        std::string Url, User;
        int Refusal; // the proxy's answer to CONNECT; 0: it tunnels
        std::string Words;
    };
    const TCase cases[] = {
        {"http://images.example.com/p", "", 0, proxy + " asks for a login"},
        {"http://images.example.com/p", "me", 0, proxy + " refused the login"},
        {"https://api.example.org/p", "me", 407, proxy + " refused the login"},
        {"https://api.example.org/p", "", 403,
         proxy + " refused the tunnel to api.example.org (HTTP 403)"},
    };
    for (const TCase& c : cases) {
        IniOptions.User = c.User;
        Server.SetTunnelRefusal(c.Refusal);
        TPolitePageFetch fetch("proxied", {});
        EXPECT_EQ(fetch.Get(c.Url), "");
        EXPECT_EQ(fetch.LastError(), c.Words) << c.Url;
    }
    // A proxy that does not answer at all.
    IniOptions.User = "";
    IniOptions.Port = 9;
    TPolitePageFetch fetch("proxied", {});
    EXPECT_EQ(fetch.Get("https://api.example.org/p"), "");
    EXPECT_EQ(fetch.LastError(), "could not connect to the proxy 127.0.0.1:9");
    IniOptions.CAFile = "";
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

namespace {
// A definition of a further engine with the given politeness and picture hosts.
TEngineDefinitionPtr Engine(const std::string& name, TEnginePoliteness politeness,
                            std::vector<std::string> pictureHosts = {},
                            std::string userAgent = "") {
    auto engine = std::make_shared<TEngineDefinition>();
    engine->Name = name;
    engine->Caption = name;
    engine->Politeness = politeness;
    engine->PictureHosts = std::move(pictureHosts);
    if (!userAgent.empty())
        engine->Headers = {{"User-Agent", userAgent}};
    return engine;
}

TEnginePoliteness Limits(int transfers, int pictureIntervalMs = 0) {
    TEnginePoliteness politeness;
    politeness.MaxTransfersPerHost = transfers;
    politeness.PictureIntervalMs = pictureIntervalMs;
    return politeness;
}
} // namespace

TEST(PictureHostRules, TheStrictestLoadedDefinitionHoldsWhoeverFoundThePicture) {
    IniOptions.Contact = "me@example.org";
    TEngineCatalog catalog;
    TEngineDefinitionPtr finder = Engine("finder", Limits(4), {}, "Finder/1");
    TEngineDefinitionPtr speaker =
        Engine("speaker", Limits(2, 300), {"upload.example.org"}, "Speaker/1 (x; {contact})");
    TEngineDefinitionPtr gentle = Engine("gentle", Limits(1), {"upload.example.org"}, "Gentle/1");
    catalog.Engines = {finder, speaker};
    struct TCase {
        const TEngineDefinition* Finder;
        std::string Host;
        int Transfers, IntervalMs;
        std::string UserAgent; // empty: no headers of an engine
    };
    const TCase cases[] = {
        {finder.get(), "upload.example.org", 2, 300, "Speaker/1 (x; me@example.org)"},
        {finder.get(), "other.example.org", 4, 0, "Finder/1"},
        {speaker.get(), "other.example.org", 2, 300, "Speaker/1 (x; me@example.org)"},
        {nullptr, "upload.example.org", 2, 300, "Speaker/1 (x; me@example.org)"},
        {nullptr, "other.example.org", 0, 0, ""},
    };
    for (const TCase& c : cases) {
        TPictureHostRules rules = PictureHostRules(catalog, c.Finder, c.Host);
        EXPECT_EQ(rules.MaxTransfers, c.Transfers) << c.Host;
        EXPECT_EQ(rules.MinIntervalMs, c.IntervalMs) << c.Host;
        std::string agent = rules.Headers.empty() ? "" : rules.Headers.front().second;
        EXPECT_EQ(agent, c.UserAgent) << c.Host;
    }
    // A second engine speaking for the host makes it stricter still; the first one's
    // headers stay.
    catalog.Engines.push_back(gentle);
    EXPECT_EQ(PictureHostRules(catalog, finder.get(), "upload.example.org").MaxTransfers, 1);
    // Without a contact the placeholder goes with the words that lead to it.
    IniOptions.Contact = "";
    EXPECT_EQ(PictureHostRules(catalog, finder.get(), "upload.example.org").Headers.front().second,
              "Speaker/1 (x)");
}

TEST(HostTransferGate, DownloadWorkersKeepToTheStrictestLimitPerHost) {
    TTestDatabase db;
    TTestServer server;
    TRecordingSink sink;
    SetDownloadOptions(server, 2, 5);
    DownloadPool.SetPoolSize(4);
    IniOptions.Contact = "me@example.org";
    // Loaded beside the finders: an engine that speaks for pics.example.com and allows it
    // 2 transfers at once, with a User-Agent that carries the user's contact.
    std::filesystem::create_directories(UserEngineDir());
    ASSERT_TRUE(WriteWholeFile(UserEngineDir() + "host.json", R"json({"name": "host",
        "caption": "Host", "query": {"address": "https://api.example.com/?q={keyword}"},
        "page": {"size": 10}, "records": {"kind": "json", "list": "r", "fields": {"source": "u"}},
        "headers": {"User-Agent": "HostPolicy/1 ({contact})"},
        "pictureHosts": ["pics.example.com"], "politeness": {"maxTransfersPerHost": 2}})json"));
    ReloadEngines();
    const std::string picture = MakeJpeg(160, 120);
    // Counts the transfers each host serves at once; each takes a while.
    std::mutex mutex;
    std::map<std::string, int> now, most;
    server.RoutePrefixHandler("/", [&](const TTestRequest& request) {
        {
            std::lock_guard lock(mutex);
            most[request.Host] = std::max(most[request.Host], ++now[request.Host]);
        }
        std::this_thread::sleep_for(300ms);
        std::lock_guard lock(mutex);
        --now[request.Host];
        return TTestResponse::Ok(picture, "image/jpeg");
    });
    struct Case {
        std::string Host;
        TEngineDefinitionPtr Finder;
        int AtMost; // 0: the pool's four places are all used
    } cases[] = {
        // The finder's own limit, then the host's, which a finder without limits (or with
        // laxer ones) cannot lift.
        {"thumbs.example.com", Engine("strict", Limits(1)), 1},
        {"pics.example.com", Engine("lax", Limits(4), {}, "Lax/1"), 2},
        {"pics.example.com", nullptr, 2},
        {"thumbs.example.com", nullptr, 0},
    };
    int id = 500;
    for (const Case& c : cases) {
        most.clear();
        server.ClearRequests();
        TSearchInfoPtr search = StoreSearch(++id, DownloadSrc);
        for (int n = 0; n < 6; ++n) {
            std::string url =
                "http://" + c.Host + "/" + std::to_string(id) + "/" + std::to_string(n) + ".jpg";
            StartPictureDownload(StorePicture(id * 10 + n, id, "", url), search, nullptr, c.Finder);
        }
        ASSERT_TRUE(DownloadPool.WaitIdle(Patience));
        EXPECT_EQ(sink.Count(WM_SRCPICDOWNLOADED), 6 * (id - 500)) << c.Host;
        std::lock_guard lock(mutex);
        if (c.AtMost > 0)
            EXPECT_LE(most[c.Host], c.AtMost) << c.Host;
        else
            EXPECT_GT(most[c.Host], 2) << c.Host;
        // The host's own policy on User-Agents holds too; elsewhere the finder's headers
        // go with its pictures, and the option's without a finder.
        std::vector<TTestRequest> requests = server.Requests();
        ASSERT_EQ(requests.size(), 6u); // waiting for a place used up no attempt
        std::string agent = IniOptions.UserAgent.Get();
        if (c.Host == "pics.example.com")
            agent = "HostPolicy/1 (me@example.org)";
        else if (c.Finder && !c.Finder->Headers.empty())
            agent = c.Finder->Headers.front().second;
        for (const TTestRequest& request : requests)
            EXPECT_EQ(request.Header("User-Agent"), agent) << c.Host;
    }
    IniOptions.Contact = "";
    std::filesystem::remove(UserEngineDir() + "host.json");
    ReloadEngines();
}

TEST(HostPace, PictureRequestsToAHostKeepItsIntervalFromStartToStart) {
    TTestDatabase db;
    TTestServer server;
    TRecordingSink sink;
    SetDownloadOptions(server, 2, 5);
    DownloadPool.SetPoolSize(4);
    server.RoutePrefix("paced.example.com/", TTestResponse::Ok(MakeJpeg(40, 30), "image/jpeg"));
    TEngineDefinitionPtr finder = Engine("paced", Limits(0, 200));
    TSearchInfoPtr search = StoreSearch(600, DownloadSrc);
    for (int n = 0; n < 4; ++n)
        StartPictureDownload(StorePicture(6000 + n, 600, "",
                                          "http://paced.example.com/" + std::to_string(n) + ".jpg"),
                             search, nullptr, finder);
    ASSERT_TRUE(DownloadPool.WaitIdle(Patience));
    EXPECT_EQ(sink.Count(WM_SRCPICDOWNLOADED), 4);
    std::vector<TTestRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    std::sort(requests.begin(), requests.end(),
              [](const auto& a, const auto& b) { return a.Arrived < b.Arrived; });
    // The interval runs from one request's start to the next one's; a first request that
    // still makes its connection reaches the server a little after its start, so the gaps
    // seen there may come out shorter by that set-up (a machine under load showed 192 ms).
    // Without the interval they would be a few milliseconds.
    for (size_t k = 1; k < requests.size(); ++k)
        EXPECT_GE(Gap(requests[k - 1], requests[k]), milliseconds(170));
}
