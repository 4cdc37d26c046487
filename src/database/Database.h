#pragma once
// The database file, the statement utilities that several stores share, compaction and
// the window's long-lived connection.
//
// The database file Kestra.mdb lies in the data folder (TDataLocation: beside a portable
// program, else in the user's data folder, where the first start copies the delivered
// one); it is delivered with the program and never created by it. With the file missing, every
// operation fails: the error goes to the debug trace and the operation reports failure in its own
// way (false, 0, none, an empty list); no operation shows a message.
#include "database/Connection.h"
#include "database/InsertResult.h"

#include <QSqlDatabase>
#include <string>

class QSqlQueryModel;

inline constexpr const char* TempDatabaseFileName = "Kestra-Tmp.mdb";
// The name of the window's long-lived connection.
inline constexpr const char* SearchConnectionName = "conSearch";

// The data folder + "Kestra.mdb".
std::string DatabaseFilePath();
// The data folder + "Kestra-Tmp.mdb".
std::string TempDatabaseFilePath();
// The URI that connections open for the database file ("file:...?mode=rw").
std::string GetConnectionString();

// Runs one statement that returns no rows on a connection of its own. An error goes to
// the debug trace and is otherwise ignored.
void ExecSQL(const std::string& statement);

// "select count(*) as cnt from " + table + " " + clause on a connection of its own; the
// count, or 0 on any error. The clause brings its own leading blank.
int GetRecordCount(const std::string& table, const std::string& clause);

// True when the model exists, holds an open query and at least one row.
bool HasRows(const QSqlQueryModel* dataSet);

// Compacts the database in source into the new file destination (VACUUM INTO), which comes
// back in WAL mode. Refuses a destination that already exists, even an empty one, and
// leaves both files as they were; a copy that fails half-way is removed. True on success;
// failures go through ErrorTrace. Holds the compaction gate exclusively while it copies.
bool CompactDatabase(const std::string& source, const std::string& destination);

// Compacts the database file in place through Kestra-Tmp.mdb: the compacted copy replaces
// the file, and no -wal or -shm file of the old database stays beside the new one. The gate
// is held exclusively from before the copy until the new file is in place, so writes from
// worker threads wait and none is lost. A Kestra-Tmp.mdb that a killed compaction left
// (a plain file) is removed first. Run only while no search runs. When the long-lived
// connection is open on the calling thread it is closed for the swap and opened again.
// True when the file was compacted; false leaves it as it was.
bool RebuildDatabase();

// Opens (or returns, when already open) the window's long-lived connection "conSearch" on
// the database file; it serves the filter data set. Throws EDatabaseError when it cannot be
// opened. Use it on the thread that opened it only.
QSqlDatabase OpenSearchConnection();
// Closes and removes the long-lived connection; nothing happens when it is not open.
// Models using it must be destroyed or cleared first.
void CloseSearchConnection();
// True when the long-lived connection exists and is open.
bool IsSearchConnectionOpen();
