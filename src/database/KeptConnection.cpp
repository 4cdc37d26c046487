#include "database/KeptConnection.h"

#include "core/DebugTrace.h"
#include "database/CatalogDialect.h"
#include "database/ConnectionOptions.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace {
struct TKept {
    QString Name;
    QSqlDatabase Db;
    TCatalogLocation Location;
    ino_t Inode = 0;
    dev_t Device = 0;
    bool InUse = false;
    // When the file behind the name was last compared with the open one.
    std::chrono::steady_clock::time_point Checked{};
};

// How often a kept connection looks whether its file was replaced by hand: a look costs a
// system call, and a thread runs hundreds of operations a second.
constexpr auto FileCheckInterval = std::chrono::milliseconds(500);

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
        Kept->Db.close();
        Kept->Db = QSqlDatabase();
        QSqlDatabase::removeDatabase(Kept->Name);
    }
};
thread_local TThreadKept ThreadKept;

// The window thread opens a connection for each operation: its reads must never stand on
// a snapshot that a statement kept open somewhere in the window could hold back.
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
    kept.Db.close();
    try {
        OpenCatalogConnection(kept.Db, location);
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
    kept->Db.close();
    kept->Db = QSqlDatabase();
    QSqlDatabase::removeDatabase(kept->Name);
    std::erase(KeptList, kept);
    kept.reset();
}

// The thread's kept connection to a server's catalog.
QSqlDatabase* TakeKeptServerConnection(std::shared_ptr<TKept>& kept,
                                       const TCatalogLocation& location, std::string& problem) {
    if (!kept)
        kept = NewKept(location);
    if (kept->InUse)
        return nullptr;
    if (!(kept->Db.isOpen() && kept->Location == location) && !OpenKept(*kept, location, problem))
        return nullptr;
    kept->InUse = true;
    return &kept->Db;
}
} // namespace

QSqlDatabase* TakeKeptConnection(const TCatalogLocation& location, std::string& problem) {
    if (IsWindowThread())
        return nullptr;
    std::lock_guard lock(KeptMutex);
    std::shared_ptr<TKept>& kept = ThreadKept.Kept;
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

void CloseKeptConnections() {
    std::lock_guard lock(KeptMutex);
    for (const std::shared_ptr<TKept>& kept : KeptList)
        kept->Db.close();
}
