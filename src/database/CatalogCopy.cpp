/*
 * Copies every catalog table from one location to another and reports the outcome as a status and
 * a message rather than as an exception. CopyCatalog runs the steps in a fixed order: it refuses a
 * copy onto itself, requires a source of this version, makes or upgrades the destination and
 * requires it to hold no searches, copies all rows in one destination transaction, then recounts
 * every table on both sides. An ERefused becomes status 2 and any other exception status 1.
 * RunCopyCatalogCommand parses the two addresses, calls CopyCatalog and prints the per-table
 * counts.
 */
#include "database/CatalogCopy.h"

#include "core/DebugTrace.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "database/CatalogSchema.h"
#include "database/Connection.h"

#include <QSqlRecord>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
// A failure that refuses the copy (status 2) rather than one of a catalog (status 1).
struct ERefused : EDatabaseError {
    using EDatabaseError::EDatabaseError;
};

// Gives 0 when the count query returns no row; the table name is pasted into the statement, so
// callers pass only names from CatalogTables or a literal.
long long CountRows(TConnection& connection, const std::string& table) {
    QSqlQuery query = connection.Prepare("select count(*) from " + table);
    connection.Run(query);
    return query.next() ? query.value(0).toLongLong() : 0;
}

// A missing destination file is made from the delivered catalog, as a first start does.
void MakeMissingFile(const TCatalogLocation& to) {
    std::error_code error;
    // A server database is never made here, and an existing file is left for ReadCatalogState to
    // judge.
    if (to.IsServer() || fs::exists(to.File, error))
        return;
    const std::string delivered = CurrentDataLocation().TemplateDatabase();
    if (!fs::copy_file(delivered, to.File, error))
        throw EDatabaseError("cannot make " + to.File + " from the delivered catalog " + delivered +
                             ": " + error.message());
}

// Reads the source's state; it must be a catalog of this program's version.
void RequireSource(const TCatalogLocation& from) {
    // Only a current catalog passes; an older one gets the hint to upgrade, an empty one its own
    // message, and every other kind is refused with the state's own Problem, each as status 2.
    const TCatalogState state = ReadCatalogState(from);
    using TKind = TCatalogState::TKind;
    if (state.Kind == TKind::Current)
        return;
    if (state.Kind == TKind::Older)
        throw ERefused("The catalog " + from.Describe() + " is of an older version (" +
                       std::to_string(state.Version) +
                       "): start Kestra on it once to upgrade it, then copy it.");
    if (state.Kind == TKind::Empty)
        throw ERefused("The database " + from.Describe() + " holds no catalog to copy.");
    throw ERefused(state.Problem);
}

// Makes the destination a catalog of this version; it must hold no search.
void PrepareDestination(const TCatalogLocation& to) {
    MakeMissingFile(to);
    const TCatalogState state = ReadCatalogState(to);
    using TKind = TCatalogState::TKind;
    // A newer, foreign or missing destination is a refusal (status 2), while an unreadable one is
    // a failure (status 1).
    if (state.Kind == TKind::Newer || state.Kind == TKind::NotACatalog ||
        state.Kind == TKind::Missing)
        throw ERefused(state.Problem);
    if (state.Kind == TKind::Unreadable)
        throw EDatabaseError(state.Problem);
    // The upgrade runs before the search count, so an empty server database first becomes a
    // catalog with a Search table to count.
    const TCatalogUpgrade upgrade = UpgradeCatalog(to, state);
    if (!upgrade.Problem.empty())
        throw EDatabaseError(upgrade.Problem);
    TConnection connection(to, true);
    // Only searches refuse the copy; filters and any other rows already there are deleted by
    // CopyRows.
    if (const long long searches = CountRows(connection, "Search"); searches > 0)
        throw ERefused("The catalog " + to.Describe() + " already holds " +
                       std::to_string(searches) +
                       " searches: Kestra copies a catalog only into one without searches, so "
                       "that nothing in it is lost.");
}

// The rows of one table, from a connection to another, in the source's order.
long long CopyTable(TConnection& from, TConnection& to, const std::string& table) {
    // The engines' reports are shown in the order they were written; no other table's
    // order means anything.
    const std::string order =
        table == "EngineReport" ? std::string(" order by ") + from.Dialect().WriteOrder() : "";
    // The column list comes from the source's result, so the destination must have the same column
    // names, which the version checks above ensure.
    QSqlQuery rows = from.Prepare("select * from " + table + order);
    from.Run(rows);
    const QSqlRecord record = rows.record();
    // For three columns A, B, C this gives "A, B, C" and "?, ?, ?".
    std::string columns, values;
    for (int i = 0; i < record.count(); ++i) {
        columns += (i ? ", " : "") + record.fieldName(i).toStdString();
        values += i ? ", ?" : "?";
    }
    QSqlQuery insert =
        to.Prepare("insert into " + table + " (" + columns + ") values (" + values + ")");
    long long copied = 0;
    // Each row is bound by position and inserted with its own keys inside the destination's open
    // transaction.
    while (rows.next()) {
        for (int i = 0; i < record.count(); ++i)
            insert.bindValue(i, rows.value(i));
        to.Run(insert);
        ++copied;
    }
    return copied;
}

