#include "database/KeptConnection.h"

#include "core/DebugTrace.h"
#include "database/CatalogDialect.h"
#include "database/ConnectionOptions.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QThread>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace {
struct TKeptStatement {
    QSqlQuery Query;
    bool InUse = false;
};

struct TKept {
    QString Name;
    QSqlDatabase Db;
    std::unordered_map<QString, TKeptStatement> Statements; // of the open connection
    TCatalogLocation Location;
    ino_t Inode = 0;
    dev_t Device = 0;
    bool InUse = false;
    // When the file behind the name was last compared with the open one.
    std::chrono::steady_clock::time_point Checked{};
    // The window thread's last failure to reach the server, and why.
    std::chrono::steady_clock::time_point Unreached{};
    std::string UnreachedProblem;
};

// How long the window thread takes a server it could not reach as still out of reach: each
// try may wait out the connect time-out, and the window reads for every page it shows.
constexpr auto WindowReachInterval = std::chrono::seconds(3);

// How often a kept connection looks whether its file was replaced by hand: a look costs a
// system call, and a thread runs hundreds of operations a second.
constexpr auto FileCheckInterval = std::chrono::milliseconds(500);

// A store's statements are few, but some texts are made for the occasion (a page's
// offset, a filter's conditions): past this many the unused ones are let go.
constexpr size_t MaxKeptStatements = 64;

std::mutex KeptMutex;
std::vector<std::shared_ptr<TKept>> KeptList; // every thread's, for CloseKeptConnections
std::atomic<unsigned long long> KeptCounter{0};

// Closes the thread's kept connection when the thread ends.
struct TThreadKept {
    std::shared_ptr<TKept> Kept;
    ~TThreadKept() {
        if (!Kept)
            return;
        std::lock_guard lock(KeptMutex);
        std::erase(KeptList, Kept);
        Kept->Statements.clear();
        Kept->Db.close();
        Kept->Db = QSqlDatabase();
        QSqlDatabase::removeDatabase(Kept->Name);
    }
};
thread_local TThreadKept ThreadKept;

// Whether a statement of the connection is still under way (stepped, neither done nor
// reset): one kept open somewhere (a list that reads as it is shown) holds a read
// snapshot, and every statement run beside it on that connection would read the catalog
// as it was then. An operation never takes such a connection; it opens one of its own.
bool HoldsSnapshot(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    for (sqlite3_stmt* statement = sqlite3_next_stmt(connection, nullptr); statement;
         statement = sqlite3_next_stmt(connection, statement))
        if (sqlite3_stmt_busy(statement))
            return true;
    return false;
}

bool IsWindowThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool SameFile(const TKept& kept, const std::string& file, const struct stat& info) {
    return kept.Location.File == file && kept.Inode == info.st_ino && kept.Device == info.st_dev;
}

// A new kept record whose connection uses the location's driver.
std::shared_ptr<TKept> NewKept(const TCatalogLocation& location) {
    auto kept = std::make_shared<TKept>();
    kept->Name = QStringLiteral("kestra-kept-%1").arg(++KeptCounter);
    kept->Db = QSqlDatabase::addDatabase(
        QString::fromLatin1(TCatalogDialect(location.Kind).DriverName()), kept->Name);
    kept->Location.Kind = location.Kind;
    KeptList.push_back(kept);
    return kept;
}

// Opens the kept connection on location; false (traced, the reason in problem) when it
// cannot.
bool OpenKept(TKept& kept, const TCatalogLocation& location, std::string& problem) {
    kept.Statements.clear(); // statements go before their connection
    kept.Db.close();
    try {
        OpenCatalogConnection(kept.Db, location);
        if (!location.IsServer() && !IsWindowThread())
            StopMappingPages(kept.Db);
    } catch (const std::exception& error) {
        kept.Db.close();
        KESTRA_TRACE(error.what());
        problem = error.what();
        return false;
    }
    kept.Location = location;
    return true;
}

// Closes and forgets a kept connection that is not in use (its driver no longer fits).
void DropKept(std::shared_ptr<TKept>& kept) {
    kept->Statements.clear();
    kept->Db.close();
    kept->Db = QSqlDatabase();
    QSqlDatabase::removeDatabase(kept->Name);
    std::erase(KeptList, kept);
    kept.reset();
}

