#pragma once
// What a catalog server says to Kestra before Kestra uses it: whether it lets Kestra in
// (or why not), whether the user may make tables there, and which schema version its
// catalog has. The Catalog page's "Test" and the start-up's password prompt ask it; both
// run it off the window's thread, since a server that does not answer is waited for.
#include "core/CatalogLocation.h"
#include "database/CatalogSchema.h"
#include "database/ServerFault.h"

#include <string>

struct TServerCheck {
    TServerFault Fault = TServerFault::None;
    std::string Error;          // the server's (libpq's) own words when it refused
    bool MayMakeTables = false; // the user may create tables in schema public
    TCatalogState State;        // the catalog's state, when the server let Kestra in
    // Every finding in plain words, one line each.
    std::string Said;
};

// Connects to the location's server (with the password the user typed, if any), asks it
// what the user may do and reads the catalog's state; changes nothing there.
TServerCheck CheckCatalogServer(const TCatalogLocation& location);

// Only whether the server lets Kestra in: TServerFault::None, or the fault with the
// server's words in error.
TServerFault TryServerLogin(const TCatalogLocation& location, std::string& error);
