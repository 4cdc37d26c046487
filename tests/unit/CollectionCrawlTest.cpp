// The open collections given as data (the Art Institute of Chicago, the Cleveland Museum of
// Art, the Metropolitan Museum of Art) harvested end to end from answers shaped as their
// documentation shows: over https through the proxy's tunnel, by the real crawl and
// download workers, into a real database. Each keeps only what its licence opens, stores
// provenance, saves files that decode, and keeps its service's pace and picture limits.
#include "DownloadKit.h"
#include "PictureMaker.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "TestCertificates.h"
#include "TestDatabase.h"
#include "TestPaths.h"
#include "TestServer.h"
#include "core/Globals.h"
#include "database/PictureStore.h"
#include "database/ProvenanceStore.h"
#include "engines/EngineCatalog.h"
#include "engines/EngineFolders.h"
#include "imaging/Graphic.h"
#include "web/DownloadPool.h"
#include "web/HttpFetch.h"
#include "web/SearchControl.h"

#include <QFile>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

using namespace std::chrono_literals;

namespace {
constexpr auto Patience = 60s; // only reached when something hangs

std::string Fixture(const std::string& name) {
    return ReadWholeFile(TestDataDir() + "/engines/" + name);
}

// What one collection's harvest of "kestrel" must leave.
struct TCollection {
    std::string Engine;
    std::string ApiHost;
    std::map<std::string, TTestResponse> Answers; // host + path prefix -> answer
    std::string PictureHost;
    size_t Rows = 0;
    std::string Landing; // of one picture, with its provenance:
    std::string Creator;
    int MinIntervalMs = 0;
    int MaxTransfers = 0;
};

TTestResponse Json(const std::string& text) {
    return TTestResponse::Ok(text, "application/json");
}

std::vector<TCollection> Collections() {
    const std::string artic = "api.artic.edu/api/v1/artworks/search?q=kestrel";
    const std::string cleveland = "openaccess-api.clevelandart.org/api/artworks/?q=kestrel";
    const std::string met = "collectionapi.metmuseum.org/public/collection/v1/";
    return {
        {"artic",
         "api.artic.edu",
         {{artic, Json(R"({"pagination": {"total": 5}, "data": [], "config": {}})")},
          {artic + "&query%5Bterm%5D%5Bis_public_domain%5D=true&fields=id,title,image_id,"
                   "artist_title,is_public_domain&page=1&",
           Json(Fixture("artic-page1.json"))}},
         "www.artic.edu",
         3,
         "https://www.artic.edu/artworks/16568",
         "Claude Monet",
         1000,
         1},
        {"cleveland",
         "openaccess-api.clevelandart.org",
         {{cleveland, Json(R"({"info": {"total": 4}, "data": []})")},
          {cleveland + "&has_image=1&limit=20&skip=0", Json(Fixture("cleveland-page1.json"))}},
         "openaccess-cdn.clevelandart.org",
         3,
         "https://clevelandart.org/art/1916.1044",
         "Katsushika Hokusai (\u845b\u98fe\u5317\u658e) (Japanese, 1760\u20131849)",
         1000,
         2},
        {"met",
         "collectionapi.metmuseum.org",
         {{met + "search?hasImages=true&q=kestrel", Json(Fixture("met-search.json"))},
          {met + "objects/436535", Json(Fixture("met-object-436535.json"))},
          {met + "objects/45734", Json(Fixture("met-object-45734.json"))},
          {met + "objects/11417", Json(Fixture("met-object-11417.json"))},
          {met + "objects/999999", TTestResponse::Error(404)}},
         "images.metmuseum.org",
         2,
         "https://www.metmuseum.org/art/collection/search/45734",
         "Kiyohara Yukinobu (\u6e05\u539f\u96ea\u4fe1)",
         13,
         4},
    };
}

class CollectionCrawl : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override {
        SetDownloadOptions(Server, 1, 5);
        DownloadPool.SetPoolSize(8);
        SetPageFetchTimingForTests(5000, 10, 1);
        ASSERT_TRUE(WriteWholeFile(CaDir.File("test-ca.pem"), TTestCa::Tests().CertPem()));
        IniOptions.CAFile = CaDir.File("test-ca.pem");
        IniOptions.Contact = "harvest@example.org";
        // The delivered definitions, read from the user's folder of the test's program.
        std::filesystem::create_directories(UserEngineDir());
        for (const char* name : {"artic", "cleveland", "met", "commons"})
            ASSERT_TRUE(WriteWholeFile(UserEngineDir() + name + ".json",
                                       ReadWholeFile(SourceDir() + "/engines/" + name + ".json")));
        ReloadEngines();
    }
    void TearDown() override {
        EXPECT_TRUE(DownloadPool.WaitIdle(Patience));
        IniOptions.CAFile = "";
        IniOptions.Contact = "";
        IniOptions.Use = false;
        SetPageFetchTimingForTests(PageTimeout * 1000, PageRetryInterval * 1000, PageRetryCount);
        std::filesystem::remove_all(UserEngineDir());
        ReloadEngines();
    }

