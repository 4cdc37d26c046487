// A harvest into a catalog on the tests' own PostgreSQL server while that server goes away,
// with the real crawl thread, download workers and group committer against the loopback
// site: a server back within the bound costs nothing (every picture stored once, every file
// recorded, the status message came and went); a server that stays away stops the harvest
// soon after the bound, and every picture reported as stored is in the catalog once the
// server is back, with no file left unrecorded and nothing written to a local Kestra.mdb.
#include "DownloadKit.h"
#include "Eventually.h"
#include "HarvestSite.h"
#include "RecordingSink.h"
#include "TestDatabase.h"
#include "TestPostgres.h"
#include "TestServer.h"
#include "core/Globals.h"
#include "database/CatalogOutage.h"
#include "web/DownloadPool.h"
#include "web/HttpFetch.h"
#include "web/SearchControl.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {
constexpr int SearchId = 52;
constexpr int PageSize = 5;
constexpr auto Patience = 60s; // only reached when something hangs

class ServerLoss : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TTestPostgres::Available())
            GTEST_SKIP() << TTestPostgres::MissingReason();
        Db = std::make_unique<TTestDatabase>(TCatalogKind::PostgreSQL);
        SetGoogleHarvestOptions(Server, 1, 30);
        DownloadPool.SetPoolSize(2);
        Search = StoreSearch(SearchId, DownloadThumbAndSrc);
        for (int page = 0; page < 3; ++page)
            for (int i = 0; i < PageSize; ++i)
                Site.Add("google", page,
                         "p" + std::to_string(page) + "_" + std::to_string(i) + ".jpg",
                         TPictureFate::Saved);
        // Page 1 waits, so the server goes away while page 0's files are still arriving
        // and page 1's records are still to be stored.
        Site.HoldPage(1);
        Site.PaceSources(2048, 30);
        Site.Publish(*Search, nullptr);
    }

    void TearDown() override {
        if (!Db)
            return;
        TTestPostgres::Server().StartServer();
        Site.ReleaseHeldPages();
        EXPECT_TRUE(Eventually([] { return !AnySearchRunning(); }));
        EXPECT_TRUE(DownloadPool.WaitIdle(Patience));
        DownloadPool.SetPoolSize(10);
        SetPageFetchTimingForTests(PageTimeout * 1000, PageRetryInterval * 1000, PageRetryCount);
        SetCatalogRetryBoundForTests({});
        RunningSearches.clear();
        IniOptions.Use = false;
        Db.reset();
    }

    // Starts the harvest and stops the server once page 0 is stored, some of its files are
    // recorded and the crawl waits for page 1.
    TCrawlThreadPtr StartThenStopServer() {
        std::vector<TCrawlThreadPtr> threads = StartSearch(*Search);
        EXPECT_EQ(threads.size(), 1u);
        EXPECT_TRUE(Eventually([this] { return Site.HeldCount() == 1; }));
        EXPECT_TRUE(Eventually([this] { return Sink.Count(WM_SRCPICDOWNLOADED) >= 1; }));
        TTestPostgres::Server().StopServer();
        Site.ReleaseHeldPages();
        return threads.empty() ? nullptr : threads.front();
    }

    int Rows(const std::string& where = "") const {
        return int(Db->QueryInt(
            "select count(*) from Picture where SearchId = " + std::to_string(SearchId) + where));
    }

    // The files in the search's folder.
    int StoredFiles() const {
        int files = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(
                 GetStorageDir() + std::to_string(SearchId), error))
            files += entry.is_regular_file() ? 1 : 0;
        return files;
    }

    // Messages of the catalog server's state, in order.
    std::vector<int> ServerStates() const {
        std::vector<int> states;
        for (const TPostedMessage& message : Sink.Messages())
            if (message.Message == WM_CATALOGSERVER)
                states.push_back(int(message.WParam));
        return states;
    }

    std::unique_ptr<TTestDatabase> Db;
    TTestServer Server;
    TRecordingSink Sink;
    THarvestSite Site{Server};
    TSearchInfoPtr Search;
};
} // namespace

