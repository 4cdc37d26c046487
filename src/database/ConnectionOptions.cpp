#include "database/ConnectionOptions.h"

#include "core/Errors.h"
#include "core/MachineName.h"
#include "database/ServerFault.h"
#include "database/ServerPassword.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <cstring>
#include <libpq-fe.h>
#include <optional>
#include <sqlite3.h>

void SetCheckpointOnClose(QSqlDatabase& db, bool allowed) {
    QVariant handle = db.driver()->handle();
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    if (sqlite3* sqlite = *static_cast<sqlite3* const*>(handle.constData()))
        sqlite3_db_config(sqlite, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, allowed ? 0 : 1, nullptr);
}

QString DatabaseUri(const std::string& file) {
    QByteArray path = QUrl::toPercentEncoding(QString::fromStdString(file), "/");
    return QStringLiteral("file:") + QString::fromLatin1(path) + QStringLiteral("?mode=rw");
}

void OpenDatabaseConnection(QSqlDatabase& db, const std::string& file) {
    db.setDatabaseName(DatabaseUri(file));
    db.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(DatabaseBusyTimeoutMs));
    if (!db.open())
        throw EDatabaseError("cannot open " + file + ": " + db.lastError().text().toStdString());
    // The last connection to close would otherwise checkpoint the WAL into the file and
    // sync it, which costs tens of milliseconds for every short operation of a worker. The
    // WAL is checkpointed as it grows instead, folded in by compaction at every start and
    // at a normal end of the program (WalFold.h).
    SetCheckpointOnClose(db, false);
    // A compacted copy comes back in rollback mode, so WAL is asked for on every connection.
    // In WAL mode NORMAL synchronisation loses nothing when the process dies. Pages are
    // read through a memory map: every connection reads again what another one changed,
    // and reading from the map saves a system call per page.
    for (const char* pragma :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA mmap_size=268435456"}) {
        QSqlQuery query(db);
        if (!query.exec(QString::fromLatin1(pragma)))
            throw EDatabaseError(std::string(pragma) + ": " +
                                 query.lastError().text().toStdString());
    }
}

bool OpenServerConnection(QSqlDatabase& db, const TCatalogLocation& location) {
    db.setHostName(QString::fromStdString(location.Host));
    db.setPort(location.Port);
    db.setDatabaseName(QString::fromStdString(location.Database));
    db.setUserName(QString::fromStdString(location.User));
    // Only a password the user typed: with one set, libpq would no longer look in
    // PGPASSWORD and the password file.
    const std::optional<std::string> password = HeldServerPassword(location);
    db.setPassword(password ? QString::fromStdString(*password) : QString());
    // The server's notices ("already exists, skipping") are for a person at a console. The
    // application name tells this program's writes from the others' (CatalogChangeStore.h).
    // Keepalives and a send time-out end a connection whose network was cut within about
    // twenty seconds instead of the system's two hours, so no statement waits for ever.
    db.setConnectOptions(QStringLiteral("sslmode=%1;connect_timeout=%2;application_name=%3;"
                                        "keepalives=1;keepalives_idle=10;keepalives_interval=3;"
                                        "keepalives_count=3;tcp_user_timeout=20000;"
                                        "options=-cclient_min_messages=warning")
                             .arg(QString::fromStdString(location.SslMode))
                             .arg(ServerConnectTimeoutSeconds)
                             .arg(QString::fromStdString(CatalogWriterName())));
    return db.open();
}

bool IsServerUnreachable(const std::string& openProblem) {
    // The plain words end with what the server (or libpq) said, which tells the fault.
    static const std::string said = " The server said: ";
    const size_t at = openProblem.find(said);
    if (at == std::string::npos)
        return false;
    const TServerFault fault = ServerFaultOf(openProblem.substr(at + said.size()));
    return fault != TServerFault::None && !IsPasswordFault(fault);
}

bool ServerConnectionLost(const QSqlDriver* driver) {
    if (!driver)
        return false;
    const QVariant handle = driver->handle();
    // Qt names the handle's type by libpq's struct: "pg_conn*" (PGconn* in older Qt).
    if (!handle.isValid() || (std::strcmp(handle.typeName(), "pg_conn*") != 0 &&
                              std::strcmp(handle.typeName(), "PGconn*") != 0))
        return false;
    PGconn* connection = *static_cast<PGconn* const*>(handle.constData());
    if (!connection)
        return false;
    // A server that ended the session while it was idle has sent its farewell and closed
    // the socket; libpq notices only when it reads. Reading what has arrived costs a system
    // call that does not wait; the second read meets the end of a farewell read first.
    for (int read = 0; read < 2 && PQstatus(connection) == CONNECTION_OK; ++read)
        if (!PQconsumeInput(connection))
            break;
    return PQstatus(connection) == CONNECTION_BAD;
}

void OpenCatalogConnection(QSqlDatabase& db, const TCatalogLocation& location) {
    if (!location.IsServer()) {
        OpenDatabaseConnection(db, location.File);
        return;
    }
    if (OpenServerConnection(db, location))
        return;
    const std::string error = db.lastError().text().toStdString();
    throw EDatabaseError(ServerFaultText(ServerFaultOf(error), location, error,
                                         HeldServerPassword(location).has_value()));
}

void StopMappingPages(QSqlDatabase& db) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA mmap_size=0")))
        throw EDatabaseError("PRAGMA mmap_size=0: " + query.lastError().text().toStdString());
}
