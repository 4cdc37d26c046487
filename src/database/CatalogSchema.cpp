#include "database/CatalogSchema.h"

#include "core/DebugTrace.h"
#include "core/Errors.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "database/HeldAddressStore.h"
#include "database/PictureStore.h"

#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
struct TUpgradeStep {
    int To; // the version the step brings the catalog to, from To - 1
    std::vector<const char*> Statements;
    // Work on the rows the statements cannot express, in the same transaction; may be null.
    void (*Rows)(TConnection& connection) = nullptr;
};

// The addresses a catalog's pictures came from count as held by their searches, in the
// normalised form a crawl compares, so that a search upgraded from version 2 does not store
// again the pictures it already has.
void HoldStoredAddresses(TConnection& connection) {
    QSqlQuery pictures = connection.Prepare(
        "select distinct SearchId, SrcPicUrl from Picture where coalesce(SrcPicUrl, '') <> ''");
    connection.Run(pictures);
    while (pictures.next())
        HoldAddress(connection, pictures.value(0).toInt(),
                    pictures.value(1).toString().toStdString());
}

// On a server every write to the searches, pictures and filters leaves its mark (see
// TCatalogDialect::ChangeMarkTriggers); a file has one writer and no marks.
void MarkChanges(TConnection& connection) {
    for (const std::string& statement : connection.Dialect().ChangeMarkTriggers())
        connection.Exec(statement);
}

// Whether every table in ChangeMarkedTables has its trigger on the server.
bool HasEveryChangeMark(TConnection& connection) {
    std::string names;
    for (const char* table : ChangeMarkedTables) {
        std::string name = std::string(table) + "changed";
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        names += (names.empty() ? "'" : ", '") + name + "'";
    }
    QSqlQuery count = connection.Prepare(
        "select count(*) from pg_trigger where not tgisinternal and tgname in (" + names + ")");
    connection.Run(count);
    return count.next() && count.value(0).toLongLong() == std::ssize(ChangeMarkedTables);
}

// A server catalog made at version 4 before filters left their marks gets the missing
// trigger at a start. Only the tables' owner may make one: another user's start goes on
// without (the windows then follow its filter changes at their next change of another kind).
void AddChangeMarks(const TCatalogLocation& location) {
    try {
        TConnection connection(location, true);
        MarkChanges(connection);
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
    }
}

