// Real processes harvesting from the loopback site into one catalog on the tests' PostgreSQL
// server (programs/SharedHarvestWorker.cpp: the program's own crawl threads and download
// workers). Two searches harvested at once by two processes: every result stored once with
// both its files, no identifier shared, each file fetched once. A process killed with
// SIGKILL in the middle of a harvest holds its search until the lease expires (a third
// process is refused meanwhile); then another process resumes it from its page counter, and
// the catalog ends whole: nothing lost, nothing stored or fetched twice.
#include "HarvestSite.h"
#include "TempDir.h"
#include "TestDatabase.h"
#include "TestPostgres.h"
#include "TestServer.h"
#include "core/Globals.h"
#include "core/MachineName.h"
#include "database/SearchStore.h"

#include <QProcess>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {
constexpr int Pages = 3;
constexpr int PerPage = 4;
constexpr int Patience = 60000; // ms; only reached when something hangs

class SharedHarvest : public testing::Test {
protected:
    void SetUp() override {
        if (!TTestPostgres::Available())
            GTEST_SKIP() << TTestPostgres::MissingReason();
        Db_ = std::make_unique<TTestDatabase>(TCatalogKind::PostgreSQL);
        // JPEG sources for one search, PNG for the other: no two pictures share their bytes.
        Publish(Owls_, 1, "owls", "jpg");
        Publish(Herons_, 2, "herons", "png");
    }

    void Publish(THarvestSite& site, int searchId, const std::string& keyword,
                 const std::string& extension) {
        TSearchInfo search;
        search.SearchId = searchId;
        search.SearchName = keyword;
        search.SearchKeyword = keyword;
        search.DownloadType = DownloadThumbAndSrc;
        search.PicNamePattern = "0";
        ASSERT_EQ(InsertSearch(search), TInsertResult::Inserted);
        for (int page = 0; page < Pages; ++page)
            for (int n = 0; n < PerPage; ++n)
                site.Add("google", page,
                         keyword + "-" + std::to_string(page) + "-" + std::to_string(n) + "." +
                             extension,
                         TPictureFate::Saved);
        if (searchId == 1)
            site.HoldPage(HeldPage_);
        site.Publish(search, nullptr);
    }

    // storage: a folder of the process's own, as another machine's.
    std::unique_ptr<QProcess> Start(int searchId, const std::string& storage, double lease) {
        auto worker = std::make_unique<QProcess>();
        worker->start(KESTRA_SHARED_HARVEST_WORKER,
                      {QString::fromStdString(Db_->Catalog().Describe()), QString::number(searchId),
                       QString::number(Server_.Port()), QString::fromStdString(storage + "/"),
                       QString::number(lease)});
        EXPECT_TRUE(worker->waitForStarted(Patience));
        return worker;
    }

    static int Finish(QProcess& worker) {
        EXPECT_TRUE(worker.waitForFinished(Patience));
        return worker.exitStatus() == QProcess::NormalExit ? worker.exitCode() : -1;
    }

    // Every picture of the site stored once in the search, with both its files where its
    // row says they are; each file fetched from the site once, except those a killed process
    // was fetching (not in fetchedOnce when given).
    void ExpectWhole(int searchId, const THarvestSite& site,
                     const std::set<std::string>* fetchedOnce = nullptr) const {
        const std::string of = " from Picture where SearchId = " + std::to_string(searchId);
        const long long all = Pages * PerPage;
        EXPECT_EQ(Db_->QueryInt("select count(*)" + of), all);
        EXPECT_EQ(Db_->QueryInt("select count(distinct SrcPicUrl)" + of), all);
        EXPECT_EQ(Db_->QueryInt("select count(*)" + of +
                                " and ThumbDownloadDate > 0 and SrcPicDownloadDate > 0"),
                  all);
        EXPECT_EQ(Db_->QueryInt("select count(*)" + of + " and Machine = '" + MachineName() + "'"),
                  all);
        for (const TSitePicture& picture : site.Pictures()) {
            const std::string row = " from Picture where SrcPicUrl = '" + picture.SrcUrl + "'";
            const std::string file = Db_->QueryText("select StorageDir" + row) +
                                     std::to_string(searchId) + "/" +
                                     Db_->QueryText("select SaveAs" + row);
            EXPECT_TRUE(std::filesystem::exists(file)) << file;
            // A thumbnail comes before its source: both were whole before the kill.
            const bool once = !fetchedOnce || fetchedOnce->count(picture.SrcUrl);
            for (const std::string& url : {picture.ThumbUrl, picture.SrcUrl})
                if (once)
                    EXPECT_EQ(Fetches(url), 1) << url;
                else
                    EXPECT_GE(Fetches(url), 1) << url;
        }
    }

