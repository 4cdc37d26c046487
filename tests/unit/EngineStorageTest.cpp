// The tables of the engines beyond the five, of provenance and of the engines' reports: an
// older Kestra.mdb gets them in place at start with nothing stored touched, a run's reports
// outlive the session, and deleting a search or a picture takes their rows along.
#include "CatalogBackends.h"
#include "TestDatabase.h"
#include "database/CatalogSchema.h"
#include "database/EngineReportStore.h"
#include "database/PictureStore.h"
#include "database/ProvenanceStore.h"
#include "database/SearchStore.h"
#include "web/EnginePageCounter.h"

#include <gtest/gtest.h>

namespace {
void AddSearchWithPictures(const TTestDatabase& db, int searchId, std::initializer_list<int> ids) {
    db.Exec("insert into Search (SearchId, SearchName, SearchKeyword, GooglePageNum) values (" +
            std::to_string(searchId) + ", 'S" + std::to_string(searchId) + "', 'kestrel', 3)");
    for (int id : ids)
        db.Exec("insert into Picture (PictureId, SearchId, SrcPicUrl) values (" +
                std::to_string(id) + ", " + std::to_string(searchId) + ", 'http://p/" +
                std::to_string(id) + ".jpg')");
}

long long Count(const TTestDatabase& db, const std::string& table, const std::string& where) {
    return db.QueryInt("select count(*) from " + table + " where " + where);
}
} // namespace

TEST(EngineStorage, AnOlderDatabaseIsUpgradedInPlace) {
    TTestDatabase db;
    // A database from before the change: the delivered schema without the new objects.
    db.Exec("drop trigger SearchLeaseOfDeletedSearch; drop table SearchLease;"
            "drop table CatalogChange; alter table Picture drop column Machine;"
            "alter table Picture drop column StorageDir;"
            "drop trigger HeldAddressOfDeletedSearch; drop table HeldAddress;"
            "drop index PictureBySha256; alter table Picture drop column SrcPicSha256;"
            "alter table Picture drop column DuplicateOf;"
            "drop trigger SearchEngineOfDeletedSearch; drop trigger ProvenanceOfDeletedPicture;"
            "drop trigger EngineReportOfDeletedSearch; drop table SearchEngine;"
            "drop table PictureProvenance; drop table EngineReport; pragma user_version = 0;");
    AddSearchWithPictures(db, 5, {51, 52});
    const long long filters = db.QueryInt("select count(*) from Filter");
    ASSERT_EQ(db.QueryInt("select count(*) from sqlite_master where name = 'SearchEngine'"), 0);

    ASSERT_TRUE(UpgradeCatalog(db.FilePath()).Upgraded);
    const TCatalogUpgrade again = UpgradeCatalog(db.FilePath()); // a second start
    EXPECT_FALSE(again.Upgraded);                                // finds everything in place
    EXPECT_TRUE(again.Problem.empty()) << again.Problem;
    for (const char* name :
         {"SearchEngine", "PictureProvenance", "EngineReport", "SearchEngineOfDeletedSearch",
          "ProvenanceOfDeletedPicture", "EngineReportOfDeletedSearch"})
        EXPECT_EQ(db.QueryInt(std::string("select count(*) from sqlite_master where name = '") +
                              name + "'"),
                  1)
            << name;
    EXPECT_EQ(db.QueryInt("select GooglePageNum from Search where SearchId = 5"), 3);
    EXPECT_EQ(Count(db, "Picture", "SearchId = 5"), 2);
    EXPECT_EQ(db.QueryInt("select count(*) from Filter"), filters);
    // A search stored before the change takes part in no further engine.
    EXPECT_FALSE(GetEnginePageNum(5, "openverse").ValueOr({}));
    ASSERT_TRUE(OfferEngines(5, {"openverse"}));
    ASSERT_TRUE(SetEnginePageNum(5, "openverse", 4));
    ASSERT_TRUE(OfferEngines(5, {"openverse", "commons"})); // keeps the counter it has
    EXPECT_EQ(GetEnginePageNum(5, "openverse").ValueOr({}), 4);
    EXPECT_EQ(GetEnginePageNum(5, "commons").ValueOr({}), 0);
}