// The version-1 tables of a server's catalog, as db/schema.sql makes them in a file: the
// same columns and indexes in PostgreSQL's types, its texts compared without regard to case
// through a collation of that name, and the same four filters. The sort keys' indexes hold
// Null first, as the pages order it (TCatalogDialect::NullsAsSmallest), so that a page is
// read from the index both going up and going down.
std::vector<std::string> ServerBaseStatements(const TCatalogDialect& dialect) {
    std::vector<std::string> statements = {
        "CREATE COLLATION IF NOT EXISTS nocase (provider = icu, locale = 'und-u-ks-level2', "
        "deterministic = false)",
        "CREATE TABLE Search (SearchId INTEGER NOT NULL PRIMARY KEY, SearchName TEXT NOT NULL "
        "DEFAULT '' COLLATE nocase, SearchKeyword TEXT NOT NULL DEFAULT '', SearchDate "
        "DOUBLE PRECISION NOT NULL DEFAULT 0, DownloadType INTEGER NOT NULL DEFAULT 0, "
        "MatureType INTEGER NOT NULL DEFAULT 0, FilterId INTEGER NOT NULL DEFAULT 0, KeepTime "
        "INTEGER NOT NULL DEFAULT 0, KeepStructure INTEGER NOT NULL DEFAULT 0, PicNamePattern "
        "TEXT NOT NULL DEFAULT '0', GooglePageNum INTEGER NOT NULL DEFAULT 0, YahooPageNum "
        "INTEGER NOT NULL DEFAULT 0, PicSearchPageNum INTEGER NOT NULL DEFAULT 0, DittoPageNum "
        "INTEGER NOT NULL DEFAULT 0, ClipartPageNum INTEGER NOT NULL DEFAULT 0, CorbisPageNum "
        "INTEGER NOT NULL DEFAULT 0)",
        "CREATE INDEX SearchByName ON Search (SearchName)",
        "CREATE TABLE Picture (PictureId INTEGER PRIMARY KEY, SearchId INTEGER NOT NULL, "
        "SrcPicHeight INTEGER NOT NULL DEFAULT 0, SrcPicWidth INTEGER NOT NULL DEFAULT 0, "
        "SrcPicSize INTEGER NOT NULL DEFAULT 0, SrcPicUrl TEXT COLLATE nocase, SrcPicReferUrl "
        "TEXT COLLATE nocase, SrcPicDownloadDate DOUBLE PRECISION, SrcPicCreationDate DOUBLE "
        "PRECISION, SrcPicBPP INTEGER NOT NULL DEFAULT 0, SrcPicType TEXT COLLATE nocase, "
        "IsSrcPicDownloading INTEGER NOT NULL DEFAULT 0, ThumbUrl TEXT, ThumbDownloadDate DOUBLE "
        "PRECISION, ThumbType TEXT, PicName TEXT COLLATE nocase, SaveAs TEXT)",
        "CREATE INDEX PictureBySearch ON Picture (SearchId, ThumbDownloadDate, "
        "SrcPicDownloadDate)",
        "CREATE INDEX PictureBySearchId ON Picture (SearchId)",
        "CREATE INDEX PictureByHeight ON Picture (SearchId, SrcPicHeight NULLS FIRST)",
        "CREATE INDEX PictureByWidth ON Picture (SearchId, SrcPicWidth NULLS FIRST)",
        "CREATE INDEX PictureBySize ON Picture (SearchId, SrcPicSize NULLS FIRST)",
        "CREATE INDEX PictureByUrl ON Picture (SearchId, SrcPicUrl NULLS FIRST)",
        "CREATE INDEX PictureByReferrer ON Picture (SearchId, SrcPicReferUrl NULLS FIRST)",
        "CREATE INDEX PictureByCreateDate ON Picture (SearchId, SrcPicCreationDate NULLS FIRST)",
        "CREATE INDEX PictureByDownloadDate ON Picture (SearchId, (" +
            DownloadDateExpression(dialect) + ") NULLS FIRST)",
        "CREATE INDEX PictureByBPP ON Picture (SearchId, SrcPicBPP NULLS FIRST)",
        "CREATE INDEX PictureByType ON Picture (SearchId, SrcPicType NULLS FIRST)",
        "CREATE INDEX PictureByName ON Picture (SearchId, PicName NULLS FIRST)",
        "CREATE INDEX PictureByArea ON Picture (SearchId, (SrcPicWidth * SrcPicHeight) NULLS "
        "FIRST)",
        "CREATE TABLE Filter (FilterName TEXT NOT NULL UNIQUE COLLATE nocase, FilterId INTEGER "
        "GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, MinBPP INTEGER NOT NULL DEFAULT 0, "
        "MaxBPP INTEGER NOT NULL DEFAULT 0, MinWidth INTEGER NOT NULL DEFAULT 0, MaxWidth "
        "INTEGER NOT NULL DEFAULT 0, MinHeight INTEGER NOT NULL DEFAULT 0, MaxHeight INTEGER NOT "
        "NULL DEFAULT 0, MinFileSize INTEGER NOT NULL DEFAULT 0, MaxFileSize INTEGER NOT NULL "
        "DEFAULT 0, IsGetJpg INTEGER NOT NULL DEFAULT 1, IsGetPng INTEGER NOT NULL DEFAULT 1, "
        "IsGetGif INTEGER NOT NULL DEFAULT 1, Postfixs TEXT NOT NULL DEFAULT '')",
        "INSERT INTO Filter (FilterName, MinWidth, MinHeight, MinBPP, IsGetGif) VALUES "
        "('Wallpaper', 1024, 768, 16, 0)",
        "INSERT INTO Filter (FilterName, MaxWidth, MaxHeight, IsGetJpg) VALUES ('Small Icons', "
        "64, 64, 0)",
        "INSERT INTO Filter (FilterName, MinWidth, MinHeight, MinFileSize, IsGetPng, IsGetGif) "
        "VALUES ('Large Photos', 1600, 1200, 200, 0, 0)",
        "INSERT INTO Filter (FilterName, MaxBPP) VALUES ('Black and White', 1)"};
    return statements;
}

