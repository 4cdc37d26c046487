// A catalog on a PostgreSQL server, against the tests' own server: an empty database gets
// the same tables, columns, indexes, triggers and filters as the delivered Kestra.mdb; an
// older catalog is brought up by the same steps as a file; a newer one is refused
// untouched; two programs making one catalog at once make it once; a server that wants a
// password Kestra was not given, or does not answer, is told in plain words; an export
// reads the server's catalog.
#include "TestDatabase.h"
#include "TestPostgres.h"
#include "database/CatalogSchema.h"
#include "database/CreditReader.h"
#include "database/HeldAddressStore.h"
#include "database/SearchStore.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>
#include <thread>

namespace {
// Fixture for every test below: each one is skipped, with the reason given, when the tests' own
// PostgreSQL server cannot be used.
class ServerCatalog : public testing::Test {
protected:
    void SetUp() override {
        if (!TTestPostgres::Available())
            GTEST_SKIP() << TTestPostgres::MissingReason();
    }
};

// Lower-cases byte by byte so names from both sides compare alike; the cast to unsigned char keeps
// std::tolower from getting a negative value for bytes above 127.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Every first column of a query on a SQLite file, lower-cased, sorted when asked (a file
// sorts names with their case).
std::vector<std::string> FileColumn(const std::string& file, const std::string& sql,
                                    bool sorted = false) {
    // If the file cannot be opened or the statement cannot be prepared, statement stays null, the
    // loop never steps and an empty list comes back.
    sqlite3* db = nullptr;
    std::vector<std::string> values;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    while (statement && sqlite3_step(statement) == SQLITE_ROW)
        values.push_back(Lower(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    // Sorting after lower-casing puts "filter" before "picture", whereas the file's own case would
    // put "Picture" before "filter", since upper-case letters sort first by byte.
    if (sorted)
        std::sort(values.begin(), values.end());
    return values;
}

// The same on the server's database, joined by "," in one text.
std::string ServerList(const TCatalogLocation& catalog, const std::string& sql) {
    // Wraps the given query as a subquery whose single column is named v, and folds its rows into
    // one comma-joined text with string_agg so it compares with Joined's result.
    return Lower(
        TTestPostgres::Server()
            .QueryFirst(catalog.Database, "select string_agg(v, ',') from (" + sql + ") as rows(v)")
            .toString()
            .toStdString());
}

// Joins with a comma only between values, so {"a","b"} gives "a,b" and an empty list gives "".
std::string Joined(const std::vector<std::string>& values) {
    std::string text;
    for (const std::string& value : values)
        text += (text.empty() ? "" : ",") + value;
    return text;
}

// A fresh database on the test server for each caller, so one test's catalog is never seen by
// another.
TCatalogLocation EmptyDatabase() {
    return TTestPostgres::Server().NewDatabase();
}
} // namespace

TEST_F(ServerCatalog, AnEmptyDatabaseGetsTheTablesOfTheDeliveredFile) {
    // The default test database is the file side of every comparison below.
    TTestDatabase file;
    const TCatalogLocation server = EmptyDatabase();
    EXPECT_EQ(ReadCatalogState(server).Kind, TCatalogState::TKind::Empty);
    // With no earlier state passed in, the upgrade reads the state itself and, on an empty
    // database, makes the whole catalog.
    const TCatalogUpgrade made = UpgradeCatalog(server);
    ASSERT_TRUE(made.Problem.empty()) << made.Problem;
    EXPECT_TRUE(made.Upgraded);
    EXPECT_EQ(made.To, CatalogSchemaVersion);
    const TCatalogState state = ReadCatalogState(server);
    EXPECT_EQ(state.Kind, TCatalogState::TKind::Current);
    EXPECT_EQ(state.Version, CatalogSchemaVersion);

    // Tables whose names start with sqlite belong to SQLite itself and have no match on the
    // server.
    const std::vector<std::string> tables =
        FileColumn(file.FilePath(),
                   "select name from sqlite_master where type = 'table' and name not like "
                   "'sqlite%'",
                   true);
    // The server's catalogversion table is left out because the file's table list has no such
    // table.
    EXPECT_EQ(ServerList(server, "select table_name::text from information_schema.tables where "
                                 "table_schema = 'public' and table_name <> 'catalogversion' "
                                 "order by 1"),
              Joined(tables));
    for (const std::string& table : tables)
        EXPECT_EQ(ServerList(server, "select column_name::text from information_schema.columns "
                                     "where table_name = '" +
                                         table + "' order by ordinal_position"),
                  Joined(FileColumn(file.FilePath(),
                                    "select name from pragma_table_info('" + table + "')")))
            << table;
    // Names ending in key or pkey are the server's own indexes for keys and unique constraints; on
    // the file side the automatic indexes have a null sql, so each side keeps only the indexes
    // declared by name.
    EXPECT_EQ(ServerList(server, "select indexname::text from pg_indexes where schemaname = "
                                 "'public' and indexname not like '%pkey' and indexname not "
                                 "like '%key' order by 1"),
              Joined(FileColumn(file.FilePath(),
                                "select name from sqlite_master where type = "
                                "'index' and sql is not null",
                                true)));
    // Besides the server's own triggers that mark writes for the other programs.
    EXPECT_EQ(
        ServerList(server,
                   "select tgname::text from pg_trigger where not tgisinternal "
                   "and tgname not in ('searchchanged', 'picturechanged', 'filterchanged') order "
                   "by 1"),
        Joined(FileColumn(file.FilePath(),
                          "select name from sqlite_master where type = "
                          "'trigger'",
                          true)));
    // Each filter row is compared field by field in id order, so the seeded filters match the
    // file's exactly.
    EXPECT_EQ(ServerList(server, "select FilterName || ':' || MinWidth || ':' || MaxBPP || ':' "
                                 "|| IsGetGif from Filter order by FilterId"),
              Joined(FileColumn(file.FilePath(), "select FilterName || ':' || MinWidth || ':' || "
                                                 "MaxBPP || ':' || IsGetGif from Filter order by "
                                                 "FilterId")));

    // An up-to-date catalog is left as it is, and that is not a problem.
    const TCatalogUpgrade again = UpgradeCatalog(server); // a second start
    EXPECT_FALSE(again.Upgraded);
    EXPECT_TRUE(again.Problem.empty()) << again.Problem;

    // A catalog made before filter changes left their marks gets the trigger at a start.
    TTestPostgres::Server().Exec(server.Database, "drop trigger FilterChanged on Filter");
    // Names come back lower-case because the server folds unquoted names; all three change
    // triggers must exist again after this start.
    EXPECT_TRUE(UpgradeCatalog(server).Problem.empty());
    EXPECT_EQ(ServerList(server, "select tgname::text from pg_trigger where tgname like "
                                 "'%changed' order by 1"),
              "filterchanged,picturechanged,searchchanged");
}

TEST_F(ServerCatalog, AnOlderCatalogIsUpgradedByTheFileSteps) {
    TTestDatabase db(TCatalogKind::PostgreSQL);
    // A version-2 catalog: today's without what versions 3 and 4 added.
    db.Exec("drop table SearchLease, CatalogChange; drop function SearchLeaseOfDeletedSearch "
            "cascade; drop function CatalogChanged cascade; alter table Picture drop column "
            "Machine, drop column StorageDir;"
            "drop table HeldAddress; drop function HeldAddressOfDeletedSearch cascade;"
            "alter table Picture drop column SrcPicSha256, drop column DuplicateOf;"
            "alter table EngineReport drop column RecordsHeld;"
            "alter table PictureProvenance drop column Title, drop column CreatorUrl, drop "
            "column LicenseVersion, drop column LicenseUrl, drop column Engine, drop column "
            "FoundDate; update CatalogVersion set Version = 2");
    // Three addresses: mixed case, empty and null; only the non-empty one may become a held
    // address.
    db.Exec("insert into Search (SearchId, SearchName) values (4, 'Birds');"
            "insert into Picture (PictureId, SearchId, SrcPicUrl) values (1, 4, "
            "'HTTP://Example.org/a.jpg'), (2, 4, ''), (3, 4, null)");
    const TCatalogState older = ReadCatalogState(db.Catalog());
    EXPECT_EQ(older.Kind, TCatalogState::TKind::Older);
    EXPECT_EQ(older.Version, 2);

    // Passing the state already read lets the upgrade start from version 2 without reading it
    // again.
    const TCatalogUpgrade upgrade = UpgradeCatalog(db.Catalog(), older);
    ASSERT_TRUE(upgrade.Problem.empty()) << upgrade.Problem;
    EXPECT_EQ(upgrade.From, 2);
    EXPECT_EQ(upgrade.To, CatalogSchemaVersion);
    // A server catalog is upgraded in place, with no backup file beside it.
    EXPECT_TRUE(upgrade.BackupFile.empty());
    EXPECT_EQ(db.QueryInt("select Version from CatalogVersion"), CatalogSchemaVersion);
    EXPECT_EQ(db.QueryInt("select count(*) from Picture"), 3);
    // The held address is looked up in lower case, so the upgrade stored it lower-cased; the count
    // of 1 shows the empty and null addresses were skipped.
    EXPECT_TRUE(IsAddressHeld(4, "http://example.org/a.jpg"));
    EXPECT_EQ(db.QueryInt("select count(*) from HeldAddress"), 1);
    db.Exec("delete from Search where SearchId = 4"); // the trigger of version 3 works
    EXPECT_EQ(db.QueryInt("select count(*) from HeldAddress"), 0);
}

TEST_F(ServerCatalog, ANewerCatalogIsRefusedUntouched) {
    TTestDatabase db(TCatalogKind::PostgreSQL);
    // One past the version this build knows.
    db.Exec("update CatalogVersion set Version = " + std::to_string(CatalogSchemaVersion + 1));
    const TCatalogState state = ReadCatalogState(db.Catalog());
    EXPECT_EQ(state.Kind, TCatalogState::TKind::Newer);
    const TCatalogUpgrade upgrade = UpgradeCatalog(db.Catalog());
    EXPECT_FALSE(upgrade.Upgraded);
    EXPECT_NE(upgrade.Problem.find("newer Kestra"), std::string::npos) << upgrade.Problem;
    // The message names the database, so the user can tell which catalog was refused.
    EXPECT_NE(upgrade.Problem.find(db.Catalog().Database), std::string::npos) << upgrade.Problem;
    // The version is unchanged, so the refused upgrade wrote nothing.
    EXPECT_EQ(db.QueryInt("select Version from CatalogVersion"), CatalogSchemaVersion + 1);
}

TEST_F(ServerCatalog, ProgramsMakingOneCatalogAtOnceMakeItOnce) {
    const TCatalogLocation server = EmptyDatabase();
    std::vector<TCatalogUpgrade> results(4);
    {
        // The jthreads join as this block ends, so every result is written before it is checked.
        std::vector<std::jthread> starts;
        for (TCatalogUpgrade& result : results)
            starts.emplace_back([&] { result = UpgradeCatalog(server); });
    }
    for (const TCatalogUpgrade& result : results)
        EXPECT_TRUE(result.Problem.empty()) << result.Problem;
    // Had each of the four starts seeded the filters, there would be 16 rows, not 4.
    EXPECT_EQ(TTestPostgres::Server().QueryFirst(server.Database, "select count(*) from Filter"),
              4);
    EXPECT_EQ(ReadCatalogState(server).Kind, TCatalogState::TKind::Current);
}

TEST_F(ServerCatalog, AServerThatCannotBeUsedIsToldInPlainWords) {
    TTestPostgres& postgres = TTestPostgres::Server();
    const TCatalogLocation server = EmptyDatabase();
    // A role that must log in with a password, allowed on the test database, while the location
    // below gives none.
    postgres.Exec("postgres", "CREATE ROLE " + std::string(TestPostgresPasswordUser) +
                                  " LOGIN PASSWORD 'kestrel'; GRANT ALL ON DATABASE " +
                                  server.Database + " TO " + TestPostgresPasswordUser);
    TCatalogLocation wantsPassword = server;
    wantsPassword.User = TestPostgresPasswordUser;
    TCatalogLocation nobodyListens = server;
    // Nothing listens on port 1, so the connection fails instead of hanging.
    nobodyListens.Port = 1; // a privileged port no test server takes
    const struct {
        TCatalogLocation Location;
        const char* Said;
    } cases[] = {
        {wantsPassword, "wants a password"},
        {wantsPassword, "~/.pgpass"},
        {nobodyListens, "cannot reach"},
    };
    // Each case must be unreadable with the expected words, and the problem text must never
    // contain the password.
    for (const auto& c : cases) {
        const TCatalogState state = ReadCatalogState(c.Location);
        EXPECT_EQ(state.Kind, TCatalogState::TKind::Unreadable) << c.Said;
        EXPECT_NE(state.Problem.find(c.Said), std::string::npos) << state.Problem;
        EXPECT_EQ(state.Problem.find("kestrel"), std::string::npos) << state.Problem;
    }
    // libpq's environment gives the password while the user typed none.
    setenv("PGPASSWORD", "kestrel", 1);
    const TCatalogState given = ReadCatalogState(wantsPassword);
    unsetenv("PGPASSWORD");
    // With the password from the environment, the server is reached and the new database reads as
    // empty.
    EXPECT_EQ(given.Kind, TCatalogState::TKind::Empty) << given.Problem;
}

TEST_F(ServerCatalog, ExportsReadTheServerNotTheFileBesideTheProgram) {
    TTestDatabase db(TCatalogKind::PostgreSQL);
    db.Exec("insert into Search (SearchId, SearchName) values (4, 'Herons');"
            "insert into Picture (PictureId, SearchId, SrcPicUrl) values (8, 4, "
            "'http://example.org/heron.jpg')");
    // A database file now sits where the reader is pointed; the results below show it read the
    // server's catalog, not this file.
    TTestDatabase::MakeDatabaseFile(db.FilePath()); // a file that is not the catalog
    TCreditReader reader(db.FilePath());
    ASSERT_EQ(reader.Problem(), "");
    // A search is found by name regardless of case, or by its id given as text.
    EXPECT_EQ(reader.FindSearch("HERONS"), 4);
    EXPECT_EQ(reader.FindSearch("4"), 4);
    EXPECT_EQ(reader.Count(4, {}, true), 1);
    std::vector<std::string> read;
    EXPECT_TRUE(reader.Read(4, {}, "/pics/", [&](const TCreditRecord& record) {
        read.push_back(record.SearchName + " " + record.SourceUrl);
        return true;
    }));
    EXPECT_EQ(read, std::vector<std::string>{"Herons http://example.org/heron.jpg"});
    // An unknown name gives no search, and the problem quotes the name that was asked for.
    EXPECT_FALSE(reader.FindSearch("Owls"));
    EXPECT_NE(reader.Problem().find("no search named \"Owls\""), std::string::npos);
}

TEST_F(ServerCatalog, AServerThatWentAwayIsReachedAgainWithoutARestart) {
    TTestDatabase db(TCatalogKind::PostgreSQL);
    TTestPostgres& postgres = TTestPostgres::Server();
    // The first call opens the connection this thread then keeps for later calls.
    ASSERT_TRUE(GetDownloadedPicCount(4).Ok()); // the thread keeps its connection open
    // The session the restarted server ended is noticed before it is used: the first
    // operation afterwards already works.
    postgres.StopServer();
    postgres.StartServer();
    const TStoreResult<int> restarted = GetDownloadedPicCount(4);
    EXPECT_TRUE(restarted.Ok()) << restarted.Error();
    // While it is away, an operation fails at once in plain words; then works again.
    postgres.StopServer();
    const TStoreResult<int> away = GetDownloadedPicCount(4);
    postgres.StartServer();
    EXPECT_FALSE(away.Ok());
    EXPECT_NE(away.Error().find("cannot reach"), std::string::npos) << away.Error();
    // After the failure, the same thread reaches the server again without a restart.
    const TStoreResult<int> back = GetDownloadedPicCount(4);
    EXPECT_TRUE(back.Ok()) << back.Error();
}
