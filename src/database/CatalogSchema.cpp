#include "database/CatalogSchema.h"

#include "core/DebugTrace.h"
#include "core/Errors.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "database/HeldAddressStore.h"

#include <QSqlQuery>
#include <QVariant>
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
    QSqlQuery query = connection.Prepare("PRAGMA user_version");
    connection.Run(query);
    return query.next() ? query.value(0).toInt() : 0;
}

void RunStep(TConnection& connection, const TUpgradeStep& step) {
    connection.BeginImmediate();
    try {
        // Read again inside the transaction: the file may say more than its header did.
        const int version = std::max(VersionIn(connection), step.To - 1);
        if (version != step.To - 1)
            throw EDatabaseError("the catalog is at version " + std::to_string(version) + ", not " +
                                 std::to_string(step.To - 1));
        for (const char* statement : step.Statements)
            connection.Exec(statement);
        if (step.Rows)
            step.Rows(connection);
        connection.Exec("PRAGMA user_version = " + std::to_string(step.To));
        connection.Commit();
    } catch (...) {
        connection.Rollback();
        throw;
    }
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
        for (const TUpgradeStep& step : UpgradeSteps()) {
            if (step.To <= result.To)
                continue;
            RunStep(connection, step);
            result.To = step.To;
            result.Upgraded = true;
        }
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
        result.Problem = "Kestra could not upgrade its catalog " + file + " from version " +
                         std::to_string(result.To) + ": " + error.what();
    }
    return result;
}
