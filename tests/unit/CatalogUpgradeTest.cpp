// Catalogs of every version users have (tests/data/catalogs, each made by the schema of its
// day): a first-release Kestra.mdb comes up to today's version with every row as it was, a
// copy of it kept beside it, and the same tables as a catalog made fresh, and a harvest then
// runs on it; a version-2 catalog from before catalogs recorded their version gets its
// version and nothing else. A newer catalog, or a file that is no catalog, is refused
// untouched.
#include "DownloadKit.h"
#include "HarvestSite.h"
#include "RecordingSink.h"
#include "TestDatabase.h"
#include "TestPaths.h"
#include "TestServer.h"
#include "core/Globals.h"
#include "database/CatalogSchema.h"
#include "database/HeldAddressStore.h"
#include "database/SearchStore.h"
#include "web/DownloadPool.h"
#include "web/SearchControl.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
std::string FirstReleaseCatalog() {
    return TestDataDir() + "/catalogs/catalog-v1.mdb";
}

std::vector<std::string> Rows(const std::string& file, const std::string& sql);

std::string Version(const std::string& file) {
    return Rows(file, "pragma user_version").front();
}

// Every row of a query, each as its columns quoted and joined.
std::vector<std::string> Rows(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {"cannot open " + file};
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            const unsigned char* text = sqlite3_column_text(statement, column);
            row += (text ? "'" + std::string(reinterpret_cast<const char*>(text)) + "'"
                         : std::string("NULL")) +
                   "|";
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// The columns of each table, as the file has them.
std::vector<std::string> ColumnsOf(const std::string& file,
                                   const std::vector<std::string>& tables) {
    std::vector<std::string> columns;
    for (const std::string& table : tables) {
        std::string names =
            Rows(file, "select group_concat(name) from pragma_table_info('" + table + "')").front();
        columns.push_back(names.substr(1, names.size() - 3)); // without the quotes and the "|"
    }
    return columns;
}

// The rows of the tables a fixture was made with, table by table, in the columns the fixture
// had (later versions add columns).
std::vector<std::string> RowsOf(const std::string& file, const std::vector<std::string>& tables,
                                const std::vector<std::string>& columns) {
    std::vector<std::string> all;
    for (size_t i = 0; i < tables.size(); ++i) {
        const std::string& table = tables[i];
        std::vector<std::string> rows =
            Rows(file, "select " + columns[i] + " from " + table + " order by rowid");
        all.push_back(table);
        all.insert(all.end(), rows.begin(), rows.end());
    }
    return all;
}

const std::vector<std::string> FirstReleaseTables = {"Search", "Filter", "Picture"};
const std::vector<std::string> SecondVersionTables = {
    "Search", "Filter", "Picture", "SearchEngine", "PictureProvenance", "EngineReport"};
const std::vector<std::string> ThirdVersionTables = {
    "Search",       "Filter",     "Picture", "SearchEngine", "PictureProvenance",
    "EngineReport", "HeldAddress"};

// Every table's columns, every index and trigger, by name: what a catalog is made of.
std::vector<std::string> Shape(const std::string& file) {
    std::vector<std::string> shape =
        Rows(file, "select type, name, tbl_name from sqlite_master where name not like "
                   "'sqlite_%' order by type, name");
    for (const std::string& table :
         Rows(file, "select name from sqlite_master where type = 'table' and name not like "
                    "'sqlite_%' order by name")) {
        const std::string name = table.substr(1, table.size() - 3);
        for (const std::string& column :
             Rows(file, "select name, type, \"notnull\", dflt_value, pk from pragma_table_info('" +
                            name + "')"))
            shape.push_back(name + ": " + column);
    }
    return shape;
}

} // namespace

