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
// open their own as before. A catalog on a server is kept the same way (opening one costs a
// round trip and the server's start of a session); only the look at the file is left out.
#include "core/CatalogLocation.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <string>

// The calling thread's kept connection to the catalog, open; nullptr when the kept one is in
// use by an outer TConnection or still runs a statement, or when it cannot be opened. Give it back
// with ReturnKeptConnection before the gate is let go. A server that could not be reached
// leaves its reason in problem: the caller then does not ask it again at once.
QSqlDatabase* TakeKeptConnection(const TCatalogLocation& location, std::string& problem);
void ReturnKeptConnection();

// The kept connection's statement for sql (as it is run), prepared the first time and kept
// with the connection: preparing costs as much as running a short statement. Marked in use
// until ReturnKeptStatement; nullptr when it is in use already (the caller prepares one of
// its own) or when the thread holds no kept connection.
QSqlQuery* TakeKeptStatement(const QString& sql);
// Ends the statement's reading (a running statement would hold a read snapshot) and lets
// the next caller take it.
void ReturnKeptStatement(const QString& sql);

// Closes every thread's kept connection. Called with the gate held exclusively (no
// operation under way), before a compaction replaces the file or the WAL is folded in.
void CloseKeptConnections();