    // The site's sources the catalog holds as fetched now.
    std::set<std::string> FetchedSources(const THarvestSite& site) const {
        std::set<std::string> urls;
        for (const TSitePicture& picture : site.Pictures())
            if (Db_->QueryInt("select count(*) from Picture where SrcPicDownloadDate > 0 and "
                              "SrcPicUrl = '" +
                              picture.SrcUrl + "'") == 1)
                urls.insert(picture.SrcUrl);
        return urls;
    }

    int Fetches(const std::string& url) const {
        int count = 0;
        for (const TTestRequest& request : Server_.Requests())
            count += "http://" + request.Host + request.Path == url;
        return count;
    }

    static constexpr int HeldPage_ = 1;
    std::unique_ptr<TTestDatabase> Db_;
    TTestServer Server_;
    THarvestSite Owls_{Server_};
    THarvestSite Herons_{Server_};
    TTempDir Storage_;
};

TEST_F(SharedHarvest, TwoProcessesHarvestTwoSearchesAtOnce) {
    Owls_.ReleaseHeldPages();
    auto owls = Start(1, Storage_.Path() + "/a", 30);
    auto herons = Start(2, Storage_.Path() + "/b", 30);
    EXPECT_EQ(Finish(*owls), 0) << owls->readAll().toStdString();
    EXPECT_EQ(Finish(*herons), 0) << herons->readAll().toStdString();
    ExpectWhole(1, Owls_);
    ExpectWhole(2, Herons_);
    EXPECT_EQ(Db_->QueryInt("select count(distinct PictureId) from Picture"), 2 * Pages * PerPage);
    EXPECT_EQ(Db_->QueryInt("select count(*) from SearchLease"), 0);
}

TEST_F(SharedHarvest, AKilledHarvestGoesOnInAnotherProcessAfterItsLease) {
    constexpr double Lease = 2;
    auto first = Start(1, Storage_.Path() + "/a", Lease);
    ASSERT_TRUE(first->waitForReadyRead(Patience));
    // The first page is stored and the crawl waits for the next one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Patience);
    while (Owls_.HeldCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(Owls_.HeldCount(), 1);

    auto refused = Start(1, Storage_.Path() + "/c", Lease);
    EXPECT_EQ(Finish(*refused), 3);
    const std::string said = refused->readAllStandardOutput().toStdString();
    EXPECT_NE(said.find("is running"), std::string::npos) << said;

    first->kill(); // SIGKILL: no lease given back, downloads cut wherever they were
    Finish(*first);
    Owls_.ReleaseHeldPages();
    EXPECT_EQ(Db_->QueryInt("select count(*) from Picture where SearchId = 1"), PerPage);
    const std::set<std::string> fetched = FetchedSources(Owls_);

    int status = 3;
    const auto killedAt = std::chrono::steady_clock::now();
    while (status == 3 && std::chrono::steady_clock::now() - killedAt < std::chrono::seconds(20)) {
        auto next = Start(1, Storage_.Path() + "/c", Lease);
        status = Finish(*next);
        if (status == 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_EQ(status, 0);
    // The first page was not asked for again; what the killed process had not fetched was.
    const std::vector<int> pages = Owls_.RequestedPages("google");
    EXPECT_EQ(std::count(pages.begin(), pages.end(), 0), 1);
    ExpectWhole(1, Owls_, &fetched);
    EXPECT_EQ(Db_->QueryInt("select count(*) from SearchLease"), 0);
}
} // namespace
