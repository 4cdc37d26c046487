// The crawl against the loopback test server: which engines a start runs, the passes over
// the queries, what reaches table Picture and the download workers, the page counters,
// stopping in the middle of a pass, resuming, identifier collisions and adapters that
// throw. The program reaches the server through its proxy options, so the engines' host
// names stay as they are. Every test runs over both kinds of catalog: a file and a database
// on the tests' own PostgreSQL server.
#include "CatalogBackends.h"
#include "EnginePages.h"
#include "QuietTrace.h"
#include "RecordingSink.h"
#include "TestDatabase.h"
#include "TestServer.h"
#include "core/AppMessage.h"
#include "core/Globals.h"
#include "database/FilterStore.h"
#include "database/NewPictureStore.h"
#include "database/PictureStore.h"
#include "database/SearchStore.h"
#include "engines/EngineCatalog.h"
#include "web/DownloadPicThread.h"
#include "web/EngineReports.h"
#include "web/HttpFetch.h"
#include "web/SearchControl.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sched.h>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace {
constexpr int SearchId = 101;
constexpr auto Patience = 30s; // only reached when something hangs

const std::vector<std::string> AllEngines = {"google", "picsearch", "yahoo", "ditto", "clipart"};

void SwitchEngines(const std::vector<std::string>& on) {
    auto is = [&](const std::string& engine) {
        return std::find(on.begin(), on.end(), engine) != on.end();
    };
    IniOptions.UseGoogle = is("google");
    IniOptions.UsePicSearch = is("picsearch");
    IniOptions.UseYahoo = is("yahoo");
    IniOptions.UseDitto = is("ditto");
    IniOptions.UseClipart = is("clipart");
}

// The names of the engines a start of the search runs.
std::vector<std::string> NamesToStart(const TSearchInfo& search, const TFilter* filter) {
    std::vector<std::string> names;
    for (const TEngineDefinitionPtr& engine : DefinitionsToStart(search, filter))
        names.push_back(engine->Name);
    return names;
}

// Receives the pictures handed to the download workers. It can hold the first hand-off
// until released, so that a test stops a search in the middle of a pass.
class THandOffRecorder {
public:
    THandOffRecorder() {
        SetPictureHandOffHook(
            [this](TPictureInfoPtr picture, TSearchInfoPtr, TFilterPtr) { Take(picture); });
    }
    ~THandOffRecorder() {
        Release();
        SetPictureHandOffHook({});
    }

    void HoldFirst() {
        std::lock_guard lock(Mutex_);
        Hold_ = true;
    }
    bool WaitUntilHeld(std::chrono::milliseconds timeout) {
        std::unique_lock lock(Mutex_);
        return Changed_.wait_for(lock, timeout, [this] { return Holding_; });
    }
    void Release() {
        std::lock_guard lock(Mutex_);
        Hold_ = false;
        Changed_.notify_all();
    }
    std::vector<TPictureInfoPtr> Pictures() const {
        std::lock_guard lock(Mutex_);
        return Pictures_;
    }
    // The scheduling policy of the thread of each hand-off.
    std::vector<int> Policies() const {
        std::lock_guard lock(Mutex_);
        return Policies_;
    }

private:
    void Take(const TPictureInfoPtr& picture) {
        std::unique_lock lock(Mutex_);
        Pictures_.push_back(picture);
        Policies_.push_back(sched_getscheduler(0));
        if (!Hold_)
            return;
        Holding_ = true;
        Changed_.notify_all();
        Changed_.wait(lock, [this] { return !Hold_; });
    }

    mutable std::mutex Mutex_;
    std::condition_variable Changed_;
    bool Hold_ = false;
    bool Holding_ = false;
    std::vector<TPictureInfoPtr> Pictures_;
    std::vector<int> Policies_;
};

class Crawl : public TCatalogBackendTest {
protected:
    void SetUp() override {
        TCatalogBackendTest::SetUp();
        if (IsSkipped())
            return;
        Db = std::make_unique<TTestDatabase>(GetParam());
        Server.UseAsProxy();
        IniOptions.UserAgent = "KestraTest/1.0";
        IniOptions.SpeedLimit = 0;
        IniOptions.Dir = "";
        SwitchEngines({});
        // A missing page costs two quick attempts instead of minutes.
        SetPageFetchTimingForTests(5000, 10, 2);
    }

    void TearDown() override {
        for (const TCrawlThreadPtr& thread : Started_)
            EXPECT_TRUE(thread->WaitForEnd(Patience));
        SetPageFetchTimingForTests(PageTimeout * 1000, PageRetryInterval * 1000, PageRetryCount);
        TBaseDownloadThread::SetPictureIdSourceForTests({});
        SwitchEngines({});
        RunningSearches.clear();
        IniOptions.Use = false;
    }

