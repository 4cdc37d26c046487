#pragma once
// One database connection for one operation.
//
// Every store operation makes a TConnection, runs its statements and lets it go before
// returning. It takes the connection the thread keeps open between operations
// (KeptConnection.h); nested in another on the same thread, beside a statement still
// running on the kept one, or to another file, it opens and closes its own. The TConnection holds
// the compaction gate in shared mode while it lives (see DatabaseGate.h).
//
// The file is opened through the URI "file:<percent-encoded path>?mode=rw", so a missing
// database file fails to open and is never created. Every connection sets a busy timeout
// and journal_mode=WAL, so crawl threads and download workers write side by side; a write
// transaction starts with the statement BEGIN IMMEDIATE (a deferred BEGIN that reads before
// it writes fails under concurrent writers even with a busy timeout).
//
// Writers of this process queue on one lock before they ask SQLite for its write lock (a
// transaction from BEGIN IMMEDIATE to COMMIT or ROLLBACK, a write statement outside one):
// SQLite's busy handler would otherwise sleep in steps of milliseconds while another
// thread writes, which made every crawl and download wait for nothing. Readers never
// queue; the busy timeout stays for what this process does not hold (checkpoints).
//
// A catalog on a PostgreSQL server (CurrentCatalog()) is opened the same way with Qt's
// PostgreSQL driver; what its statements spell differently comes from Dialect() (see
// CatalogDialect.h).
//
// Statements are written in the store's own dialect; only "select top N" is rewritten
// (RewriteTop), here and nowhere else. Statement errors are thrown as EDatabaseError.
#include "database/CatalogDialect.h"
#include "database/ConnectionOptions.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <memory>
#include <mutex>
#include <string>

// "select top N rest" becomes "select rest LIMIT N" (case-insensitive, leading blanks
// allowed); any other statement comes back unchanged. With skip > 0 the first skip rows of
// the N are left out in the database ("LIMIT N-skip OFFSET skip"), which yields the same
// rows in the same order as reading N rows and moving past the first skip.
std::string RewriteTop(const std::string& statement, int skip = 0);

// text as an SQL text literal: single quotes, a quote inside doubled. (A double-quoted text
// could be read as a column name: a search named SearchName would match every row.) For
// the few statements that cannot take a bound value (VACUUM INTO).
std::string SqlTextLiteral(const std::string& text);

class TConnection {
public:
    // Opens the program's catalog: CurrentCatalog(), by default the data folder +
    // DatabaseFileName. A failure to open is written to the debug trace; every statement
    // then throws EDatabaseError.
    TConnection();
    // Opens another file. With holdGate false the caller already holds the gate
    // exclusively (compaction).
    TConnection(const std::string& file, bool holdGate);
    // Opens another catalog, a file or a server's.
    TConnection(const TCatalogLocation& location, bool holdGate);
    ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    bool IsOpen() const;
    // Why the catalog could not be opened; empty when it is open.
    const std::string& OpenProblem() const { return OpenProblem_; }
    const TCatalogDialect& Dialect() const { return Dialect_; }
    // Runs a statement without parameters.
    void Exec(const std::string& statement);
    // A forward-only prepared statement; bind its parameters, then Run it. skip: see
    // RewriteTop. The query must be destroyed before the connection.
    QSqlQuery Prepare(const std::string& statement, int skip = 0);
    // On the thread's kept connection, the statement prepared there before (or now), until
    // Release gives it back; nullptr elsewhere, or when it is in use: Prepare one then.
    QSqlQuery* TakeKept(const std::string& statement, int skip = 0);
    void Release(QSqlQuery& kept);
    void Run(QSqlQuery& query);

    // Runs a prepared statement inside a write transaction (see BeginImmediate); rolls back and
    // throws on failure (the query keeps its error, see IsKeyTakenError). The rows it changed.
    int RunInTransaction(QSqlQuery& query);

    // Queues for the write lock, then begins the transaction (BEGIN IMMEDIATE on SQLite,
    // TCatalogDialect::BeginWrite).
    void BeginImmediate();
    // Commits and gives the write lock to the next writer. A commit that fails leaves the
    // transaction open: Rollback it.
    void Commit();
    // Rolls back an open transaction and gives the write lock on; never throws.
    void Rollback() noexcept;

    QSqlDatabase& Database() { return Db_; }

private:
    void RequireOpen() const;
    // Runs a statement text as it is.
    void ExecRaw(const std::string& statement);

    TCatalogDialect Dialect_;
    std::string OpenProblem_;
    std::unique_ptr<class TSharedGateHold> Gate_;
    QString Name_;
    QSqlDatabase Db_;
    // Held from BEGIN IMMEDIATE to the end of the transaction (see the top of this file).
    std::unique_lock<std::recursive_mutex> Writer_;
    bool Kept_ = false; // Db_ is the thread's kept connection
};

// Throws EDatabaseError with the query's last error when ok is false.
void CheckQuery(bool ok, const QSqlQuery& query, const char* what);

// True when a failed insert was refused because a row with the same key exists.
bool IsKeyTakenError(const QSqlQuery& query);

// Bindings that keep the store's types: texts as text (an empty text stays empty, never
// Null), booleans as 0/1, date-times as REAL day numbers, Null when asked for.
QVariant TextValue(const std::string& text);
QVariant BoolValue(bool value);
QVariant NullValue();