class EngineStorage : public TCatalogBackendTest {};
KESTRA_CATALOG_BACKENDS(EngineStorage);

// Every page counter is read and stored by one pair of functions: a column of table Search
// for the engines that have one, the engine's row of table SearchEngine for the others.
TEST_P(EngineStorage, APageCounterGoesToItsColumnOrItsEngineRow) {
    TTestDatabase db(GetParam());
    AddSearchWithPictures(db, 7, {});
    ASSERT_TRUE(OfferEngines(7, {"openverse"}));
    struct Case {
        const char* Key;
        const char* Stored;
    } cases[] = {
        {"GooglePageNum", "select GooglePageNum from Search where SearchId = 7"},
        {"ClipartPageNum", "select ClipartPageNum from Search where SearchId = 7"},
        {"openverse",
         "select PageNum from SearchEngine where SearchId = 7 and Engine = 'openverse'"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(StorePageCounter(7, c.Key, 6)) << c.Key;
        EXPECT_EQ(db.QueryInt(c.Stored), 6) << c.Key;
        EXPECT_EQ(ReadPageCounter(**GetSearchById(7), c.Key), 6) << c.Key;
    }
    EXPECT_EQ(db.QueryInt("select YahooPageNum from Search where SearchId = 7"), 0);
    // A further engine never offered to the search has no counter there.
    EXPECT_FALSE(ReadPageCounter(**GetSearchById(7), "commons"));
}

TEST_P(EngineStorage, DeletingSearchesAndPicturesRemovesTheirRows) {
    TTestDatabase db(GetParam());
    AddSearchWithPictures(db, 5, {51, 52});
    AddSearchWithPictures(db, 6, {61});
    for (int id : {51, 52, 61}) {
        TPictureProvenance provenance;
        provenance.Creator = "Ann";
        provenance.License = "by 2.0";
        provenance.LandingUrl = "http://landing/" + std::to_string(id);
        ASSERT_TRUE(StoreProvenance(id, provenance));
    }
    ASSERT_TRUE(OfferEngines(5, {"openverse", "commons"}));
    ASSERT_TRUE(OfferEngines(6, {"openverse"}));
    // Reports as crawls store them when they end; a second store of an engine replaces its
    // row, and they come back in the order stored.
    SaveEngineReport(5, {"Openverse", 1, 20, 18, ""});
    SaveEngineReport(5, {"Wikimedia Commons", 0, 0, 0, "HTTP 429: waiting 30 s"});
    SaveEngineReport(5, {"Openverse", 2, 40, 38, ""});
    SaveEngineReport(6, {"Openverse", 1, 0, 0, "the page held no records"});
    std::vector<TEngineRunReport> reports = LoadEngineReports(5);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].Engine, "Wikimedia Commons");
    EXPECT_EQ(reports[0].LastError, "HTTP 429: waiting 30 s");
    EXPECT_EQ(reports[1].Engine, "Openverse");
    EXPECT_EQ(reports[1].RecordsKept, 38);
    EXPECT_EQ(GetProvenance(52).LandingUrl, "http://landing/52");

    DeletePicture(51);
    EXPECT_EQ(Count(db, "PictureProvenance", "PictureId = 51"), 0);
    EXPECT_EQ(Count(db, "PictureProvenance", "PictureId = 52"), 1);
    ASSERT_TRUE(DeleteSearch(5));
    EXPECT_EQ(Count(db, "PictureProvenance", "PictureId in (51, 52)"), 0);
    EXPECT_EQ(Count(db, "SearchEngine", "SearchId = 5"), 0);
    EXPECT_TRUE(LoadEngineReports(5).empty());
    // The other search keeps its rows.
    EXPECT_EQ(Count(db, "PictureProvenance", "PictureId = 61"), 1);
    EXPECT_EQ(Count(db, "SearchEngine", "SearchId = 6"), 1);
    EXPECT_EQ(LoadEngineReports(6).size(), 1u);
    ClearStoredEngineReports(6); // a new run of the search starts
    EXPECT_TRUE(LoadEngineReports(6).empty());
    EXPECT_TRUE(GetProvenance(99).IsEmpty());
}
