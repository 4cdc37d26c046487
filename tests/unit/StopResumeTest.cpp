// Stopping, resuming and deleting a harvest against the loopback site, with the real crawl
// threads and download workers: a stop cuts the result page under way and drops nothing
// for good, a start first fetches what an earlier run found but never got, and a deleted
// search leaves no row and no file behind, whatever was still under way.
#include "DownloadKit.h"
#include "Eventually.h"
#include "HarvestSite.h"
#include "QuietTrace.h"
#include "RecordingSink.h"
#include "TestDatabase.h"
#include "TestServer.h"
#include "core/Globals.h"
#include "database/PictureStore.h"
#include "web/DownloadPool.h"
#include "web/HttpFetch.h"
#include "web/SearchControl.h"
#include "web/SearchLeases.h"
#include "web/SearchRemoval.h"
#include "web/SearchRequeue.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {
constexpr int SearchId = 41;
constexpr auto Patience = 30s; // only reached when something hangs

class StopResume : public ::testing::Test {
protected:
    void SetUp() override {
        SetGoogleHarvestOptions(Server, 1, 30);
        // One transfer at a time, sources sent slowly: found pictures wait in the queue.
        DownloadPool.SetPoolSize(1);
        // Identifiers fall as pictures are found, as they do over time.
        TBaseDownloadThread::SetPictureIdSourceForTests([this] { return NextId_--; });
        Search = StoreSearch(SearchId, DownloadThumbAndSrc);
        for (const char* name : {"a1.jpg", "a2.jpg", "a3.jpg", "a4.jpg"})
            Site.Add("google", 0, name, TPictureFate::Saved);
        for (const char* name : {"b1.jpg", "b2.jpg"})
            Site.Add("google", 1, name, TPictureFate::Saved);
        Site.HoldPage(1);
        Site.PaceSources(1024, 20);
        Site.Publish(*Search, nullptr);
    }

    void TearDown() override {
        Site.ReleaseHeldPages();
        EXPECT_TRUE(Eventually([] { return !AnySearchRunning(); }));
        EXPECT_TRUE(DownloadPool.WaitIdle(Patience));
        DownloadPool.SetPoolSize(10);
        TBaseDownloadThread::SetPictureIdSourceForTests({});
        SetPageFetchTimingForTests(PageTimeout * 1000, PageRetryInterval * 1000, PageRetryCount);
        RunningSearches.clear();
        IniOptions.Use = false;
    }

    // Starts the search and waits until its crawl asks for the held page 1.
    TCrawlThreadPtr StartUntilPageOneIsHeld() {
        std::vector<TCrawlThreadPtr> threads = StartSearch(*Search);
        EXPECT_EQ(threads.size(), 1u);
        EXPECT_TRUE(Eventually([this] { return Site.HeldCount() == 1; }));
        return threads.empty() ? nullptr : threads.front();
    }

    int Rows(const std::string& where = "") const {
        return int(Db.QueryInt(
            "select count(*) from Picture where SearchId = " + std::to_string(SearchId) + where));
    }

    // The site's names of the stored pictures that lack a file, as a start finds them.
    std::vector<std::string> LackingFiles() const {
        std::vector<std::string> names;
        for (const TPictureInfoPtr& picture : PicturesLackingFiles(*Search))
            names.push_back(Site.ByThumbUrl(picture->ThumbUrl)->Name);
        return names;
    }

    // Each picture's name once, in the order of its first request (thumbnail or source).
    std::vector<std::string> PicturesInRequestOrder() const {
        std::vector<std::string> names;
        for (const TTestRequest& request : Server.Requests())
            for (const TSitePicture& picture : Site.Pictures())
                if (("http://" + request.Host + request.Path == picture.ThumbUrl ||
                     "http://" + request.Host + request.Path == picture.SrcUrl) &&
                    std::find(names.begin(), names.end(), picture.Name) == names.end())
                    names.push_back(picture.Name);
        return names;
    }

    bool FolderExists() const {
        return std::filesystem::exists(GetStorageDir() + std::to_string(SearchId));
    }

    TTestDatabase Db;
    TTestServer Server;
    TRecordingSink Sink;
    THarvestSite Site{Server};
    TSearchInfoPtr Search;

private:
    std::atomic<int32_t> NextId_{100000};
};
} // namespace