    // A filter row with the given columns; its FilterId.
    int AddFilter(const std::string& columns, const std::string& values) {
        Db->Exec("insert into Filter (FilterName, " + columns + ") values ('crawl test', " +
                 values + ")");
        return int(Db->QueryInt("select FilterId from Filter where FilterName = 'crawl test'"));
    }

    TSearchInfo AddSearch(int filterId) {
        TSearchInfo search;
        search.SearchId = SearchId;
        search.SearchKeyword = "red cat";
        search.SearchName = "cats";
        search.FilterId = filterId;
        search.PicNamePattern = PicNameUnique;
        EXPECT_EQ(InsertSearch(search), TInsertResult::Inserted);
        return search;
    }

    // The URL of a page of one of the engine's queries for the search, without "http://".
    std::string PageKey(const std::string& engine, const TSearchInfo& search, size_t query,
                        int pageNum) {
        TCrawlThreadPtr adapter =
            CreateCrawlThread(FindEngine(engine), std::make_shared<TSearchInfo>(search),
                              GetFilterById(search.FilterId).ValueOr(nullptr));
        std::string url = adapter->PageUrl(adapter->QueryUrls().at(query), pageNum);
        return url.substr(std::string("http://").size());
    }

    void Serve(const std::string& engine, const TSearchInfo& search, size_t query, int pageNum,
               const std::string& page) {
        Server.Route(PageKey(engine, search, query, pageNum), TTestResponse::Ok(page));
    }

    std::vector<TCrawlThreadPtr> Start(TSearchInfo& search) {
        std::vector<TCrawlThreadPtr> threads = StartSearch(search);
        Started_.insert(Started_.end(), threads.begin(), threads.end());
        return threads;
    }

    void StartAdapter(const TCrawlThreadPtr& thread) {
        Started_.push_back(thread);
        thread->Start();
    }

    // The threads of the search's list that a waiting start made.
    void AdoptStartedThreads() {
        for (const TCrawlThreadPtr& thread : RunningSearches[std::to_string(SearchId)]->Threads)
            Started_.push_back(thread);
    }

    void WaitForAll() {
        for (const TCrawlThreadPtr& thread : Started_)
            ASSERT_TRUE(thread->WaitForEnd(Patience));
    }

    int Counter(const std::string& column) {
        return int(Db->QueryInt("select " + column +
                                " from Search where SearchId = " + std::to_string(SearchId)));
    }

    int RowCount() {
        return int(Db->QueryInt("select count(*) from Picture where SearchId = " +
                                std::to_string(SearchId)));
    }

    // The thumbnail addresses of the search's pictures, sorted.
    std::vector<std::string> StoredThumbs() {
        std::vector<std::string> thumbs;
        for (const TPictureInfoPtr& picture : GetSearchPictures(SearchId))
            thumbs.push_back(picture->ThumbUrl);
        std::sort(thumbs.begin(), thumbs.end());
        return thumbs;
    }

    TPictureInfoPtr StoredByThumb(const std::string& thumb) {
        for (const TPictureInfoPtr& picture : GetSearchPictures(SearchId))
            if (picture->ThumbUrl == thumb)
                return picture;
        return nullptr;
    }

    // Host + path of every request the server received for the host, in arrival order.
    std::vector<std::string> RequestedKeys(const std::string& host) {
        std::vector<std::string> keys;
        for (const TTestRequest& request : Server.Requests())
            if (request.Host == host)
                keys.push_back(request.Host + request.Path);
        return keys;
    }

    // Every insert into table Picture (or those whose source address holds `only`) fails,
    // for another reason than a taken key, while on.
    void RefuseInserts(bool on, const std::string& only = "") {
        const bool server = GetParam() == TCatalogKind::PostgreSQL;
        // The server's texts compare without regard to case, which LIKE does not take.
        const std::string refused = "'" + only + "' = '' or new.SrcPicUrl" +
                                    (server ? " collate \"C\"" : "") + " like '%" + only + "%'";
        if (on && server) {
            Db->Exec("create or replace function RefuseInsert() returns trigger language "
                     "plpgsql as $$ begin if " +
                     refused + " then raise exception 'refused'; end if; return new; end $$");
            Db->Exec("create trigger Refuse before insert on Picture for each row execute "
                     "function RefuseInsert()");
        } else if (on) {
            Db->Exec("create trigger Refuse before insert on Picture when " + refused +
                     " begin select raise(abort, 'refused'); end");
        } else {
            Db->Exec(server ? "drop trigger Refuse on Picture" : "drop trigger Refuse");
        }
    }

    // The catalog of the kind the test runs on (a file or a server's database).
    std::unique_ptr<TTestDatabase> Db;
    TTestServer Server;
    TRecordingSink Sink;
    THandOffRecorder HandOffs;

private:
    std::vector<TCrawlThreadPtr> Started_;
};

