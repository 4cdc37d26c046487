#pragma once
// How every connection to a database file is opened: the URI, the options and the pragmas
// (see Connection.h for why each is there).
#include "core/CatalogLocation.h"

#include <QSqlDatabase>
#include <QString>
#include <string>

// Busy timeout of every connection, in milliseconds.
inline constexpr int DatabaseBusyTimeoutMs = 30000;

// The URI that every connection opens for the given file.
QString DatabaseUri(const std::string& file);

// Sets the options, pragmas and URI of a Qt connection for file and opens it; throws
// EDatabaseError when it cannot be opened (a missing file among other causes). The
// connection does not checkpoint the WAL when it closes.
void OpenDatabaseConnection(QSqlDatabase& db, const std::string& file);

// Makes an open connection read its pages with system calls instead of through a memory
// map. For the threads that write (crawls, the workers' committer): the map follows the
// file as it grows, and each time it does every connection maps it again and faults its
// pages in anew; at 20,000 pictures that made the crawl twice as slow. The window, which
// reads pages of pictures, keeps the map.
void StopMappingPages(QSqlDatabase& db);

// Whether an open connection, when it is the last one to close, folds the WAL into the
// database file and removes the -wal and -shm files.
void SetCheckpointOnClose(QSqlDatabase& db, bool allowed);

// Opens a Qt connection made with the location's driver (TCatalogDialect::DriverName) on
// the catalog: a SQLite file as OpenDatabaseConnection does, a server's database as
// OpenServerConnection does. Throws EDatabaseError with the reason in plain words
// (ServerFault.h).
void OpenCatalogConnection(QSqlDatabase& db, const TCatalogLocation& location);

// Opens a QPSQL connection on a server's catalog with the location's host, port, database,
// user and TLS mode, and the password the user typed for it (ServerPassword.h) or none
// (libpq then reads PGPASSWORD or the password file). False with db.lastError() set when
// the server could not be used.
bool OpenServerConnection(QSqlDatabase& db, const TCatalogLocation& location);

// Seconds a connection to a server waits for it to answer before it gives up: short,
// because the window's own reads open one too and must not hold the window for long.
inline constexpr int ServerConnectTimeoutSeconds = 5;

class QSqlDriver;

// True when the driver's connection is one to a server that has gone away (stopped,
// restarted, the network cut): libpq gave it up, and every statement on it fails from now
// on. Qt's driver still calls such a connection open. Reads what the server has sent
// without waiting, so a session the server ended while idle is noticed before it is used.
// False for a SQLite connection.
bool ServerConnectionLost(const QSqlDriver* driver);

// True when a server connection could not be opened for a reason that may pass (the
// server is down, starting, stopping or out of reach), not because it refused the user.
bool IsServerUnreachable(const std::string& openProblem);
