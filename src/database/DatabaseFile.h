#pragma once
// Where the database file lies. Its declarations need no Qt Sql type, so a layer above the
// database can call them without seeing Qt Sql at all (database/Database.h brings them
// together with the window's connection).
#include <string>

inline constexpr const char* TempDatabaseFileName = "Kestra-Tmp.mdb";

// The data folder + "Kestra.mdb".
std::string DatabaseFilePath();
// The file that holds the catalog: DatabaseFilePath(), or the file it points to when it is a
// symbolic link (a user keeping the catalog on another disk). SQLite keeps the -wal and
// -shm files beside that file, and compaction writes its copy there, so the link stays.
std::string ResolvedDatabaseFilePath();
// True when anything stands under path, a link to nothing included.
bool PathTaken(const std::string& path);
// "Kestra-Tmp.mdb" beside ResolvedDatabaseFilePath(): the compaction's copy.
std::string TempDatabaseFilePath();
// The URI that connections open for the database file ("file:...?mode=rw").
std::string GetConnectionString();
