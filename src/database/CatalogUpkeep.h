#pragma once
// The command "Rebuild Database" for either kind of catalog. A file is compacted
// (Compaction.h). A server's catalog has no file: the server is asked to VACUUM ANALYZE
// the catalog's tables, which hands the room of deleted rows back for reuse and renews the
// statistics its planner chooses by; autovacuum does the same in its own time.
#include <string>

// True when the catalog is on a server: the command then vacuums rather than compacts.
bool CatalogIsServer();
// Runs the upkeep of the program's catalog (CurrentCatalog()); true when it was done.
// Long: run it off the window's thread, while no search runs.
bool RebuildCatalog();