// Every catalog users have, made by the schema of its day with rows in every table:
// upgraded in place to today's tables with every row as it was.
TEST(CatalogUpgrade, EveryOlderCatalogKeepsEveryRowAndGetsTodaysTables) {
    struct TFixture {
        const char* File; // in tests/data/catalogs
        std::vector<std::string> Tables;
        int From;
        bool Upgraded;      // steps ran (and a copy was kept)
        const char* Backup; // the copy's name, or ""
        int Recorded = 0;   // the version the file says before the upgrade (0: none)
    } fixtures[] = {
        {"catalog-v1.mdb", FirstReleaseTables, 1, true, "Kestra.v1.mdb"},
        // Version 2 as Kestras made it before catalogs recorded their version.
        {"catalog-v2.mdb", SecondVersionTables, 2, true, "Kestra.v2.mdb"},
        // Version 2 as the last release made it, its version recorded: the catalogs made
        // before the held addresses, content hashes and credits came.
        {"catalog-v2.mdb", SecondVersionTables, 2, true, "Kestra.v2.mdb", 2},
        // Version 3: held addresses, content hashes, duplicates and credits, before the
        // tables and columns of several programs sharing a catalog came.
        {"catalog-v3.mdb", ThirdVersionTables, 3, true, "Kestra.v3.mdb", 3},
    };
    for (const TFixture& fixture : fixtures) {
        SCOPED_TRACE(std::string(fixture.File) + " recorded as " +
                     std::to_string(fixture.Recorded));
        TTestDatabase db(TTestDatabase::NoFile);
        fs::copy_file(TestDataDir() + "/catalogs/" + fixture.File, db.FilePath());
        if (fixture.Recorded)
            db.Exec("pragma user_version = " + std::to_string(fixture.Recorded));
        const std::string saidBefore = "'" + std::to_string(fixture.Recorded) + "'|";
        const std::vector<std::string> columns = ColumnsOf(db.FilePath(), fixture.Tables);
        const std::vector<std::string> before = RowsOf(db.FilePath(), fixture.Tables, columns);
        ASSERT_GT(before.size(), 30u);
        EXPECT_EQ(Version(db.FilePath()), saidBefore);

        const TCatalogUpgrade upgrade = UpgradeCatalog(db.FilePath());
        EXPECT_TRUE(upgrade.Problem.empty()) << upgrade.Problem;
        EXPECT_EQ(upgrade.Upgraded, fixture.Upgraded);
        EXPECT_EQ(upgrade.From, fixture.From);
        EXPECT_EQ(upgrade.To, CatalogSchemaVersion);
        EXPECT_EQ(RowsOf(db.FilePath(), fixture.Tables, columns), before);
        EXPECT_EQ(Rows(db.FilePath(), "pragma integrity_check"), std::vector<std::string>{"'ok'|"});
        // Every address the catalog's pictures came from is held by its search, so that a
        // crawl does not store those pictures again.
        int addresses = 0;
        for (const std::string& row :
             Rows(db.FilePath(), "select SearchId || '|' || SrcPicUrl from Picture where "
                                 "coalesce(SrcPicUrl, '') <> ''")) {
            const std::string text = row.substr(1, row.size() - 3);
            const size_t bar = text.find('|');
            EXPECT_TRUE(IsAddressHeld(std::stoi(text.substr(0, bar)), text.substr(bar + 1)))
                << text;
            ++addresses;
        }
        EXPECT_GT(addresses, 10);
        EXPECT_EQ(Version(db.FilePath()), "'" + std::to_string(CatalogSchemaVersion) + "'|");
        if (*fixture.Backup) {
            // The copy is the catalog as it was, still of its old version.
            EXPECT_EQ(upgrade.BackupFile, db.Dir() + "/" + fixture.Backup);
            EXPECT_EQ(RowsOf(upgrade.BackupFile, fixture.Tables, columns), before);
            EXPECT_EQ(Version(upgrade.BackupFile), saidBefore);
        } else {
            EXPECT_EQ(upgrade.BackupFile, "");
        }

        // The same tables, columns, indexes and triggers as a catalog made today.
        TTempDir fresh;
        TTestDatabase::MakeDatabaseFile(fresh.File("Kestra.mdb"));
        EXPECT_EQ(Shape(db.FilePath()), Shape(fresh.File("Kestra.mdb")));
        EXPECT_EQ(Version(fresh.File("Kestra.mdb")), Version(db.FilePath()));

        // The next start finds nothing to do, changes nothing and makes no second copy.
        const std::string bytes = ReadWholeFile(db.FilePath());
        const TCatalogUpgrade again = UpgradeCatalog(db.FilePath());
        EXPECT_FALSE(again.Upgraded);
        EXPECT_TRUE(again.Problem.empty());
        EXPECT_TRUE(ReadWholeFile(db.FilePath()) == bytes);
        int copies = 0;
        for (const auto& entry : fs::directory_iterator(db.Dir()))
            copies += entry.path().filename().string().rfind("Kestra.v", 0) == 0;
        EXPECT_EQ(copies, *fixture.Backup ? 1 : 0);
    }
}

