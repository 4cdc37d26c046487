#pragma once
// The database file, its paths and the window's long-lived connection.
//
// The database file Kestra.mdb lies in the data folder (TDataLocation: beside a portable
// program, else in the user's data folder, where the first start copies the delivered
// one); it is delivered with the program and never created by it. With the file missing, every
// operation fails: the error goes to the debug trace once and the operation reports failure in
// its own way (a lookup as a failed TStoreResult, see StoreResult.h; a write as false or
// Failed; a list as an empty list); no operation shows a message.
#include "database/Connection.h"
#include "database/DatabaseFile.h"
#include "database/InsertResult.h"

#include <QSqlDatabase>
#include <string>

class QSqlQueryModel;

// The name of the window's long-lived connection.
inline constexpr const char* SearchConnectionName = "conSearch";

// True when the model exists, holds an open query and at least one row.
bool HasRows(const QSqlQueryModel* dataSet);

// Closes (without removing: models keep their handle) the window's long-lived connection
// when this thread owns it, so that it does not stay on a file about to be replaced; true
// when it was open.
bool CloseSearchConnectionForSwap();

// Opens (or returns, when already open) the window's long-lived connection "conSearch" on
// the database file; it serves the filter data set. Throws EDatabaseError when it cannot be
// opened. Use it on the thread that opened it only.
QSqlDatabase OpenSearchConnection();
// A table's name as the connection's database keeps it, for Qt's table models: PostgreSQL
// keeps the names of this program's tables (never quoted) in lower case, SQLite as written.
QString StoredTableName(const QSqlDatabase& db, const QString& table);
// Closes and removes the long-lived connection; nothing happens when it is not open.
// Models using it must be destroyed or cleared first.
void CloseSearchConnection();
// True when the long-lived connection exists and is open.
bool IsSearchConnectionOpen();
