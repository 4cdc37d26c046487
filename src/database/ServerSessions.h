#pragma once
// The other programs connected to the catalog's server now, by the application names of
// their sessions (CatalogWriterName): a program that died has none, since the server ends a
// session whose client's socket closed. Every user of the database sees the names of every
// session, whoever opened it.
#include "database/StoreResult.h"

#include <string>
#include <vector>

// The application names beginning "Kestra:" of the sessions on the catalog's database other
// than the asking one; empty on a catalog file.
TStoreResult<std::vector<std::string>> OtherProgramSessions();

// Why this program must not use the catalog: another program on the server calls itself
// this one (the same machine name and process id), so that leases, downloads and files could
// be mixed up between them; in plain words with the way out. Empty when none does or the
// server cannot be asked.
std::string ProgramNameClash();
