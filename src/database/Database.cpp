/*
 * Locates the catalog file and manages the window's long-lived Qt connection. OpenSearchConnection
 * records its calling thread under a mutex, and CloseSearchConnection clears that record.
 * CloseSearchConnectionForSwap acts only on the recorded thread, because Qt connections belong to
 * the thread that made them. The path helpers derive the file, its resolved target and the
 * compaction's temporary copy from the current data location.
 */
#include "database/Database.h"

#include "core/Errors.h"
#include "core/Globals.h"
#include "database/DatabaseGate.h"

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
} // namespace

bool CloseSearchConnectionForSwap() {
    {
        std::lock_guard lock(SearchConnectionMutex);
        // Any other thread, or no recorded opener, gets false without touching the connection; the
        // mutex is released before any Qt call.
        if (SearchConnectionThread != std::this_thread::get_id())
            return false;
    }
    if (!IsSearchConnectionOpen())
        return false;
    QSqlDatabase::database(QString::fromLatin1(SearchConnectionName), false).close();
    return true;
}

std::string DatabaseFilePath() {
    return CurrentDataLocation().DataDir() + DatabaseFileName;
}

bool PathTaken(const std::string& path) {
    std::error_code error;
    // symlink_status does not follow links, so a link to nothing still counts as taken.
    return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

std::string ResolvedDatabaseFilePath() {
    const std::string file = DatabaseFilePath();
    std::error_code error;
    // An error from is_symlink counts as no link. canonical resolves the whole chain, and if it
    // fails the unresolved path is kept.
    if (!fs::is_symlink(file, error))
        return file;
    const fs::path target = fs::canonical(file, error);
    return error ? file : target.string();
}

std::string TempDatabaseFilePath() {
    return (fs::path(ResolvedDatabaseFilePath()).parent_path() / TempDatabaseFileName).string();
}

std::string GetConnectionString() {
    return DatabaseUri(DatabaseFilePath()).toStdString();
}

bool HasRows(const QSqlQueryModel* dataSet) {
    return dataSet && dataSet->query().isActive() && dataSet->rowCount() > 0;
}

QSqlDatabase OpenSearchConnection() {
    QString name = QString::fromLatin1(SearchConnectionName);
    TCatalogLocation location = CurrentCatalog();
    if (!location.IsServer())
        location.File = location.File.empty() ? DatabaseFilePath() : location.File;
    const QString driver = QString::fromLatin1(TCatalogDialect(location.Kind).DriverName());
    // A connection registered under another driver, as after switching between file and server, is
    // removed so the name can be registered anew.
    if (QSqlDatabase::contains(name) && QSqlDatabase::database(name, false).driverName() != driver)
        CloseSearchConnection();
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(driver, name);
    {
        std::lock_guard lock(SearchConnectionMutex);
        SearchConnectionThread = std::this_thread::get_id();
    }
    // A connection closed by CloseSearchConnectionForSwap is reopened here on the same
    // registration.
    if (!db.isOpen())
        OpenCatalogConnection(db, location);
    return db;
}

QString StoredTableName(const QSqlDatabase& db, const QString& table) {
    return db.driverName() == QLatin1String("QPSQL") ? table.toLower() : table;
}

void CloseSearchConnection() {
    QString name = QString::fromLatin1(SearchConnectionName);
    if (!QSqlDatabase::contains(name))
        return;
    {
        // The handle lives in its own block so no copy remains when removeDatabase runs.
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
