#pragma once
// One database connection for one operation.
//
// Every store operation opens its own connection, runs its statements and closes it before
// returning; nothing caches a connection between operations. The connection holds the
// compaction gate in shared mode while it lives (see DatabaseGate.h).
//
// The file is opened through the URI "file:<percent-encoded path>?mode=rw", so a missing
// database file fails to open and is never created. Every connection sets a busy timeout
// and journal_mode=WAL, so crawl threads and download workers write side by side; a write
// transaction starts with the statement BEGIN IMMEDIATE (a deferred BEGIN that reads before
// it writes fails under concurrent writers even with a busy timeout).
//
// Statements are written in the store's own dialect; only "select top N" is rewritten
// (RewriteTop), here and nowhere else. Statement errors are thrown as EDatabaseError.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <memory>
#include <string>

// Busy timeout of every connection, in milliseconds.
inline constexpr int DatabaseBusyTimeoutMs = 30000;

// "select top N rest" becomes "select rest LIMIT N" (case-insensitive, leading blanks
// allowed); any other statement comes back unchanged. With skip > 0 the first skip rows of
// the N are left out in the database ("LIMIT N-skip OFFSET skip"), which yields the same
// rows in the same order as reading N rows and moving past the first skip.
std::string RewriteTop(const std::string& statement, int skip = 0);

// The URI that every connection opens for the given file.
QString DatabaseUri(const std::string& file);

// Sets the options, pragmas and URI of a Qt connection for file and opens it; throws
// EDatabaseError when it cannot be opened (a missing file among other causes). The
// connection does not checkpoint the WAL when it closes.
void OpenDatabaseConnection(QSqlDatabase& db, const std::string& file);

// Whether an open connection, when it is the last one to close, folds the WAL into the
// database file and removes the -wal and -shm files.
void SetCheckpointOnClose(QSqlDatabase& db, bool allowed);

class TConnection {
public:
    // Opens the program's database file (the data folder + DatabaseFileName). A failure to open
    // is written to the debug trace; every statement then throws EDatabaseError.
    TConnection();
    // Opens another file. With holdGate false the caller already holds the gate
    // exclusively (compaction).
    TConnection(const std::string& file, bool holdGate);
    ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    bool IsOpen() const;
    // Runs a statement without parameters.
    void Exec(const std::string& statement);
    // A forward-only prepared statement; bind its parameters, then Run it. skip: see
    // RewriteTop. The query must be destroyed before the connection.
    QSqlQuery Prepare(const std::string& statement, int skip = 0);
    void Run(QSqlQuery& query);

    // Runs a prepared statement inside a BEGIN IMMEDIATE transaction; rolls back and throws
    // on failure (the query keeps its error, see IsKeyTakenError).
    void RunInTransaction(QSqlQuery& query);

    void BeginImmediate() { Exec("BEGIN IMMEDIATE"); }
    void Commit() { Exec("COMMIT"); }
    // Rolls back an open transaction; never throws.
    void Rollback() noexcept;

    QSqlDatabase& Database() { return Db_; }

private:
    void Open(const std::string& file);
    void RequireOpen() const;

    std::unique_ptr<class TSharedGateHold> Gate_;
    QString Name_;
    QSqlDatabase Db_;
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