std::string GoogleThumb(const std::string& name) {
    return std::string("http://") + EngineHost("google") + "/images?q=tbn:" + name;
}

// A Google cell of an accepted picture (640 x 480) on the host pics.example.<domain>.
std::string GoodGoogleCell(const std::string& name, const std::string& domain = "com") {
    return GoogleCell("http://pics.example." + domain + "/" + name + ".jpg",
                      "http://site.example.com/" + name + ".html", "480", "640", "50",
                      "/images?q=tbn:" + name);
}

const std::string NoResults = "<html><body>No more results.</body></html>";
} // namespace

TEST(CrawlEngines, WhichEnginesAStartRuns) {
    auto filter = [](auto change) {
        auto made = std::make_shared<TFilter>();
        made->IsGetJpg = made->IsGetPng = made->IsGetGif = true;
        change(*made);
        return made;
    };
    struct Case {
        const char* Name;
        std::vector<std::string> On;
        TFilterPtr Filter;
        int DownloadType;
        std::vector<std::string> Started;
    } cases[] = {
        {"no filter", AllEngines, nullptr, DownloadThumbAndSrc, AllEngines},
        {"source pictures only",
         AllEngines,
         nullptr,
         DownloadSrc,
         {"google", "picsearch", "yahoo", "clipart"}},
        {"a filter that limits nothing", AllEngines, filter([](TFilter&) {}), DownloadThumb,
         AllEngines},
        {"png only",
         AllEngines,
         filter([](TFilter& f) { f.IsGetJpg = f.IsGetGif = false; }),
         DownloadThumbAndSrc,
         {"google", "clipart"}},
        {"gif only",
         AllEngines,
         filter([](TFilter& f) { f.IsGetJpg = f.IsGetPng = false; }),
         DownloadThumbAndSrc,
         {"google", "picsearch", "clipart"}},
        {"domain suffixes",
         AllEngines,
         filter([](TFilter& f) { f.Postfixs = {"DE"}; }),
         DownloadThumbAndSrc,
         {"google", "yahoo", "ditto", "clipart"}},
        {"mono",
         AllEngines,
         filter([](TFilter& f) { f.MaxBPP = 1; }),
         DownloadThumbAndSrc,
         {"google", "yahoo", "ditto", "clipart"}},
        {"colour and source only",
         AllEngines,
         filter([](TFilter& f) { f.MinBPP = 8; }),
         DownloadSrc,
         {"google", "picsearch", "yahoo", "clipart"}},
        {"options switch engines",
         {"ditto", "yahoo"},
         nullptr,
         DownloadThumbAndSrc,
         {"yahoo", "ditto"}},
        {"every engine off", {}, nullptr, DownloadThumbAndSrc, {}},
    };
    for (const Case& c : cases) {
        SwitchEngines(c.On);
        TSearchInfo search;
        search.DownloadType = c.DownloadType;
        EXPECT_EQ(NamesToStart(search, c.Filter.get()), c.Started) << c.Name;
    }
    SwitchEngines({});
}

TEST_P(Crawl, StartWithEveryEngineOffStartsNothing) {
    TSearchInfo search = AddSearch(0);
    ASSERT_TRUE(SetSearchPageNum(7, SearchId, TSearchPageCounter::Google));
    EXPECT_TRUE(Start(search).empty());
    // The search's list exists but is empty; the folders are made all the same.
    ASSERT_EQ(RunningSearches.count(std::to_string(SearchId)), 1u);
    EXPECT_TRUE(RunningSearches[std::to_string(SearchId)]->Threads.empty());
    EXPECT_FALSE(IsSearchRunning(SearchId));
    EXPECT_FALSE(AnySearchRunning());
    EXPECT_TRUE(std::filesystem::is_directory(GetStorageDir() + "101/thumbnails"));
    // The record given took the counters stored in table Search.
    EXPECT_EQ(search.GooglePageNum, 7);
    EXPECT_FALSE(IsSearchRunning(0));
    EXPECT_FALSE(IsSearchRunning(-5));
}

