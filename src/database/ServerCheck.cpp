/*
 * Checks a catalog server by opening a short-lived QPSQL connection under a name of its own,
 * running a question on it, then closing and removing it again. CheckCatalogServer asks through
 * that connection whether the user may create in schema public, then reads the catalog's state.
 * From those findings it builds Said: the fault's text alone when the login failed, otherwise
 * three lines (the server answers, the privilege, the version). TryServerLogin opens the same kind
 * of connection with an empty question.
 */
#include "database/ServerCheck.h"

#include "database/ConnectionOptions.h"
#include "database/ServerPassword.h"

#include <QSqlError>
#include <QSqlQuery>
#include <atomic>

namespace {
// Counts the check connections, so that checks running at once on different threads never register
// the same connection name.
std::atomic<unsigned> CheckCounter{0};

// Runs ask on a connection of its own to the server; the fault when it cannot open.
template <class Ask>
TServerFault OnServer(const TCatalogLocation& location, std::string& error, Ask ask) {
    // Pre-incremented, so the first check's connection is named "kestra-check-1".
    const QString name = QStringLiteral("kestra-check-%1").arg(++CheckCounter);
    TServerFault fault = TServerFault::None;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        if (OpenServerConnection(db, location)) {
            // Runs only when the connection opened; a failing query inside ask leaves fault at
            // None.
            ask(db);
        } else {
            error = db.lastError().text().toStdString();
            fault = ServerFaultOf(error);
            // ServerFaultOf gives None only for an empty text, so a failed open with no error text
            // still reports Other, never None.
            if (fault == TServerFault::None)
                fault = TServerFault::Other;
        }
        db.close();
    }
    // Reached after db's block has ended, since Qt's connection should not be removed while a
    // QSqlDatabase object still refers to it.
    QSqlDatabase::removeDatabase(name);
    return fault;
}

// Tables are made in schema public: on PostgreSQL 15 and later only its owner (the
// database's owner) may create there unless granted.
bool MayCreateInPublic(QSqlDatabase& db) {
    // A failed query or a missing row reads as false, so a question the server does not answer is
    // reported as "may not".
    QSqlQuery query(db);
    return query.exec(QStringLiteral("select has_schema_privilege('public', 'CREATE')")) &&
           query.next() && query.value(0).toBool();
}

std::string UserOf(const TCatalogLocation& location) {
    // An empty user is shown as the login name, the user libpq takes when none is given.
    return location.User.empty() ? "your login name" : location.User;
}

std::string PrivilegeLine(const TCatalogLocation& location, bool mayMake) {
    if (mayMake)
        return "User " + UserOf(location) + " may make tables in database " + location.Database +
               ".";
    return "User " + UserOf(location) + " may not make tables in database " + location.Database +
           " (schema public): the server's administrator can allow it with GRANT CREATE ON "
           "SCHEMA public TO " +
           UserOf(location) + ", or make the user the database's owner.";
}

std::string VersionLine(const TCatalogState& state) {
    using TKind = TCatalogState::TKind;
    const std::string newest = std::to_string(CatalogSchemaVersion);
    switch (state.Kind) {
    case TKind::Empty:
        return "An empty database: Kestra will make its tables.";
    case TKind::Older:
        return "The catalog has version " + std::to_string(state.Version) +
               ": it will be upgraded from version " + std::to_string(state.Version) +
               " to version " + newest + " at Kestra's next start.";
    case TKind::Current:
        return "The catalog is current (version " + newest + ").";
    case TKind::Newer:
        return "The catalog has version " + std::to_string(state.Version) +
               ", newer than this Kestra (version " + newest +
               "): this Kestra refuses it; a newer Kestra is needed.";
    // Kinds other than the four above show the problem text the state carries.
    default:
        return state.Problem;
    }
}
} // namespace

TServerFault TryServerLogin(const TCatalogLocation& location, std::string& error) {
    return OnServer(location, error, [](QSqlDatabase&) {});
}

TServerCheck CheckCatalogServer(const TCatalogLocation& location) {
    TServerCheck check;
    check.Fault = OnServer(location, check.Error,
                           [&](QSqlDatabase& db) { check.MayMakeTables = MayCreateInPublic(db); });
    // A refused login reads no catalog state; the password advice says "try again" only when a
    // typed password is held for this host, port and user.
    if (check.Fault != TServerFault::None) {
        check.Said = ServerFaultText(check.Fault, location, check.Error,
                                     HeldServerPassword(location).has_value());
        return check;
    }
    check.State = ReadCatalogState(location);
    // With fault None, ServerFaultText gives just "The PostgreSQL server host:port answers.",
    // without the server's words, so Said gets exactly three lines.
    check.Said = ServerFaultText(TServerFault::None, location, "", false) + "\n" +
                 PrivilegeLine(location, check.MayMakeTables) + "\n" + VersionLine(check.State);
    return check;
}
