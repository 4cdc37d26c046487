#pragma once
// The passwords the user typed for a catalog server, held in this process's memory until it
// ends and never written anywhere: not to Kestra.ini, not to a file, not to the trace.
//
// libpq finds a password by itself in PGPASSWORD or the password file (~/.pgpass, or the
// file PGPASSFILE names), but only while the connection is given none: so a connection
// gets a password from here only when the user typed one, and every connection of the
// process to that server and user gets it (OpenServerConnection). A role's password
// belongs to the server, not to one database, so it is held per host, port and user.
#include "core/CatalogLocation.h"

#include <optional>
#include <string>

void RememberServerPassword(const TCatalogLocation& location, const std::string& password);
// The password typed for the location's server and user; nullopt when none was.
std::optional<std::string> HeldServerPassword(const TCatalogLocation& location);
// Forgets every password (a test that starts over).
void ForgetServerPasswords();