const std::vector<TUpgradeStep>& UpgradeSteps() {
    static const std::vector<TUpgradeStep> steps = {
        {2,
         {"CREATE TABLE IF NOT EXISTS SearchEngine (SearchId INTEGER NOT NULL, Engine TEXT NOT "
          "NULL, PageNum INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (SearchId, Engine))",
          "CREATE TABLE IF NOT EXISTS PictureProvenance (PictureId INTEGER PRIMARY KEY, "
          "License TEXT NOT NULL DEFAULT '', Creator TEXT NOT NULL DEFAULT '', "
          "LandingUrl TEXT NOT NULL DEFAULT '')",
          "CREATE TABLE IF NOT EXISTS EngineReport (SearchId INTEGER NOT NULL, Engine TEXT NOT "
          "NULL, PagesFetched INTEGER NOT NULL DEFAULT 0, RecordsFound INTEGER NOT NULL DEFAULT "
          "0, RecordsKept INTEGER NOT NULL DEFAULT 0, LastError TEXT NOT NULL DEFAULT '', "
          "PRIMARY KEY (SearchId, Engine))",
          "CREATE TRIGGER IF NOT EXISTS EngineReportOfDeletedSearch AFTER DELETE ON Search "
          "BEGIN DELETE FROM EngineReport WHERE SearchId = old.SearchId; END",
          "CREATE TRIGGER IF NOT EXISTS SearchEngineOfDeletedSearch AFTER DELETE ON Search "
          "BEGIN DELETE FROM SearchEngine WHERE SearchId = old.SearchId; END",
          "CREATE TRIGGER IF NOT EXISTS ProvenanceOfDeletedPicture AFTER DELETE ON Picture "
          "BEGIN DELETE FROM PictureProvenance WHERE PictureId = old.PictureId; END"}},
        {3,
         {"CREATE TABLE IF NOT EXISTS HeldAddress (SearchId INTEGER NOT NULL, Address TEXT NOT "
          "NULL, PRIMARY KEY (SearchId, Address)) WITHOUT ROWID",
          "CREATE TRIGGER IF NOT EXISTS HeldAddressOfDeletedSearch AFTER DELETE ON Search "
          "BEGIN DELETE FROM HeldAddress WHERE SearchId = old.SearchId; END",
          "ALTER TABLE EngineReport ADD COLUMN RecordsHeld INTEGER NOT NULL DEFAULT 0",
          "ALTER TABLE Picture ADD COLUMN SrcPicSha256 TEXT",
          "ALTER TABLE Picture ADD COLUMN DuplicateOf INTEGER NOT NULL DEFAULT 0",
          "CREATE INDEX IF NOT EXISTS PictureBySha256 ON Picture (SrcPicSha256) WHERE "
          "SrcPicSha256 IS NOT NULL",
          "ALTER TABLE PictureProvenance ADD COLUMN Title TEXT NOT NULL DEFAULT ''",
          "ALTER TABLE PictureProvenance ADD COLUMN CreatorUrl TEXT NOT NULL DEFAULT ''",
          "ALTER TABLE PictureProvenance ADD COLUMN LicenseVersion TEXT NOT NULL DEFAULT ''",
          "ALTER TABLE PictureProvenance ADD COLUMN LicenseUrl TEXT NOT NULL DEFAULT ''",
          "ALTER TABLE PictureProvenance ADD COLUMN Engine TEXT NOT NULL DEFAULT ''",
          "ALTER TABLE PictureProvenance ADD COLUMN FoundDate REAL NOT NULL DEFAULT 0"},
         HoldStoredAddresses},
        {4,
         {"CREATE TABLE IF NOT EXISTS SearchLease (SearchId INTEGER NOT NULL PRIMARY KEY, "
          "Machine TEXT NOT NULL, ProcessId INTEGER NOT NULL, LeaseUntil REAL NOT NULL)",
          "CREATE TRIGGER IF NOT EXISTS SearchLeaseOfDeletedSearch AFTER DELETE ON Search "
          "BEGIN DELETE FROM SearchLease WHERE SearchId = old.SearchId; END",
          "CREATE TABLE IF NOT EXISTS CatalogChange (Writer TEXT NOT NULL PRIMARY KEY, Mark "
          "BIGINT NOT NULL DEFAULT 0)",
          "ALTER TABLE Picture ADD COLUMN Machine TEXT NOT NULL DEFAULT ''",
          "ALTER TABLE Picture ADD COLUMN StorageDir TEXT NOT NULL DEFAULT ''"},
         MarkChanges},
    };
    return steps;
}