TEST_P(Crawl, OneSearchAgainstAllFiveEngines) {
    SwitchEngines(AllEngines);
    TSearchInfo search = AddSearch(AddFilter("MinWidth", "100"));

    // Google: a bad escape drops its record only; a page whose records are all rejected
    // keeps the query; the fourth page has no results.
    Serve("google", search, 0, 0,
          GoodGoogleCell("g1") +
              GoogleCell("http://pics.example.com/g2.jpg", "r", "40", "50", "3", "/t?g2") +
              GoogleCell("http://pics.example.com/%zz.jpg", "r", "480", "640", "3", "/t?g3") +
              GoodGoogleCell("g4"));
    Serve("google", search, 0, 1,
          GoogleCell("http://pics.example.com/g5.jpg", "r", "10", "10", "1", "/t?g5"));
    Serve("google", search, 0, 2, GoodGoogleCell("g6"));
    Serve("google", search, 0, 3, NoResults);
    // PicSearch: the source comes from the information page; P2's cannot be fetched.
    const std::string psThumb = std::string("http://") + EngineHost("picsearch") + "/thumb.cgi?";
    Serve("picsearch", search, 0, 0,
          PicSearchCell(psThumb + "P1", "640", "480", "52") +
              PicSearchCell(psThumb + "P2", "320", "200", "20"));
    Serve("picsearch", search, 0, 1, NoResults);
    Server.Route(EngineHost("picsearch") + "/info.cgi?cid=P1",
                 TTestResponse::Ok(PicSearchInfo("http%3A%2F%2Fpics.example.com%2Fp1.gif",
                                                 "http%3A%2F%2Fsite.example.com%2Fp1.html")));
    // Yahoo: the second page cannot be fetched (404), which ends the crawl of this run; the
    // page is not counted as done.
    Serve("yahoo", search, 0, 0,
          YahooResult("pics.example.com/y1.jpg", "http://site.example.com/y1.html",
                      "http://ts.yimg.example/y1", "640 x 480 pixels - 54.3kB") +
              YahooResult("pics.example.com/y2.png", "http://site.example.com/y2.html",
                          "http://ts.yimg.example/y2", "1024 x 768 pixels - 120.5kB"));
    // Ditto: one row a page for two pages.
    const std::string dPrefix = ThumbPrefix("ditto");
    Serve("ditto", search, 0, 0, DittoRow("http://site.example.com/d1", dPrefix + "d1.jpg", "52"));
    Serve("ditto", search, 0, 1, DittoRow("http://site.example.com/d2", dPrefix + "d2.jpg", "7"));
    Serve("ditto", search, 0, 2, NoResults);
    // Clipart: the thumbnail above the result table is never read.
    const std::string cPrefix = ThumbPrefix("clipart");
    Serve("clipart", search, 0, 0,
          "<img src=\"" + cPrefix + "ads/top.gif\">" + ClipartTableStart() +
              ClipartCell(cPrefix + "c1.gif") + ClipartCell(cPrefix + "c2.gif") + "</TABLE>");
    Serve("clipart", search, 0, 1, NoResults);

    ASSERT_EQ(Start(search).size(), 5u);
    ASSERT_TRUE(Sink.WaitFor(WM_SEARCHFINISHED, 5, Patience));
    WaitForAll();

    int finished = 0;
    for (const TPostedMessage& message : Sink.Messages())
        if (message.Message == WM_SEARCHFINISHED) {
            ++finished;
            EXPECT_EQ(message.WParam, -1);
            EXPECT_EQ(message.LParam, SearchId);
        }
    EXPECT_EQ(finished, 5);

    std::vector<std::string> expected = {GoogleThumb("g1"),
                                         GoogleThumb("g4"),
                                         GoogleThumb("g6"),
                                         psThumb + "P1",
                                         psThumb + "P2",
                                         "http://ts.yimg.example/y1",
                                         "http://ts.yimg.example/y2",
                                         dPrefix + "d1.jpg",
                                         dPrefix + "d2.jpg",
                                         cPrefix + "c1.gif",
                                         cPrefix + "c2.gif"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(StoredThumbs(), expected);

    TPictureInfoPtr g1 = StoredByThumb(GoogleThumb("g1"));
    ASSERT_TRUE(g1);
    EXPECT_EQ(g1->SrcPicUrl, "http://pics.example.com/g1.jpg");
    EXPECT_EQ(g1->SrcPicReferUrl, "http://site.example.com/g1.html");
    EXPECT_EQ(g1->SrcPicWidth, 640);
    EXPECT_EQ(g1->SrcPicHeight, 480);
    EXPECT_EQ(g1->ThumbType.Get(), "JPG");
    TPictureInfoPtr p1 = StoredByThumb(psThumb + "P1");
    ASSERT_TRUE(p1);
    EXPECT_EQ(p1->SrcPicUrl, "http://pics.example.com/p1.gif");
    EXPECT_EQ(p1->SrcPicReferUrl, "http://site.example.com/p1.html");
    // The source type was settled by the first acceptance, before the source was known.
    EXPECT_EQ(p1->SrcPicType.Get(), "JPG");
    EXPECT_EQ(StoredByThumb(psThumb + "P2")->SrcPicUrl, "");
    TPictureInfoPtr y2 = StoredByThumb("http://ts.yimg.example/y2");
    ASSERT_TRUE(y2);
    EXPECT_EQ(y2->SrcPicUrl, "http://pics.example.com/y2.png");
    EXPECT_EQ(y2->SrcPicSize, 120);
    EXPECT_EQ(StoredByThumb(dPrefix + "d1.jpg")->SrcPicReferUrl, "http://site.example.com/d1");

    // Each counter is the page after the last one fetched.
    EXPECT_EQ(Counter("GooglePageNum"), 4);
    EXPECT_EQ(Counter("PicSearchPageNum"), 2);
    EXPECT_EQ(Counter("YahooPageNum"), 1);
    EXPECT_EQ(Counter("DittoPageNum"), 3);
    EXPECT_EQ(Counter("ClipartPageNum"), 2);

    // Every stored picture went to the download workers, from crawl threads at normal
    // priority: the workers wait for the crawl, never the other way round.
    std::vector<TPictureInfoPtr> handed = HandOffs.Pictures();
    ASSERT_EQ(handed.size(), expected.size());
    for (const TPictureInfoPtr& picture : handed) {
        EXPECT_EQ(picture->SearchId, SearchId);
        EXPECT_TRUE(GetPictureById(picture->PictureId).ValueOr(nullptr)) << picture->ThumbUrl;
    }
    for (int policy : HandOffs.Policies())
        EXPECT_EQ(policy, SCHED_OTHER);

    EXPECT_FALSE(IsSearchRunning(SearchId));
    EXPECT_FALSE(AnySearchRunning());
}

TEST_P(Crawl, QueriesRunFromLastToFirstUntilEachRunsOut) {
    SwitchEngines({"google"});
    // Two queries: 0 asks for .COM sites, 1 for .DE sites.
    TSearchInfo search = AddSearch(AddFilter("Postfixs", "'COM;DE;'"));
    Serve("google", search, 0, 0, GoodGoogleCell("c1"));
    Serve("google", search, 0, 1, GoodGoogleCell("c2"));
    Serve("google", search, 0, 2, NoResults);
    Serve("google", search, 1, 0, GoodGoogleCell("d1", "de"));
    Serve("google", search, 1, 1, NoResults);

    Start(search);
    WaitForAll();

    auto key = [&](size_t query, int page) { return PageKey("google", search, query, page); };
    EXPECT_EQ(RequestedKeys(EngineHost("google")),
              (std::vector<std::string>{key(1, 0), key(0, 0), key(1, 1), key(0, 1), key(0, 2)}));
    EXPECT_EQ(StoredThumbs(),
              (std::vector<std::string>{GoogleThumb("c1"), GoogleThumb("c2"), GoogleThumb("d1")}));
    EXPECT_EQ(Counter("GooglePageNum"), 3);
    EXPECT_EQ(Sink.Count(WM_SEARCHFINISHED), 1);
}

TEST_P(Crawl, StopInTheMiddleOfAPassThenResume) {
    SwitchEngines({"google"});
    TSearchInfo search = AddSearch(AddFilter("Postfixs", "'COM;DE;'"));
    Serve("google", search, 1, 0, GoodGoogleCell("d1", "de") + GoodGoogleCell("d2", "de"));
    Serve("google", search, 0, 0, GoodGoogleCell("c1") + GoodGoogleCell("c2"));
    Serve("google", search, 1, 1, GoodGoogleCell("d3", "de"));
    Serve("google", search, 0, 1, GoodGoogleCell("c3"));
    Serve("google", search, 1, 2, NoResults);
    Serve("google", search, 0, 2, NoResults);

    // Stop while the first picture is being handed over.
    HandOffs.HoldFirst();
    Start(search);
    ASSERT_TRUE(HandOffs.WaitUntilHeld(Patience));
    StopSearch(SearchId);
    // The stopped thread has not ended: the search still counts as running, and a start
    // waits for the thread instead of crawling beside it.
    EXPECT_TRUE(IsSearchRunning(SearchId));
    EXPECT_EQ(SearchRunState(SearchId), TSearchRunState::Stopping);
    EXPECT_TRUE(Start(search).empty());
    EXPECT_EQ(SearchRunState(SearchId), TSearchRunState::Waiting);
    EXPECT_TRUE(ServiceSearches());
    EXPECT_EQ(RunningSearches[std::to_string(SearchId)]->Threads.size(), 1u);
    HandOffs.Release();
    WaitForAll();

    // The page's rows were stored together before its first hand-off; the cut pass stored
    // nothing after the stop and is not counted.
    EXPECT_EQ(StoredThumbs(), (std::vector<std::string>{GoogleThumb("d1"), GoogleThumb("d2")}));
    EXPECT_EQ(Counter("GooglePageNum"), 0);
    EXPECT_EQ(Sink.Count(WM_SEARCHFINISHED), 1);

    // The waiting start is made once the stopped run has ended.
    Server.ClearRequests();
    EXPECT_FALSE(ServiceSearches());
    EXPECT_EQ(SearchRunState(SearchId), TSearchRunState::Running);
    AdoptStartedThreads();
    WaitForAll();
    auto key = [&](size_t query, int page) { return PageKey("google", search, query, page); };
    // The cut page is asked for again; d1, found by it once more, is not stored twice.
    EXPECT_EQ(RequestedKeys(EngineHost("google")),
              (std::vector<std::string>{key(1, 0), key(0, 0), key(1, 1), key(0, 1), key(1, 2),
                                        key(0, 2)}));
    EXPECT_EQ(RowCount(), 6);
    EXPECT_EQ(Db->QueryInt("select count(distinct ThumbUrl) from Picture"), 6);
    EXPECT_EQ(Counter("GooglePageNum"), 3);
    EXPECT_EQ(Sink.Count(WM_SEARCHFINISHED), 2);
    // d1 and d2, stored with their page before the stop, never got their files: the start
    // handed them over again before the crawl went on.
    std::vector<TPictureInfoPtr> handed = HandOffs.Pictures();
    ASSERT_EQ(handed.size(), 7u);
    EXPECT_EQ((std::set<std::string>{handed[1]->ThumbUrl, handed[2]->ThumbUrl}),
              (std::set<std::string>{GoogleThumb("d1"), GoogleThumb("d2")}));
    EXPECT_EQ(search.GooglePageNum, 0); // the record given to the waiting start is a copy
}

TEST_P(Crawl, APageThatFailedEveryAttemptIsAskedForAgainAtTheNextStart) {
    SwitchEngines({"google"});
    TSearchInfo search = AddSearch(0);
    const std::string page1 = PageKey("google", search, 0, 1);
    Serve("google", search, 0, 0, GoodGoogleCell("g1"));
    Server.Route(page1, TTestResponse::Error(500));
    Serve("google", search, 0, 2, NoResults);
    Start(search);
    WaitForAll();
    EXPECT_EQ(StoredThumbs(), std::vector<std::string>{GoogleThumb("g1")});
    EXPECT_EQ(Counter("GooglePageNum"), 1);

    // The page is back: the next start asks for it first.
    Serve("google", search, 0, 1, GoodGoogleCell("g2"));
    Server.ClearRequests();
    Start(search);
    WaitForAll();
    EXPECT_EQ(RequestedKeys(EngineHost("google")),
              (std::vector<std::string>{page1, PageKey("google", search, 0, 2)}));
    EXPECT_EQ(StoredThumbs(), (std::vector<std::string>{GoogleThumb("g1"), GoogleThumb("g2")}));
    EXPECT_EQ(Counter("GooglePageNum"), 3);
}

namespace {
enum class TThrowAt { Nowhere, QueryUrls, PageUrl, PreparePage, ParseNext, ExtraStep };

// An adapter of the tests' own: each page lists thumbnails as <t>address</t>; it throws
// from the chosen operation. It keeps its counter in the one column no engine uses.
class TTestAdapter : public TBaseDownloadThread {
public:
    TTestAdapter(TSearchInfoPtr search, TThrowAt at)
        : TBaseDownloadThread(search, nullptr), At_(at) {}

    bool ExtraStep(TPictureInfo&) override {
        Throw(TThrowAt::ExtraStep);
        return false;
    }
    void PreparePage(TPageText&) override { Throw(TThrowAt::PreparePage); }
    int PageSize() const override { return 2; }
    std::vector<std::string> QueryUrls() const override {
        Throw(TThrowAt::QueryUrls);
        return {"http://test.example/page?"};
    }
    std::string PageUrl(const std::string& queryUrl, int pageNum) const override {
        Throw(TThrowAt::PageUrl);
        return queryUrl + "n=" + std::to_string(pageNum);
    }
    std::string PageNumKey() const override { return "CorbisPageNum"; }
    TPictureInfoPtr ParseNext(TPageText& page) const override {
        Throw(TThrowAt::ParseNext);
        auto record = std::make_shared<TPictureInfo>();
        ExtractBetween(page, "<t>", "</t>", record->ThumbUrl);
        return record;
    }

private:
    void Throw(TThrowAt at) const {
        if (at == At_)
            throw std::runtime_error("the adapter failed");
    }
    TThrowAt At_;
};

std::string TestPage(std::initializer_list<const char*> names) {
    std::string page = "<html>";
    for (const char* name : names)
        page += std::string("<t>http://pics.example.com/") + name + ".jpg</t>";
    return page + "</html>";
}
} // namespace

TEST_P(Crawl, ThreadEndsNormallyWhateverItsAdapterThrows) {
    TSearchInfo search = AddSearch(0);
    auto shared = std::make_shared<TSearchInfo>(search);
    Server.Route("test.example/page?n=0", TTestResponse::Ok(TestPage({"t1", "t2"})));
    Server.Route("test.example/page?n=1", TTestResponse::Ok(TestPage({"t3"})));
    Server.Route("test.example/page?n=2", TTestResponse::Ok(NoResults));
    struct Case {
        TThrowAt At;
        int Counter; // the page counter stored at the end
        int Rows;
    } cases[] = {
        {TThrowAt::Nowhere, 3, 3},
        {TThrowAt::QueryUrls, 0, 0},
        {TThrowAt::PageUrl, 1, 0},
        {TThrowAt::PreparePage, 1, 0},
        {TThrowAt::ParseNext, 1, 0},
        // Records were found, so the queries went on; every record was dropped.
        {TThrowAt::ExtraStep, 3, 0},
    };
    int finished = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.At));
        ASSERT_TRUE(SetSearchPageNum(0, SearchId, TSearchPageCounter::Corbis));
        Db->Exec("delete from Picture");
        auto adapter = std::make_shared<TTestAdapter>(shared, c.At);
        StartAdapter(adapter);
        ASSERT_TRUE(adapter->WaitForEnd(Patience));
        EXPECT_TRUE(adapter->IsFinished());
        EXPECT_EQ(Sink.Count(WM_SEARCHFINISHED), ++finished);
        EXPECT_EQ(Counter("CorbisPageNum"), c.Counter);
        EXPECT_EQ(RowCount(), c.Rows);
    }
}