TEST_F(StopResume, StopCutsThePageUnderWayAndAStartFetchesWhatWasLeft) {
    TCrawlThreadPtr crawl = StartUntilPageOneIsHeld();
    ASSERT_TRUE(crawl);
    ASSERT_EQ(Rows(), 4);
    StopSearch(SearchId);
    // The crawl ends although page 1 has not answered: its request was cut.
    ASSERT_TRUE(crawl->WaitForEnd(Patience));
    EXPECT_EQ(Site.HeldCount(), 1);
    ASSERT_TRUE(Eventually([] { return SearchRunState(SearchId) == TSearchRunState::Stopped; }));
    EXPECT_EQ(DownloadPool.Counts().Active, 0);
    EXPECT_EQ(Db.QueryInt("select GooglePageNum from Search"), 1);
    // Queued jobs were dropped with the stop; their pictures wait, oldest first.
    const std::vector<std::string> left = LackingFiles();
    ASSERT_GE(left.size(), 3u);
    EXPECT_TRUE(std::is_sorted(left.begin(), left.end())) << left.front();

    Site.ReleaseHeldPages();
    Server.ClearRequests();
    std::vector<TCrawlThreadPtr> threads = StartSearch(*Search);
    ASSERT_EQ(threads.size(), 1u);
    ASSERT_TRUE(threads[0]->WaitForEnd(Patience));
    ASSERT_TRUE(DownloadPool.WaitIdle(Patience));

    // Page 0 is not asked for again, the cut page 1 is; no picture is stored twice.
    EXPECT_EQ(Site.RequestedPages("google"), (std::vector<int>{1, 2}));
    EXPECT_EQ(Rows(), 6);
    EXPECT_EQ(Db.QueryInt("select count(distinct ThumbUrl) from Picture"), 6);
    // Every stored picture has both its files now; what was left came first, oldest first.
    EXPECT_EQ(Rows(" and ThumbDownloadDate > 0 and SrcPicDownloadDate > 0"), 6);
    for (const TPictureInfoPtr& picture : GetAllPictures())
        EXPECT_TRUE(std::filesystem::exists(picture->SrcPicPath())) << picture->ThumbUrl;
    std::vector<std::string> expected = left;
    expected.insert(expected.end(), {"b1.jpg", "b2.jpg"});
    EXPECT_EQ(PicturesInRequestOrder(), expected);
}

TEST_F(StopResume, DeleteRightAfterAStopLeavesNoRowAndNoFile) {
    ASSERT_TRUE(StartUntilPageOneIsHeld());
    ASSERT_TRUE(Eventually([] { return DownloadPool.Counts().Running == 1; }));
    StopSearch(SearchId);
    RequestSearchDeletion(SearchId);
    ASSERT_TRUE(Eventually([] {
        const bool searches = ServiceSearches();
        return !DeleteEndedSearches() && !searches;
    }));
    EXPECT_FALSE(IsSearchDeletionPending(SearchId));
    EXPECT_EQ(Db.QueryInt("select count(*) from Search"), 0);
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(FolderExists());

    // The held page answers now and slow sources go on being sent: nothing comes back.
    Site.ReleaseHeldPages();
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(AnySearchRunning());
    EXPECT_EQ(DownloadPool.Counts().Active, 0);
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(FolderExists());
}

// A crawl that ended by itself keeps the search's lease while its downloads go on: another
// program resuming the search then would fetch the same pictures again.
TEST_F(StopResume, TheLeaseStaysUntilTheSearchsDownloadsEnd) {
    Site.ReleaseHeldPages();
    std::vector<TCrawlThreadPtr> threads = StartSearch(*Search);
    ASSERT_EQ(threads.size(), 1u);
    ASSERT_TRUE(threads[0]->WaitForEnd(Patience));
    // One slow transfer at a time: the crawl's last pictures still wait for theirs.
    ASSERT_GT(DownloadPool.ActiveJobsOf(SearchId), 0);
    ServiceSearches();
    EXPECT_TRUE(SearchLeases.Holds(SearchId));
    ASSERT_TRUE(DownloadPool.WaitIdle(Patience));
    ServiceSearches();
    EXPECT_FALSE(SearchLeases.Holds(SearchId));
    EXPECT_EQ(Db.QueryInt("select count(*) from SearchLease"), 0);
}

// A search whose filter cannot be read does not start without it: it would store every
// picture the filter keeps out. Once the filter reads again, the search starts.
TEST_F(StopResume, AFilterThatCannotBeReadKeepsTheSearchFromStarting) {
    Site.ReleaseHeldPages();
    Db.Exec("alter table Filter rename to FilterAside");
    {
        TQuietTrace quiet;
        EXPECT_TRUE(StartSearch(*Search).empty());
    }
    EXPECT_FALSE(IsSearchRunning(SearchId));
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(Server.Requests().empty());
    Db.Exec("alter table FilterAside rename to Filter");
    std::vector<TCrawlThreadPtr> threads = StartSearch(*Search);
    ASSERT_EQ(threads.size(), 1u);
    ASSERT_TRUE(threads[0]->WaitForEnd(Patience));
}