// The user_version in the file's header (bytes 60 to 63, big-endian), for a file whose
// WAL keeps a read-only connection out; -1 when the file is no SQLite database.
int HeaderVersion(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char bytes[64] = {};
    static const char magic[] = "SQLite format 3";
    if (!in.read(reinterpret_cast<char*>(bytes), sizeof bytes) ||
        std::memcmp(bytes, magic, sizeof magic) != 0)
        return -1;
    return int((unsigned(bytes[60]) << 24) | (unsigned(bytes[61]) << 16) |
               (unsigned(bytes[62]) << 8) | unsigned(bytes[63]));
}

// Runs a query of one integer on a read-only connection; nullopt when it cannot.
struct TReadOnly {
    sqlite3* Db = nullptr;
    explicit TReadOnly(const std::string& file) {
        if (sqlite3_open_v2(file.c_str(), &Db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(Db);
            Db = nullptr;
        }
    }
    ~TReadOnly() { sqlite3_close(Db); }
    bool Int(const char* sql, long long& value) const {
        sqlite3_stmt* statement = nullptr;
        bool read = Db && sqlite3_prepare_v2(Db, sql, -1, &statement, nullptr) == SQLITE_OK &&
                    sqlite3_step(statement) == SQLITE_ROW;
        if (read)
            value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return read;
    }
};

// Which of the tables that tell a catalog's version a file has.
enum TTableFlags { HasSearch = 1, HasEngineReport = 2 };

// version: the recorded one; tables: TTableFlags, which tell what a file that records no
// version holds.
TCatalogState Classified(const std::string& file, int version, int tables) {
    TCatalogState state;
    state.Version = version != 0 ? version : (tables & HasEngineReport) ? 2 : 1;
    state.Recorded = version != 0;
    if (version == 0 && !(tables & HasSearch)) {
        state.Kind = TCatalogState::TKind::NotACatalog;
        state.Problem = file + " is not a Kestra catalog: it has no table of searches.";
    } else if (state.Version > CatalogSchemaVersion) {
        state.Kind = TCatalogState::TKind::Newer;
        state.Problem = "The catalog " + file + " was made by a newer Kestra (its version is " +
                        std::to_string(state.Version) + "; this Kestra knows versions up to " +
                        std::to_string(CatalogSchemaVersion) +
                        "). Kestra leaves it untouched and ends: start the newer Kestra, or "
                        "put back a copy of the catalog from before.";
    } else {
        state.Kind = state.Version == CatalogSchemaVersion ? TCatalogState::TKind::Current
                                                           : TCatalogState::TKind::Older;
    }
    return state;
}

std::string BackupName(const std::string& file, int version) {
    const fs::path path(file);
    const std::string stem = path.stem().string() + ".v" + std::to_string(version);
    for (int n = 1;; ++n) {
        const std::string name = stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".mdb";
        const fs::path candidate = path.parent_path() / name;
        if (!PathTaken(candidate.string()))
            return candidate.string();
    }
}

int VersionIn(TConnection& connection) {
    QSqlQuery query = connection.Prepare(connection.Dialect().ReadVersion());
    connection.Run(query);
    return query.next() ? query.value(0).toInt() : 0;
}

// Runs statements written for SQLite on the connection's kind of catalog.
void ExecSchema(TConnection& connection, const std::vector<std::string>& statements) {
    for (const std::string& statement : statements)
        for (const std::string& translated : connection.Dialect().SchemaStatements(statement))
            connection.Exec(translated);
}

void RunStep(TConnection& connection, const TUpgradeStep& step,
             const std::vector<std::string>& statements) {
    const TCatalogDialect& dialect = connection.Dialect();
    connection.BeginImmediate();
    try {
        ExecSchema(connection, dialect.SchemaLock());
        ExecSchema(connection, dialect.VersionTable());
        // Read again inside the transaction: the file may say more than its header did.
        const int version = std::max(VersionIn(connection), step.To - 1);
        if (dialect.IsServer() && version >= step.To) {
            connection.Commit(); // another program took the step while this one waited
            return;
        }
        if (version != step.To - 1)
            throw EDatabaseError("the catalog is at version " + std::to_string(version) + ", not " +
                                 std::to_string(step.To - 1));
        ExecSchema(connection, statements);
        if (step.Rows)
            step.Rows(connection);
        connection.Exec(dialect.WriteVersion(step.To));
        connection.Commit();
    } catch (...) {
        connection.Rollback();
        throw;
    }
}

void RunStep(TConnection& connection, const TUpgradeStep& step) {
    RunStep(connection, step, {step.Statements.begin(), step.Statements.end()});
}

// Every step above result.To, in order, each recorded in result as it ends; a file and a
// server take the same steps.
void RunStepsAbove(TConnection& connection, TCatalogUpgrade& result) {
    for (const TUpgradeStep& step : UpgradeSteps()) {
        if (step.To <= result.To)
            continue;
        RunStep(connection, step);
        result.To = step.To;
        result.Upgraded = true;
    }
}

// The state of a server's catalog: which of its tables the database has and the version
// it records.
TCatalogState ReadServerState(const TCatalogLocation& location) {
    TCatalogState state;
    const std::string where = location.Describe();
    TConnection connection(location, true);
    if (!connection.IsOpen()) {
        state.Kind = TCatalogState::TKind::Unreadable;
        state.Problem = connection.OpenProblem();
        return state;
    }
    try {
        QSqlQuery tables = connection.Prepare(
            "select to_regclass('search') is not null, to_regclass('enginereport') is not null, "
            "to_regclass('catalogversion') is not null");
        connection.Run(tables);
        tables.next();
        const bool search = tables.value(0).toBool(), engineReport = tables.value(1).toBool(),
                   versioned = tables.value(2).toBool();
        tables.finish();
        if (!search && !versioned) {
            state.Kind = TCatalogState::TKind::Empty;
            state.Problem = "The database " + where + " holds no catalog yet.";
            return state;
        }
        const int version = versioned ? VersionIn(connection) : 0;
        state = Classified(where, version,
                           (search ? HasSearch : 0) | (engineReport ? HasEngineReport : 0));
        // Looked up here, on the connection at hand: making a trigger locks its table
        // against the other programs' writes, so it is made only when missing.
        if (state.Kind == TCatalogState::TKind::Current)
            state.MarksMissing = !HasEveryChangeMark(connection);
        return state;
    } catch (const std::exception& error) {
        state.Kind = TCatalogState::TKind::Unreadable;
        state.Problem = "Kestra cannot read its catalog " + where + ": " + error.what();
        return state;
    }
}

// Makes an empty server's catalog (Empty) and brings an older one up to the newest version.
TCatalogUpgrade UpgradeServerCatalog(const TCatalogLocation& location, const TCatalogState& state) {
    TCatalogUpgrade result;
    result.From = result.To = state.Kind == TCatalogState::TKind::Empty ? 0 : state.Version;
    if (state.Kind == TCatalogState::TKind::Current && state.Recorded) {
        if (state.MarksMissing)
            AddChangeMarks(location);
        return result;
    }
    if (state.Kind != TCatalogState::TKind::Older && state.Kind != TCatalogState::TKind::Current &&
        state.Kind != TCatalogState::TKind::Empty) {
        result.Problem = state.Problem;
        return result;
    }
    try {
        TConnection connection(location, true);
        if (state.Kind == TCatalogState::TKind::Current) {
            RunStep(connection, {state.Version, {}});
            return result;
        }
        if (result.To == 0) {
            RunStep(connection, {1, {}}, ServerBaseStatements(connection.Dialect()));
            result.To = 1;
            result.Upgraded = true;
        }
        RunStepsAbove(connection, result);
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
        result.Problem = "Kestra could not bring the catalog " + location.Describe() +
                         " from version " + std::to_string(result.To) + " to version " +
                         std::to_string(CatalogSchemaVersion) + ": " + error.what();
    }
    return result;
}
} // namespace

