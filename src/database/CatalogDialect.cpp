/*
 * Builds the SQL text that differs between SQLite and PostgreSQL. Each method checks IsServer and
 * returns either the SQLite form, often its input unchanged or nothing at all, or a PostgreSQL
 * rewrite. The helpers split column lists, replace whole words, and turn a SQLite delete trigger
 * into a plpgsql function with its row trigger. CurrentDialect takes the kind from the process's
 * current catalog.
 */
#include "database/CatalogDialect.h"

#include <algorithm>
#include <regex>

namespace {
// The column names of "Table (a, b, c) values (...)".
std::vector<std::string> ColumnsOf(const std::string& intoValues) {
    std::vector<std::string> columns;
    // Uses the first '(' and the first ')': "T (A, B) values (1, 2)" gives {"A", "B"}; no
    // parentheses, or ')' before '(', gives none.
    const size_t open = intoValues.find('('), close = intoValues.find(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return columns;
    std::string name;
    // The loop reaches close so the last name is pushed at ')'; spaces are dropped and empty names
    // between commas skipped.
    for (size_t i = open + 1; i <= close; ++i) {
        const char c = intoValues[i];
        if (c == ',' || c == ')') {
            if (!name.empty())
                columns.push_back(name);
            name.clear();
        } else if (c != ' ') {
            name += c;
        }
    }
    return columns;
}

std::string ReplacedWord(const std::string& text, const std::string& word,
                         const std::string& replacement) {
    // Whole words only, any case: "real" becomes the replacement, "REALM" stays.
    return std::regex_replace(text, std::regex("\\b" + word + "\\b", std::regex::icase),
                              replacement);
}

// "CREATE TRIGGER IF NOT EXISTS Name AFTER DELETE ON Table BEGIN body; END" as a PostgreSQL
// trigger function and its row trigger; empty when the statement is no such trigger.
std::vector<std::string> ServerTrigger(const std::string& statement) {
    // The whole statement must match; the body is everything between BEGIN and the final "; END".
    static const std::regex trigger(
        R"(^\s*CREATE TRIGGER IF NOT EXISTS (\w+) AFTER DELETE ON (\w+) BEGIN (.*); END\s*$)",
        std::regex::icase);
    std::smatch match;
    if (!std::regex_match(statement, match, trigger))
        return {};
    const std::string name = match[1], table = match[2], body = match[3];
    // The function returns old after running the body, and the row trigger calls it after each
    // deleted row of the table.
    return {"CREATE OR REPLACE FUNCTION " + name +
                "() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN " + body +
                "; RETURN old; END $body$",
            "CREATE OR REPLACE TRIGGER " + name + " AFTER DELETE ON " + table +
                " FOR EACH ROW EXECUTE FUNCTION " + name + "()"};
}
} // namespace

const char* TCatalogDialect::DriverName() const {
    return IsServer() ? "QPSQL" : "QSQLITE";
}

const char* TCatalogDialect::BeginWrite() const {
    return IsServer() ? "BEGIN" : "BEGIN IMMEDIATE";
}

std::string TCatalogDialect::InsertIgnoring(const std::string& intoValues) const {
    if (!IsServer())
        return "insert or ignore into " + intoValues;
    return "insert into " + intoValues + " on conflict do nothing";
}

std::string TCatalogDialect::InsertReplacing(const std::string& intoValues,
                                             const std::string& key) const {
    if (!IsServer())
        return "insert or replace into " + intoValues;
    // The key goes through ColumnsOf too; for "T (Id, A, B) values (...)" with key "Id" the update
    // sets A = excluded.A, B = excluded.B.
    const std::vector<std::string> keys = ColumnsOf("(" + key + ")");
    std::string set;
    for (const std::string& column : ColumnsOf(intoValues))
        if (std::find(keys.begin(), keys.end(), column) == keys.end())
            set += (set.empty() ? "" : ", ") + column + " = excluded." + column;
    return "insert into " + intoValues + " on conflict (" + key + ") do update set " + set;
}

std::string TCatalogDialect::KeyedInsert(const std::string& insert, const std::string& key) const {
    if (!IsServer())
        return insert;
    return insert + " on conflict (" + key + ") do nothing";
}

std::string TCatalogDialect::If(const std::string& condition, const std::string& then,
                                const std::string& otherwise) const {
    if (!IsServer())
        return "IIF(" + condition + ", " + then + ", " + otherwise + ")";
    return "(CASE WHEN " + condition + " THEN " + then + " ELSE " + otherwise + " END)";
}

const char* TCatalogDialect::NullsAsSmallest(bool ascending) const {
    if (!IsServer())
        return "";
    return ascending ? " NULLS FIRST" : " NULLS LAST";
}

const char* TCatalogDialect::WriteOrder() const {
    // A PostgreSQL row written again (an upsert's update too) is a new row version at the
    // table's end, as SQLite's replaced row takes a new rowid.
    return IsServer() ? "ctid" : "rowid";
}

std::vector<std::string> TCatalogDialect::SchemaStatements(const std::string& statement) const {
    if (!IsServer())
        return {statement};
    if (std::vector<std::string> trigger = ServerTrigger(statement); !trigger.empty())
        return trigger;
    // WITHOUT ROWID goes together with the whitespace before it.
    std::string server = ReplacedWord(statement, "REAL", "DOUBLE PRECISION");
    server = std::regex_replace(server, std::regex(R"(\s+WITHOUT\s+ROWID)", std::regex::icase), "");
    return {server};
}

const char* TCatalogDialect::NowSeconds() const {
    // julianday counts days; subtracting the 1970 epoch's day and multiplying by 86400 seconds a
    // day gives seconds since 1970.
    return IsServer() ? "cast(extract(epoch from clock_timestamp()) as double precision)"
                      : "((julianday('now') - 2440587.5) * 86400.0)";
}

std::vector<std::string> TCatalogDialect::ChangeMarkTriggers() const {
    if (!IsServer())
        return {};
    // Each program bumps its own row (its connections' application_name names it), so
    // writers on several machines never wait for one another's row; once per statement,
    // not per row, so that a large delete costs one bump.
    std::vector<std::string> statements = {
        "CREATE OR REPLACE FUNCTION CatalogChanged() RETURNS trigger LANGUAGE plpgsql AS "
        "$body$ BEGIN INSERT INTO CatalogChange (Writer, Mark) VALUES "
        "(current_setting('application_name'), 1) ON CONFLICT (Writer) DO UPDATE SET Mark = "
        "CatalogChange.Mark + 1; RETURN NULL; END $body$"};
    // One trigger per marked table, e.g. SearchChanged on Search, all calling the one
    // CatalogChanged function.
    for (const char* table : ChangeMarkedTables)
        statements.push_back(std::string("CREATE OR REPLACE TRIGGER ") + table +
                             "Changed AFTER INSERT OR UPDATE OR DELETE ON " + table +
                             " FOR EACH STATEMENT EXECUTE FUNCTION CatalogChanged()");
    return statements;
}

const char* TCatalogDialect::ReadVersion() const {
    // Gives 0 while CatalogVersion has no row.
    return IsServer() ? "select coalesce(max(Version), 0) from CatalogVersion"
                      : "PRAGMA user_version";
}

std::string TCatalogDialect::WriteVersion(int version) const {
    if (!IsServer())
        return "PRAGMA user_version = " + std::to_string(version);
    // The upsert keeps the single row with Id 1 that VersionTable's check allows.
    return "insert into CatalogVersion (Id, Version) values (1, " + std::to_string(version) +
           ") on conflict (Id) do update set Version = excluded.Version";
}

std::vector<std::string> TCatalogDialect::AfterExplicitKeys() const {
    if (!IsServer())
        return {};
    // With is_called false the next generated FilterId is the largest plus one, or 1 for an empty
    // Filter.
    return {"select setval(pg_get_serial_sequence('filter', 'filterid'), coalesce(max(FilterId), "
            "0) + 1, false) from Filter"};
}

std::vector<std::string> TCatalogDialect::VersionTable() const {
    if (!IsServer())
        return {};
    return {"CREATE TABLE IF NOT EXISTS CatalogVersion (Id INTEGER PRIMARY KEY CHECK (Id = 1), "
            "Version INTEGER NOT NULL)"};
}

std::vector<std::string> TCatalogDialect::SchemaLock() const {
    if (!IsServer())
        return {};
    // Any number of the program's own; held to the end of the transaction.
    return {"select pg_advisory_xact_lock(7305531)"};
}

TCatalogDialect CurrentDialect() {
    return TCatalogDialect(CurrentCatalog().Kind);
}