TEST_P(Crawl, TakenPictureIdIsDrawnAgain) {
    TSearchInfo search = AddSearch(0);
    auto shared = std::make_shared<TSearchInfo>(search);
    Server.Route("test.example/page?n=0", TTestResponse::Ok(TestPage({"one"})));
    Server.Route("test.example/page?n=1", TTestResponse::Ok(NoResults));
    const int takenId = 5;
    constexpr int32_t BelowWindow = 0;
    struct Case {
        const char* Name;
        std::vector<int32_t> Ids; // drawn in turn, the last one for ever
        bool RefuseInserts;       // every insert fails for another reason than the key
        bool Stored;
        int32_t StoredId; // or BelowWindow: right below the window of the moment
        int Draws;
    } cases[] = {
        {"taken twice, then free", {takenId, takenId, 6}, false, true, 6, 3},
        {"always taken", {takenId}, false, true, BelowWindow, PictureIdDraws},
        {"another failure is not retried", {7}, true, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Db->Exec("delete from Picture");
        Db->Exec("insert into Picture (PictureId, SearchId) values (5, 999)");
        if (c.RefuseInserts)
            RefuseInserts(true);
        std::atomic<int> draws{0};
        TBaseDownloadThread::SetPictureIdSourceForTests([&] {
            size_t at = std::min<size_t>(draws++, c.Ids.size() - 1);
            return c.Ids[at];
        });
        size_t handedBefore = HandOffs.Pictures().size();
        const int32_t baseBefore = PictureIdAt(Now(), 0);

        auto adapter = std::make_shared<TTestAdapter>(shared, TThrowAt::Nowhere);
        StartAdapter(adapter);
        ASSERT_TRUE(adapter->WaitForEnd(Patience));

        EXPECT_EQ(draws, c.Draws);
        EXPECT_EQ(RowCount(), c.Stored ? 1 : 0);
        EXPECT_EQ(HandOffs.Pictures().size() - handedBefore, c.Stored ? 1u : 0u);
        const int32_t stored =
            int32_t(Db->QueryInt("select PictureId from Picture where SearchId = 101"));
        if (c.Stored && c.StoredId != BelowWindow) {
            EXPECT_EQ(stored, c.StoredId);
        }
        if (c.Stored && c.StoredId == BelowWindow) {
            EXPECT_LT(stored, baseBefore);
            EXPECT_GT(stored, PictureIdAt(Now(), 0) - 1000);
        }
        if (c.RefuseInserts)
            RefuseInserts(false);
    }
}

namespace {
// The tests' adapter for an engine that asks for a long pause between its pages.
class TPacedAdapter : public TTestAdapter {
public:
    // Each kind of catalog gets an engine of its own: the pace is the process's, and the
    // run on the other kind took the engine's turn a moment ago.
    TPacedAdapter(TSearchInfoPtr search, TThrowAt throwAt, std::string name)
        : TTestAdapter(std::move(search), throwAt), Name_(std::move(name)) {}
    std::string EngineName() const override { return Name_; }
    TEnginePoliteness Politeness() const override { return {60000, 0, 0}; }

private:
    std::string Name_;
};
} // namespace

TEST_P(Crawl, StopWhileAPacedEngineWaitsForItsTurnKeepsThePageForLater) {
    TSearchInfo search = AddSearch(0);
    ASSERT_TRUE(SetSearchPageNum(0, SearchId, TSearchPageCounter::Corbis));
    Server.Route("test.example/page?n=0", TTestResponse::Ok(TestPage({"t1"})));
    Server.Route("test.example/page?n=1", TTestResponse::Ok(TestPage({"t2"})));
    auto adapter =
        std::make_shared<TPacedAdapter>(std::make_shared<TSearchInfo>(search), TThrowAt::Nowhere,
                                        "paced test engine " + testing::PrintToString(GetParam()));
    StartAdapter(adapter);
    // The first page goes at once; the second waits a minute for its turn.
    auto deadline = std::chrono::steady_clock::now() + Patience;
    while (Counter("CorbisPageNum") < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    adapter->Terminate();
    ASSERT_TRUE(adapter->WaitForEnd(Patience));
    EXPECT_EQ(Server.RequestCount(), 1u);
    EXPECT_EQ(RowCount(), 1);
    // The page it never fetched is the next one to fetch, not one it skips.
    EXPECT_EQ(Counter("CorbisPageNum"), 1);
    EXPECT_EQ(Sink.Count(WM_SEARCHFINISHED), 1);
}

namespace {
// A Google cell whose source address is written as given (host case and all).
std::string GoogleCellOf(const std::string& name, const std::string& src) {
    return GoogleCell(src, "http://site.example.com/" + name + ".html", "480", "640", "50",
                      "/images?q=tbn:" + name);
}
} // namespace

TEST_P(Crawl, QueriesThatFindTheSamePicturesStoreEachOnce) {
    SwitchEngines({"google"});
    // Three queries (.COM, .DE and .ORG sites) that find the same two pictures a page, the
    // .DE query writing their host in capitals.
    TSearchInfo search = AddSearch(AddFilter("Postfixs", "'COM;DE;ORG;'"));
    for (size_t query = 0; query < 3; ++query) {
        const std::string host =
            query == 1 ? "http://PICS.EXAMPLE.COM/" : "http://pics.example.com/";
        for (int page = 0; page < 2; ++page) {
            const std::string a = "p" + std::to_string(page) + "a",
                              b = "p" + std::to_string(page) + "b";
            Serve("google", search, query, page,
                  GoogleCellOf(a, host + a + ".jpg") + GoogleCellOf(b, host + b + ".jpg"));
        }
        Serve("google", search, query, 2, NoResults);
    }
    // Off: each picture once. On ("Keep every result"): the first pass still passes over what
    // the search holds under the same two addresses, the later pages store every result.
    for (bool keepEvery : {false, true}) {
        SCOPED_TRACE(keepEvery ? "keep every result" : "each picture once");
        IniOptions.KeepEveryResult = keepEvery;
        Db->Exec(
            "delete from Picture; delete from HeldAddress; update Search set GooglePageNum = 0");
        Start(search);
        WaitForAll();
        EXPECT_EQ(RowCount(), keepEvery ? 8 : 4);
        EXPECT_EQ(Db->QueryInt("select count(*) from HeldAddress"), 4);
        const std::string report = EngineReportText(SearchId);
        EXPECT_EQ(report.find("8 already held") != std::string::npos, !keepEvery) << report;
        StartEngineReports(SearchId);
    }
    IniOptions.KeepEveryResult = false;
}

TEST_P(Crawl, AnAddressTheProgramDeletedStaysHeldAndOneTheUserDeletedDoesNot) {
    SwitchEngines({"google"});
    TSearchInfo search = AddSearch(0);
    Serve("google", search, 0, 0, GoodGoogleCell("g1") + GoodGoogleCell("g2"));
    Serve("google", search, 0, 1, NoResults);
    Start(search);
    WaitForAll();
    ASSERT_EQ(RowCount(), 2);
    // The early check deletes g1's row the moment its header arrives; the user deletes g2.
    DeletePicture(StoredByThumb(GoogleThumb("g1"))->PictureId);
    DeletePictureByUser(*StoredByThumb(GoogleThumb("g2")));
    Db->Exec("update Search set GooglePageNum = 0");
    Start(search);
    WaitForAll();
    EXPECT_EQ(StoredThumbs(), std::vector<std::string>{GoogleThumb("g2")});
}

// A record the catalog refuses stays out alone: the rest of its page is stored and the
// crawl goes on (on a server a refused statement ends the page's transaction).
TEST_P(Crawl, ARecordTheCatalogRefusesLeavesTheRestOfItsPage) {
    SwitchEngines({"google"});
    TSearchInfo search = AddSearch(0);
    Serve("google", search, 0, 0,
          GoodGoogleCell("g1") + GoodGoogleCell("refused") + GoodGoogleCell("g2"));
    Serve("google", search, 0, 1, GoodGoogleCell("g3"));
    Serve("google", search, 0, 2, NoResults);
    RefuseInserts(true, "refused");
    {
        TQuietTrace quiet;
        Start(search);
        WaitForAll();
    }
    EXPECT_EQ(StoredThumbs(),
              (std::vector<std::string>{GoogleThumb("g1"), GoogleThumb("g2"), GoogleThumb("g3")}));
    EXPECT_GE(Db->QueryInt("select GooglePageNum from Search"), 2);
}

KESTRA_CATALOG_BACKENDS(Crawl);