TEST_F(ServerLoss, AServerBackWithinTheBoundCostsNothing) {
    SetCatalogRetryBoundForTests(30s);
    TCrawlThreadPtr crawl = StartThenStopServer();
    ASSERT_TRUE(crawl);
    ASSERT_TRUE(Eventually([this] { return !ServerStates().empty(); }));
    std::this_thread::sleep_for(1s); // the workers and the crawl wait meanwhile
    EXPECT_FALSE(crawl->IsFinished());
    TTestPostgres::Server().StartServer();

    ASSERT_TRUE(crawl->WaitForEnd(Patience));
    ASSERT_TRUE(DownloadPool.WaitIdle(Patience));
    const int pictures = int(Site.Pictures().size());
    EXPECT_EQ(Rows(), pictures);
    EXPECT_EQ(Db->QueryInt("select count(distinct ThumbUrl) from Picture"), pictures);
    EXPECT_EQ(Rows(" and ThumbDownloadDate > 0 and SrcPicDownloadDate > 0"), pictures);
    EXPECT_EQ(StoredFiles(), 2 * pictures);
    EXPECT_EQ(Sink.Count(WM_SRCPICDOWNLOADED), pictures);
    EXPECT_EQ(Sink.Count(WM_SRCPICFAILED) + Sink.Count(WM_THUMBFAILED), 0);
    // Every pass was counted, the empty one after the last page too.
    EXPECT_EQ(Db->QueryInt("select GooglePageNum from Search"), 4);
    // Said while it was away, taken back once it answered, and never given up.
    const std::vector<int> states = ServerStates();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), CatalogServerAway);
    EXPECT_EQ(states.back(), CatalogServerAnswers);
    EXPECT_EQ(std::count(states.begin(), states.end(), CatalogServerLost), 0);
}

TEST_F(ServerLoss, AServerThatStaysAwayStopsTheHarvestAndLosesNothingReported) {
    constexpr auto Bound = 2s;
    SetCatalogRetryBoundForTests(Bound);
    const auto stopped = std::chrono::steady_clock::now();
    TCrawlThreadPtr crawl = StartThenStopServer();
    ASSERT_TRUE(crawl);
    // The window stops the searches when it hears that the writers gave up.
    ASSERT_TRUE(Sink.WaitFor(WM_CATALOGSERVER, 2, Patience));
    ASSERT_TRUE(Eventually([this] {
        const std::vector<int> states = ServerStates();
        return std::count(states.begin(), states.end(), CatalogServerLost) == 1;
    }));
    StopSearch(SearchId);
    ASSERT_TRUE(crawl->WaitForEnd(Patience));
    ASSERT_TRUE(DownloadPool.WaitIdle(Patience));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, Bound + 8s);
    EXPECT_FALSE(std::filesystem::exists(Db->FilePath()));
    EXPECT_FALSE(std::filesystem::exists(CurrentDataLocation().DataDir() + DatabaseFileName));

    TTestPostgres::Server().StartServer();
    // Every file reported as stored is recorded, every recorded one is there, and no
    // picture is stored twice; the cut page is not counted.
    for (const TPostedMessage& message : Sink.Messages()) {
        const char* date = message.Message == WM_THUMBDOWNLOADED    ? "ThumbDownloadDate"
                           : message.Message == WM_SRCPICDOWNLOADED ? "SrcPicDownloadDate"
                                                                    : nullptr;
        if (!date)
            continue;
        EXPECT_EQ(Rows(std::string(" and ") + date +
                       " > 0 and PictureId = " + std::to_string(message.WParam)),
                  1)
            << date << " " << message.WParam;
    }
    EXPECT_EQ(StoredFiles(),
              Rows(" and ThumbDownloadDate > 0") + Rows(" and SrcPicDownloadDate > 0"));
    EXPECT_EQ(Db->QueryInt("select count(distinct ThumbUrl) from Picture"), Rows());
    EXPECT_LE(Rows(), 2 * PageSize);
    EXPECT_LE(Db->QueryInt("select GooglePageNum from Search"), 1);
}
