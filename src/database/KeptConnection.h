#pragma once
// One connection kept open per worker thread between its store operations.
//
// Opening a connection costs more than most operations themselves (SQLite reads and parses
// the whole schema for every new connection), and a crawl or download worker runs
// thousands of them. So every thread but the window's keeps its connection to the
// program's database open and TConnection takes it for each operation, under the
// compaction gate as always. The kept connection is opened again
// when the database is another file, after CloseKeptConnections (every compaction and the
// fold at exit), and when the file behind the name was replaced by hand (looked at twice a
// second at most). A TConnection nested inside another on the same thread, the window
// thread and connections to other files open their own as before. A catalog on a server is
// kept the same way (opening one costs a round trip and the server's start of a session);
// only the look at the file is left out.
#include "core/CatalogLocation.h"

#include <QSqlDatabase>
#include <string>

// The calling thread's kept connection to the catalog, open; nullptr on the window thread, when
// the kept one is in use by an outer TConnection, or when it cannot be opened. Give it back with
// ReturnKeptConnection before the gate is let go. A server that could not be reached
// leaves its reason in problem: the caller then does not ask it again at once.
QSqlDatabase* TakeKeptConnection(const TCatalogLocation& location, std::string& problem);
void ReturnKeptConnection();

// Closes every thread's kept connection. Called with the gate held exclusively (no
// operation under way), before a compaction replaces the file or the WAL is folded in.
void CloseKeptConnections();