void CopyRows(const TCatalogLocation& from, const TCatalogLocation& to, TCatalogCopy& result) {
    TConnection source(from, true), destination(to, true);
    if (!source.IsOpen())
        throw EDatabaseError(source.OpenProblem());
    if (!destination.IsOpen())
        throw EDatabaseError(destination.OpenProblem());
    // Deletes and inserts share one transaction; on any exception the rollback leaves the
    // destination's former rows and the exception goes on to CopyCatalog.
    destination.BeginImmediate();
    try {
        // Leaves of the triggers first, so that no trigger deletes what is copied next.
        const std::vector<const char*>& tables = CatalogTables();
        // Reverse order deletes PictureProvenance first and Filter last.
        for (auto table = tables.rbegin(); table != tables.rend(); ++table)
            destination.Exec(std::string("delete from ") + *table);
        // Forward order writes Filter first; Counts keeps that order, which the command prints.
        for (const char* table : tables)
            result.Counts.emplace_back(table, CopyTable(source, destination, table));
        // Needed because the inserts gave keys explicitly; on a server this moves Filter's key
        // sequence past the largest copied key.
        for (const std::string& statement : destination.Dialect().AfterExplicitKeys())
            destination.Exec(statement);
        destination.Commit();
    } catch (...) {
        destination.Rollback();
        throw;
    }
}

// The rows of every table on both sides; the differences in plain words, empty when none.
std::string CompareCounts(const TCatalogLocation& from, const TCatalogLocation& to) {
    // Fresh connections, opened after the commit, count what the destination really holds; one
    // mismatch reads e.g. "Picture: 10 rows in A but 9 in B", further ones joined by "; ".
    TConnection source(from, true), destination(to, true);
    std::string differences;
    for (const char* table : CatalogTables()) {
        const long long read = CountRows(source, table), written = CountRows(destination, table);
        if (read != written)
            differences += std::string(differences.empty() ? "" : "; ") + table + ": " +
                           std::to_string(read) + " rows in " + from.Describe() + " but " +
                           std::to_string(written) + " in " + to.Describe();
    }
    return differences;
}
} // namespace

// Built once; the copy deletes in reverse of this order and writes in it.
const std::vector<const char*>& CatalogTables() {
    static const std::vector<const char*> tables = {
        "Filter",      "Search",  "SearchEngine",     "EngineReport",
        "HeldAddress", "Picture", "PictureProvenance"};
    return tables;
}

TCatalogCopy CopyCatalog(const TCatalogLocation& from, const TCatalogLocation& to) {
    TCatalogCopy result;
    try {
        if (from == to)
            throw ERefused("A catalog cannot be copied onto itself.");
        RequireSource(from);
        PrepareDestination(to);
        CopyRows(from, to, result);
        // By now the rows are committed, so a count mismatch reports status 1 without undoing
        // them.
        if (const std::string differences = CompareCounts(from, to); !differences.empty())
            throw EDatabaseError("the copy is not whole: " + differences);
    } catch (const ERefused& refused) {
        result.Status = 2;
        result.Problem = refused.what();
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
        result.Status = 1;
        result.Problem = "Kestra could not copy the catalog " + from.Describe() + " to " +
                         to.Describe() + ": " + error.what();
    }
    return result;
}

bool IsCopyCatalogCommand(const std::vector<std::string>& arguments) {
    return !arguments.empty() && arguments[0] == "--copy-catalog";
}

int RunCopyCatalogCommand(const std::vector<std::string>& arguments, std::ostream& out,
                          std::ostream& err) {
    // Exactly the flag, FROM and TO; anything else prints the usage and gives 2.
    if (arguments.size() != 3) {
        err << "kestra: --copy-catalog needs two catalogs: kestra --copy-catalog FROM TO "
               "(each a Kestra.mdb path or a postgresql://user@host:port/database address)\n";
        return 2;
    }
    std::string problem;
    const std::optional<TCatalogLocation> from = ParseCatalogAddress(arguments[1], problem);
    // TO is parsed only when FROM parsed, so problem holds the first failure's message.
    const std::optional<TCatalogLocation> to =
        from ? ParseCatalogAddress(arguments[2], problem) : std::nullopt;
    if (!from || !to) {
        err << "kestra: " << problem << "\n";
        return 2;
    }
    const TCatalogCopy copy = CopyCatalog(*from, *to);
    if (copy.Status != 0) {
        err << "kestra: " << copy.Problem << "\n";
        return copy.Status;
    }
    // Prints e.g. "Copied A to B:" then one "  Search: 3 rows" line per table.
    out << "Copied " << from->Describe() << " to " << to->Describe() << ":\n";
    for (const auto& [table, rows] : copy.Counts)
        out << "  " << table << ": " << rows << " rows\n";
    return 0;
}