TEST(CatalogUpgrade, EachKindOfFileIsToldApart) {
    TTempDir folder;
    const std::string file = folder.File("Kestra.mdb");
    struct TCase {
        const char* Name;
        std::string Sql; // run on a fresh catalog; empty: the file holds Text instead
        std::string Text;
        TCatalogState::TKind Kind;
        bool Untouched; // the file's bytes stay as they were
    } cases[] = {
        {"today's", "select 1", "", TCatalogState::TKind::Current, true},
        // Upgraded from version 2 like the fixture of that version.
        {"version 2 from before versions were kept",
         "drop trigger SearchLeaseOfDeletedSearch; drop table SearchLease; drop table "
         "CatalogChange; alter table Picture drop column Machine; alter table Picture drop "
         "column StorageDir; "
         "drop trigger HeldAddressOfDeletedSearch; drop table HeldAddress; drop index "
         "PictureBySha256; alter table Picture drop column SrcPicSha256; alter table Picture "
         "drop column DuplicateOf; drop table EngineReport; drop table PictureProvenance; "
         "pragma user_version = 0",
         "", TCatalogState::TKind::Older, false},
        {"newer", "pragma user_version = 99", "", TCatalogState::TKind::Newer, true},
        {"no catalog", "drop table Search; pragma user_version = 0", "",
         TCatalogState::TKind::NotACatalog, true},
        {"not a database", "", std::string(4096, 'x'), TCatalogState::TKind::Unreadable, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove(file);
        if (c.Sql.empty()) {
            ASSERT_TRUE(WriteWholeFile(file, c.Text));
        } else {
            TTestDatabase::MakeDatabaseFile(file);
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, c.Sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        const std::string bytes = ReadWholeFile(file);
        EXPECT_EQ(ReadCatalogState(file).Kind, c.Kind);
        const TCatalogUpgrade upgrade = UpgradeCatalog(file);
        const bool upgraded = c.Kind == TCatalogState::TKind::Older;
        EXPECT_EQ(upgrade.Upgraded, upgraded);
        const bool refused = c.Kind != TCatalogState::TKind::Current && !upgraded;
        EXPECT_EQ(!upgrade.Problem.empty(), refused) << upgrade.Problem;
        EXPECT_EQ(ReadWholeFile(file) == bytes, c.Untouched);
        if (!refused) {
            EXPECT_EQ(Version(file), "'" + std::to_string(CatalogSchemaVersion) + "'|");
        }
        for (const auto& entry : fs::directory_iterator(folder.Path()))
            if (entry.path().filename().string().rfind("Kestra.v", 0) == 0)
                fs::remove(entry.path());
    }
    EXPECT_EQ(ReadCatalogState(folder.File("missing.mdb")).Kind, TCatalogState::TKind::Missing);
}

TEST(CatalogUpgrade, AHarvestRunsOnAnUpgradedFirstReleaseCatalog) {
    TTestDatabase db(TTestDatabase::NoFile);
    fs::copy_file(FirstReleaseCatalog(), db.FilePath());
    ASSERT_TRUE(UpgradeCatalog(db.FilePath()).Upgraded);
    const std::vector<std::string> others =
        Rows(db.FilePath(), "select * from Picture order by rowid");

    TTestServer server;
    TRecordingSink sink;
    SetDownloadOptions(server, 1, 30);
    IniOptions.UseGoogle = true;
    IniOptions.UsePicSearch = IniOptions.UseYahoo = IniOptions.UseDitto = false;
    IniOptions.UseClipart = false;
    TSearchInfoPtr search = GetSearchById(11).ValueOr(nullptr);
    ASSERT_TRUE(search);
    THarvestSite site(server);
    site.Add("google", 0, "up1.jpg", TPictureFate::Saved);
    site.Add("google", 1, "up2.png", TPictureFate::Saved);
    site.Publish(*search, nullptr);

    EXPECT_EQ(StartSearch(*search).size(), 1u);
    EXPECT_TRUE(sink.WaitFor(WM_SEARCHFINISHED, 1, 60s));
    EXPECT_TRUE(DownloadPool.WaitIdle(60s));
    RunningSearches.clear();
    IniOptions.Use = false;

    EXPECT_EQ(db.QueryInt("select count(*) from Picture where SearchId = 11 and "
                          "ThumbDownloadDate > 0 and SrcPicDownloadDate > 0"),
              2);
    EXPECT_GT(db.QueryInt("select GooglePageNum from Search where SearchId = 11"), 0);
    EXPECT_EQ(FolderEntries(GetStorageDir() + "11").size(), 3u); // two pictures, thumbnails
    EXPECT_EQ(Rows(db.FilePath(), "select * from Picture where SearchId <> 11 order by rowid"),
              others);
}
