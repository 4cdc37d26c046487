#pragma once
// "kestra --copy-catalog FROM TO": a whole catalog copied from one place to another, a
// Kestra.mdb to a PostgreSQL server's database and back (FROM and TO: a file path or a
// postgresql:// address, see ParseCatalogAddress). Every table is copied row for row in one
// transaction on TO: searches, filters, pictures, provenance, engine reports, held
// addresses and page counters; the rows of every table are counted on both sides at the
// end. The picture files stay where they are. TO must be a catalog without searches (an
// empty server database is made one; a missing file is made from the delivered one); its
// filters and any other rows are replaced. A password comes from libpq's PGPASSWORD or
// ~/.pgpass, never from Kestra.ini or the command line.
#include "core/CatalogLocation.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

// The tables a copy takes, in the order they are written.
const std::vector<const char*>& CatalogTables();

struct TCatalogCopy {
    // 0 copied; 1 a catalog failed or the counts differ; 2 refused (TO holds searches,
    // FROM is no usable catalog), each with Problem in plain words.
    int Status = 0;
    std::string Problem;
    std::vector<std::pair<std::string, long long>> Counts; // rows copied per table
};
TCatalogCopy CopyCatalog(const TCatalogLocation& from, const TCatalogLocation& to);

// True when the arguments ask for a copy (the first is "--copy-catalog").
bool IsCopyCatalogCommand(const std::vector<std::string>& arguments);
// Runs it: the counts go to out, a failure's reason to err; the exit status as
// TCatalogCopy's (2 for wrong arguments too).
int RunCopyCatalogCommand(const std::vector<std::string>& arguments, std::ostream& out,
                          std::ostream& err);
