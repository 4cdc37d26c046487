#include "database/Database.h"

#include "core/DebugTrace.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "database/DatabaseGate.h"
#include "database/RowReader.h"

#include <QSqlQueryModel>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

namespace fs = std::filesystem;

namespace {
// The thread that opened the long-lived connection; Qt connections stay on their thread.
std::mutex SearchConnectionMutex;
std::optional<std::thread::id> SearchConnectionThread;

bool PathTaken(const std::string& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

std::string SqlLiteral(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + "'";
}

void RemoveIfPresent(const std::string& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// The copy itself; the caller holds the gate exclusively.
void CompactUnderGate(const std::string& source, const std::string& destination) {
    if (PathTaken(destination))
        throw EDatabaseError("the compaction target " + destination + " already exists");
    try {
        TConnection connection(source, false);
        connection.Exec("VACUUM INTO " + SqlLiteral(destination));
    } catch (...) {
        RemoveIfPresent(destination);
        throw;
    }
    try {
        // The copy comes back in rollback mode: turn it to WAL before it is used.
        TConnection copy(destination, false);
        copy.Exec("PRAGMA journal_mode=WAL");
    } catch (...) {
        RemoveIfPresent(destination);
        throw;
    }
}

// Puts the compacted copy in place of the database file, then removes what the old file's
// WAL left behind, which would otherwise be replayed into the new file.
void ReplaceDatabaseFile(const std::string& copy, const std::string& file) {
    std::error_code error;
    fs::rename(copy, file, error);
    if (error) {
        RemoveIfPresent(copy);
        throw EFileError("cannot replace " + file + ": " + error.message());
    }
    RemoveIfPresent(file + "-wal");
    RemoveIfPresent(file + "-shm");
}

// A compacted copy left by a program killed while it compacted: only one Kestra works on a
// folder (InstanceLock.h), so it is no other program's copy under way. Only a plain file is
// taken for one; anything else under the name makes the compaction fail.
void RemoveLeftoverCopy(const std::string& copy) {
    std::error_code error;
    if (fs::symlink_status(copy, error).type() != fs::file_type::regular)
        return;
    KESTRA_TRACE("removing " + copy + ", left by a compaction that was cut off");
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        RemoveIfPresent(copy + suffix);
}

// Closes (without removing: models keep their handle) the long-lived connection when this
// thread owns it, so that it does not stay on the replaced file; true when it was open.
bool CloseSearchConnectionForSwap() {
    {
        std::lock_guard lock(SearchConnectionMutex);
        if (SearchConnectionThread != std::this_thread::get_id())
            return false;
    }
    if (!IsSearchConnectionOpen())
        return false;
    QSqlDatabase::database(QString::fromLatin1(SearchConnectionName), false).close();
    return true;
}
} // namespace

std::string DatabaseFilePath() {
    return CurrentDataLocation().DataDir() + DatabaseFileName;
}

std::string TempDatabaseFilePath() {
    return CurrentDataLocation().DataDir() + TempDatabaseFileName;
}

std::string GetConnectionString() {
    return DatabaseUri(DatabaseFilePath()).toStdString();
}

void ExecSQL(const std::string& statement) {
    try {
        TConnection connection;
        connection.Exec(statement);
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
}

int GetRecordCount(const std::string& table, const std::string& clause) {
    try {
        TConnection connection;
        QSqlQuery query = connection.Prepare("select count(*) as cnt from " + table + " " + clause);
        connection.Run(query);
        if (!query.next())
            throw EDatabaseError("no count row");
        return TRowReader(query, {"cnt"}).Int(0);
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
        return 0;
    }
}

bool HasRows(const QSqlQueryModel* dataSet) {
    return dataSet && dataSet->query().isActive() && dataSet->rowCount() > 0;
}

bool CompactDatabase(const std::string& source, const std::string& destination) {
    try {
        if (TDatabaseGate::HeldShared())
            throw EDatabaseError("compaction asked for while a store operation runs");
        TExclusiveGateHold gate;
        CompactUnderGate(source, destination);
        return true;
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
        return false;
    }
}

bool RebuildDatabase() {
    if (TDatabaseGate::HeldShared()) {
        KESTRA_TRACE("rebuild asked for while a store operation runs");
        return false;
    }
    bool reopen = CloseSearchConnectionForSwap();
    bool done = false;
    try {
        TExclusiveGateHold gate;
        std::string file = DatabaseFilePath();
        RemoveLeftoverCopy(TempDatabaseFilePath());
        CompactUnderGate(file, TempDatabaseFilePath());
        ReplaceDatabaseFile(TempDatabaseFilePath(), file);
        done = true;
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
    }
    if (reopen) {
        try {
            OpenSearchConnection();
        } catch (const std::exception& error) {
            KESTRA_TRACE(error.what());
        }
    }
    return done;
}

QSqlDatabase OpenSearchConnection() {
    QString name = QString::fromLatin1(SearchConnectionName);
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase("QSQLITE", name);
    {
        std::lock_guard lock(SearchConnectionMutex);
        SearchConnectionThread = std::this_thread::get_id();
    }
    if (!db.isOpen())
        OpenDatabaseConnection(db, DatabaseFilePath());
    return db;
}

void CloseSearchConnection() {
    QString name = QString::fromLatin1(SearchConnectionName);
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    std::lock_guard lock(SearchConnectionMutex);
    SearchConnectionThread.reset();
}

bool IsSearchConnectionOpen() {
    QString name = QString::fromLatin1(SearchConnectionName);
    return QSqlDatabase::contains(name) && QSqlDatabase::database(name, false).isOpen();
}