    TTestDatabase Db;
    TTestServer Server;
    TRecordingSink Sink;
    TTempDir CaDir;
};

// Every picture: a JPEG, sent slowly enough that transfers at once show at the server; its
// address follows the picture's end, so that each address has a content of its own (a
// search keeps one file of each content).
TTestServer::THandler PictureServer(std::mutex& mutex, std::map<std::string, int>& now,
                                    std::map<std::string, int>& most) {
    auto jpeg = std::make_shared<std::string>(MakeJpeg(120, 90));
    return [&, jpeg](const TTestRequest& request) {
        {
            std::lock_guard lock(mutex);
            most[request.Host] = std::max(most[request.Host], ++now[request.Host]);
        }
        std::this_thread::sleep_for(100ms);
        std::lock_guard lock(mutex);
        --now[request.Host];
        return TTestResponse::Ok(*jpeg + request.Path, "image/jpeg");
    };
}
} // namespace

TEST_P(CollectionCrawl, HarvestsFromItsDocumentedAnswers) {
    const TCollection c = Collections().at(GetParam());
    SCOPED_TRACE(c.Engine);
    for (const auto& [prefix, answer] : c.Answers)
        Server.RoutePrefix(prefix, answer);
    std::mutex mutex;
    std::map<std::string, int> now, most;
    Server.RoutePrefixHandler(c.PictureHost + "/", PictureServer(mutex, now, most));

    TSearchInfoPtr search = StoreSearch(31, DownloadThumbAndSrc);
    search->SearchKeyword = "kestrel";
    OfferLoadedEngines(search->SearchId);
    TEngineDefinitionPtr engine = FindEngine(c.Engine);
    ASSERT_TRUE(engine);
    TCrawlThreadPtr crawl = CreateCrawlThread(engine, search, nullptr);
    crawl->Start();
    ASSERT_TRUE(crawl->WaitForEnd(Patience));
    ASSERT_TRUE(DownloadPool.WaitIdle(Patience));

    // Rows: only the records with a picture and an open licence.
    std::vector<TPictureInfoPtr> rows = GetSearchPictures(31);
    ASSERT_EQ(rows.size(), c.Rows);
    bool found = false;
    for (const TPictureInfoPtr& row : rows) {
        SCOPED_TRACE(row->SrcPicUrl);
        // Its files arrived (a record may give a thumbnail only), and each decodes as the
        // type stored for it.
        EXPECT_GT(row->ThumbDownloadDate, 0);
        std::vector<std::pair<std::string, std::string>> files = {
            {row->ThumbPath(), row->GetThumbType()}};
        if (!row->SrcPicUrl.empty()) {
            EXPECT_GT(row->SrcPicDownloadDate, 0);
            files.emplace_back(row->SrcPicPath(), row->GetSrcPicType());
        }
        for (const auto& [path, type] : files) {
            QFile file(QString::fromStdString(path));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
            EXPECT_TRUE(LoadGraphicFromStream(type, file)) << path;
        }
        TPictureProvenance provenance = GetProvenance(row->PictureId);
        EXPECT_EQ(provenance.License, "CC0 1.0");
        if (provenance.LandingUrl == c.Landing) {
            found = true;
            EXPECT_EQ(provenance.Creator, c.Creator);
        }
    }
    EXPECT_TRUE(found) << c.Landing;

    // The service's pace between its own requests, the contact in every request that
    // reaches its hosts, and its limit of pictures at once.
    std::vector<TTestRequest> api;
    for (const TTestRequest& request : Server.Requests()) {
        EXPECT_TRUE(request.Tls) << request.Host + request.Path;
        EXPECT_NE(request.Header("User-Agent").find("harvest@example.org"), std::string::npos)
            << request.Host + request.Path;
        if (request.Host == c.ApiHost)
            api.push_back(request);
    }
    ASSERT_GE(api.size(), 2u);
    for (size_t k = 1; k < api.size(); ++k)
        EXPECT_GE(api[k].Arrived - api[k - 1].Arrived, std::chrono::milliseconds(c.MinIntervalMs))
            << api[k].Path;
    std::lock_guard lock(mutex);
    EXPECT_LE(most[c.PictureHost], c.MaxTransfers);
    EXPECT_GE(most[c.PictureHost], 1);
}

INSTANTIATE_TEST_SUITE_P(OpenCollections, CollectionCrawl, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return Collections().at(info.param).Engine; });