// Opens the thread's kept server connection; on the window thread a server not reached
// a moment ago is not tried again yet, so that the window does not wait for every read.
bool OpenKeptServer(TKept& kept, const TCatalogLocation& location, std::string& problem) {
    const bool window = IsWindowThread();
    const auto now = std::chrono::steady_clock::now();
    if (window && !kept.UnreachedProblem.empty() && now - kept.Unreached < WindowReachInterval &&
        kept.Location == location) {
        problem = kept.UnreachedProblem;
        return false;
    }
    if (OpenKept(kept, location, problem)) {
        kept.UnreachedProblem.clear();
        return true;
    }
    kept.Location = location;
    if (window && IsServerUnreachable(problem)) {
        kept.Unreached = now;
        kept.UnreachedProblem = problem;
    }
    return false;
}

// The thread's kept connection to a server's catalog. One whose server went away is given
// up with its prepared statements, and opened anew.
QSqlDatabase* TakeKeptServerConnection(std::shared_ptr<TKept>& kept,
                                       const TCatalogLocation& location, std::string& problem) {
    if (!kept)
        kept = NewKept(location);
    if (kept->InUse)
        return nullptr;
    const bool usable =
        kept->Db.isOpen() && kept->Location == location && !ServerConnectionLost(kept->Db.driver());
    if (!usable && !OpenKeptServer(*kept, location, problem))
        return nullptr;
    kept->InUse = true;
    return &kept->Db;
}
} // namespace

QSqlDatabase* TakeKeptConnection(const TCatalogLocation& location, std::string& problem) {
    std::lock_guard lock(KeptMutex);
    std::shared_ptr<TKept>& kept = ThreadKept.Kept;
    if (kept && kept->Db.isOpen() && HoldsSnapshot(kept->Db))
        return nullptr;
    if (kept && kept->Location.Kind != location.Kind) {
        if (kept->InUse)
            return nullptr;
        DropKept(kept);
    }
    if (location.IsServer())
        return TakeKeptServerConnection(kept, location, problem);
    const std::string& file = location.File;
    const auto now = std::chrono::steady_clock::now();
    if (kept && !kept->InUse && kept->Db.isOpen() && kept->Location.File == file &&
        now - kept->Checked < FileCheckInterval) {
        kept->InUse = true;
        return &kept->Db;
    }
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return nullptr; // a missing file fails in the caller's own connection, as always
    if (!kept)
        kept = NewKept(location);
    if (kept->InUse)
        return nullptr;
    kept->Checked = now;
    if (kept->Db.isOpen() && SameFile(*kept, file, info)) {
        kept->InUse = true;
        return &kept->Db;
    }
    std::string fileProblem; // a file's connection is tried again by the caller, as always
    if (!OpenKept(*kept, location, fileProblem))
        return nullptr;
    kept->Inode = info.st_ino;
    kept->Device = info.st_dev;
    kept->InUse = true;
    return &kept->Db;
}

void ReturnKeptConnection() {
    std::lock_guard lock(KeptMutex);
    if (ThreadKept.Kept)
        ThreadKept.Kept->InUse = false;
}

QSqlQuery* TakeKeptStatement(const QString& sql) {
    // Only the thread itself touches its statements while its connection is in use.
    const std::shared_ptr<TKept>& kept = ThreadKept.Kept;
    if (!kept || !kept->InUse || !kept->Db.isOpen())
        return nullptr;
    if (kept->Statements.size() >= MaxKeptStatements && !kept->Statements.contains(sql))
        std::erase_if(kept->Statements, [](const auto& entry) { return !entry.second.InUse; });
    TKeptStatement& statement = kept->Statements[sql];
    if (statement.InUse)
        return nullptr;
    if (statement.Query.lastQuery().isEmpty()) { // not prepared yet
        statement.Query = QSqlQuery(kept->Db);
        statement.Query.setForwardOnly(true);
        if (!statement.Query.prepare(sql)) {
            kept->Statements.erase(sql); // the caller prepares it again and reports why
            return nullptr;
        }
    }
    statement.InUse = true;
    return &statement.Query;
}

void ReturnKeptStatement(const QString& sql) {
    const std::shared_ptr<TKept>& kept = ThreadKept.Kept;
    if (!kept)
        return;
    auto found = kept->Statements.find(sql);
    if (found == kept->Statements.end())
        return;
    found->second.Query.finish();
    found->second.InUse = false;
}

void CloseKeptConnections() {
    std::lock_guard lock(KeptMutex);
    for (const std::shared_ptr<TKept>& kept : KeptList) {
        kept->Statements.clear();
        kept->Db.close();
    }
}
