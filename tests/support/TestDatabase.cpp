/*
 * Sets up one test's catalog in a temporary folder: by default a SQLite file built from the schema
 * file, optionally a database on the shared PostgreSQL test server brought up by UpgradeCatalog.
 * Every constructor points the program directory at the folder. Only the PostgreSQL path also
 * makes it the current catalog, and the destructor undoes both. Exec and the Query helpers send
 * each statement to the backend Catalog_ names, opening a new SQLite handle per call.
 * BrokenReferences counts orphan rows for the references the schema relies on.
 */
#include "TestDatabase.h"

#include "TestPaths.h"
#include "TestPostgres.h"
#include "core/Globals.h"
#include "database/CatalogSchema.h"

#include <sqlite3.h>
#include <stdexcept>

namespace {
// One SQLite handle on an existing file; closed with the object.
class TRawDatabase {
public:
    explicit TRawDatabase(const std::string& path, int flags = SQLITE_OPEN_READWRITE) {
        // sqlite3_open_v2 can return a handle even on failure, so the message is read from it and
        // the handle closed. A null handle means SQLite could not allocate one.
        if (sqlite3_open_v2(path.c_str(), &Db_, flags, nullptr) != SQLITE_OK) {
            std::string message = Db_ ? sqlite3_errmsg(Db_) : "out of memory";
            sqlite3_close(Db_);
            throw std::runtime_error("cannot open " + path + ": " + message);
        }
        // Waits up to 30 s for locks held by other connections instead of failing at once with
        // SQLITE_BUSY.
        sqlite3_busy_timeout(Db_, 30000);
    }
    ~TRawDatabase() { sqlite3_close(Db_); }

    void Exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(Db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            // sqlite3_exec allocates the message, so it is freed before throwing.
            std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw std::runtime_error(message + " in: " + sql);
        }
    }

    // Calls read with the statement positioned on the first row, or with nullptr.
    template <class Read> auto First(const std::string& sql, Read read) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(Db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(Db_)) + " in: " + sql);
        int step = sqlite3_step(statement);
        // Only the first step runs: SQLITE_DONE means no row, and any other code is an error.
        if (step != SQLITE_ROW && step != SQLITE_DONE) {
            sqlite3_finalize(statement);
            throw std::runtime_error(std::string(sqlite3_errmsg(Db_)) + " in: " + sql);
        }
        // The statement is finalized after read returns, so read must copy anything it keeps from
        // the row.
        auto result = read(step == SQLITE_ROW ? statement : nullptr);
        sqlite3_finalize(statement);
        return result;
    }

private:
    sqlite3* Db_ = nullptr;
};
} // namespace

TTestDatabase::TTestDatabase() {
    MakeDatabaseFile(FilePath());
    SetProgramDir(Dir());
    Catalog_.File = FilePath();
}

// The file path is set, but no file is created.
TTestDatabase::TTestDatabase(TNoFile) {
    SetProgramDir(Dir());
    Catalog_.File = FilePath();
}

TTestDatabase::TTestDatabase(TCatalogKind kind) {
    SetProgramDir(Dir());
    if (kind == TCatalogKind::SQLite) {
        MakeDatabaseFile(FilePath());
        Catalog_.File = FilePath();
        return;
    }
    Catalog_ = TTestPostgres::Server().NewDatabase();
    // Construction aborts when the upgrade reports a Problem.
    const TCatalogUpgrade made = UpgradeCatalog(Catalog_);
    if (!made.Problem.empty())
        throw std::runtime_error(made.Problem);
    SetCurrentCatalog(Catalog_);
}

TTestDatabase::~TTestDatabase() {
    // Clears the catalog before the directory, the reverse of the constructor's steps.
    SetCurrentCatalog({});
    SetProgramDir("");
}

std::string TTestDatabase::FilePath() const {
    return Dir_.File(DatabaseFileName);
}

std::string TTestDatabase::OptionsSection() const {
    // Only server catalogs need an options section; SQLite gives an empty string.
    if (!Catalog_.IsServer())
        return {};
    return "[Catalog]\nKind=postgresql\nHost=" + Catalog_.Host +
           "\nPort=" + std::to_string(Catalog_.Port) + "\nDatabase=" + Catalog_.Database +
           "\nUser=" + Catalog_.User + "\nSslMode=" + Catalog_.SslMode + "\n";
}

void TTestDatabase::Exec(const std::string& sql) const {
    if (Catalog_.IsServer())
        return TTestPostgres::Server().Exec(Catalog_.Database, sql);
    TRawDatabase(FilePath()).Exec(sql);
}

long long TTestDatabase::QueryInt(const std::string& sql) const {
    if (Catalog_.IsServer())
        return TTestPostgres::Server().QueryFirst(Catalog_.Database, sql).toLongLong();
    return TRawDatabase(FilePath()).First(sql, [](sqlite3_stmt* row) {
        // A missing row reads as 0, just like a stored 0, while QueryIsNull counts a missing row
        // as null.
        return row ? static_cast<long long>(sqlite3_column_int64(row, 0)) : 0LL;
    });
}

std::string TTestDatabase::QueryText(const std::string& sql) const {
    if (Catalog_.IsServer())
        return TTestPostgres::Server().QueryFirst(Catalog_.Database, sql).toString().toStdString();
    return TRawDatabase(FilePath()).First(sql, [](sqlite3_stmt* row) {
        const unsigned char* text = row ? sqlite3_column_text(row, 0) : nullptr;
        // Copied before finalize; a NULL value or a missing row gives an empty string.
        return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
    });
}

bool TTestDatabase::QueryIsNull(const std::string& sql) const {
    if (Catalog_.IsServer())
        return !TTestPostgres::Server().QueryFirst(Catalog_.Database, sql).isValid();
    return TRawDatabase(FilePath()).First(sql, [](sqlite3_stmt* row) {
        return !row || sqlite3_column_type(row, 0) == SQLITE_NULL;
    });
}

std::string TTestDatabase::BrokenReferences() const {
    // The table that refers, its column, the table referred to and its key.
    static const char* const references[][4] = {
        {"Picture", "SearchId", "Search", "SearchId"},
        {"PictureProvenance", "PictureId", "Picture", "PictureId"},
        {"EngineReport", "SearchId", "Search", "SearchId"},
        {"SearchEngine", "SearchId", "Search", "SearchId"},
        {"HeldAddress", "SearchId", "Search", "SearchId"},
        {"SearchLease", "SearchId", "Search", "SearchId"},
    };
    std::string broken;
    // Counts referring rows whose key has no match, as in "select count(*) from Picture r where
    // not exists (select 1 from Search t where t.SearchId = r.SearchId)". A NULL column also
    // counts, since t.key = NULL is never true.
    for (const auto& [table, column, target, key] : references) {
        const long long count =
            QueryInt(std::string("select count(*) from ") + table + " r where not exists (select " +
                     "1 from " + target + " t where t." + key + " = r." + column + ")");
        if (count > 0)
            broken += std::to_string(count) + " " + table + " row(s) of no " + target + "; ";
    }
    return broken;
}

void TTestDatabase::MakeDatabaseFile(const std::string& path) {
    std::string schema = ReadWholeFile(SchemaFile());
    // An unreadable or empty schema aborts before any database file is opened or created.
    if (schema.empty())
        throw std::runtime_error("cannot read the schema " + SchemaFile());
    // One transaction without syncing: a test database need not survive a power cut.
    TRawDatabase(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
        .Exec("PRAGMA synchronous=OFF; BEGIN; " + schema + "\nCOMMIT;");
}
