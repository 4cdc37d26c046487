/*
 * Reads the Kestra sessions on the catalog's server from pg_stat_activity and uses them to find
 * another program that calls itself by this machine name and process id. OtherProgramSessions runs
 * on a connection of its own through StoreCall. ProgramNameClash takes a failed read as no
 * sessions, so a server that cannot be asked gives no clash.
 */
#include "database/ServerSessions.h"

#include "core/MachineName.h"
#include "database/Statement.h"
#include "database/StoreCall.h"

TStoreResult<std::vector<std::string>> OtherProgramSessions() {
    return StoreCall([](TConnection& connection) -> std::vector<std::string> {
        // A catalog file has no sessions to ask about, so no query is run.
        if (!connection.Dialect().IsServer())
            return {};
        // The asking session is left out by its backend pid, so this program never matches itself.
        TStatement statement(connection,
                             "select application_name from pg_stat_activity where datname = "
                             "current_database() and pid <> pg_backend_pid() and "
                             "application_name like 'Kestra:%'");
        statement.Run({});
        return statement.Rows({"application_name"},
                              [](const TRowReader& row) { return row.Text(0); });
    });
}

std::string ProgramNameClash() {
    // The first session that claims this program gives the message; any further ones are not
    // looked at.
    for (const std::string& session : OtherProgramSessions().ValueOr({}))
        if (SessionClaimsThisProgram(session))
            return "Another Kestra connected to the catalog server has the same machine name (" +
                   MachineName() + ") and process id (" + std::to_string(ProcessId()) +
                   ") as this one, so the two would take each other's searches and files for "
                   "their own. Two machines share the name " +
                   MachineName() +
                   ": start Kestra on this one with the environment variable KESTRA_MACHINE set "
                   "to a name of its own (for example KESTRA_MACHINE=" +
                   MachineName() + "-2 kestra).";
    // An empty text means no clash was found.
    return {};
}
