#pragma once
// One connection kept open per thread between its store operations.
//
// Opening a connection costs more than most operations themselves (SQLite reads and parses
// the whole schema for every new connection), and a crawl or download worker runs
// thousands of them, and the window thread one for each picture shown during a harvest.
// So every thread keeps its connection to the program's database open and TConnection takes it for
// each operation, under the compaction gate as always. The kept connection is opened again when the
// database is another file, after CloseKeptConnections (every compaction and the fold at exit), and
// when the file behind the name was replaced by hand (looked at twice a second at most). A
// TConnection nested inside another on the same thread, one on a thread whose kept connection still
// runs a statement (it would read the snapshot that statement holds) and connections to other files
// open their own as before.
#include <QSqlDatabase>
#include <string>

// The calling thread's kept connection to file, open; nullptr when the kept one is in use
// by an outer TConnection or still runs a statement, or when it cannot be opened. Give it back with
// ReturnKeptConnection before the gate is let go.
QSqlDatabase* TakeKeptConnection(const std::string& file);
void ReturnKeptConnection();

// Closes every thread's kept connection. Called with the gate held exclusively (no
// operation under way), before a compaction replaces the file or the WAL is folded in.
void CloseKeptConnections();