TCatalogState ReadCatalogState(const std::string& file) {
    std::error_code error;
    if (!fs::exists(file, error)) {
        TCatalogState state;
        state.Problem = "The catalog " + file + " is missing.";
        return state;
    }
    const TReadOnly db(file);
    long long version = 0, tables = 0;
    if (db.Int("PRAGMA user_version", version) &&
        db.Int("select (select count(*) from sqlite_master where type = 'table' and name = "
               "'Search') + 2 * (select count(*) from sqlite_master where type = 'table' and "
               "name = 'EngineReport')",
               tables))
        return Classified(file, int(version), int(tables));
    // A WAL without its -shm keeps a read-only connection out; the header still tells.
    const int header = HeaderVersion(file);
    if (header > 0)
        return Classified(file, header, HasSearch);
    TCatalogState state;
    state.Kind = TCatalogState::TKind::Unreadable;
    state.Problem = "Kestra cannot read its catalog " + file + ".";
    return state;
}

TCatalogUpgrade UpgradeCatalog(const std::string& file) {
    return UpgradeCatalog(file, ReadCatalogState(file));
}

TCatalogUpgrade UpgradeCatalog(const std::string& file, const TCatalogState& state) {
    TCatalogUpgrade result;
    result.From = result.To = state.Version;
    if (state.Kind == TCatalogState::TKind::Current && state.Recorded)
        return result;
    if (state.Kind != TCatalogState::TKind::Older && state.Kind != TCatalogState::TKind::Current) {
        result.Problem = state.Problem;
        return result;
    }
    try {
        TConnection connection(file, true);
        if (state.Kind == TCatalogState::TKind::Current) {
            // Today's tables without their version: only the version is written, so that
            // every later step finds it.
            RunStep(connection, {state.Version, {}});
            return result;
        }
        // A whole copy of the catalog as it is, its WAL included, before anything changes.
        result.BackupFile = BackupName(file, state.Version);
        connection.Exec("VACUUM INTO " + SqlTextLiteral(result.BackupFile));
        RunStepsAbove(connection, result);
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
        result.Problem = "Kestra could not upgrade its catalog " + file + " from version " +
                         std::to_string(result.To) + ": " + error.what();
    }
    return result;
}

TCatalogState ReadCatalogState(const TCatalogLocation& location) {
    return location.IsServer() ? ReadServerState(location) : ReadCatalogState(location.File);
}

TCatalogUpgrade UpgradeCatalog(const TCatalogLocation& location) {
    return UpgradeCatalog(location, ReadCatalogState(location));
}

TCatalogUpgrade UpgradeCatalog(const TCatalogLocation& location, const TCatalogState& state) {
    return location.IsServer() ? UpgradeServerCatalog(location, state)
                               : UpgradeCatalog(location.File, state);
}
