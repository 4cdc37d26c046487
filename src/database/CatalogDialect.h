#pragma once
// What differs between the two kinds of catalog, SQLite and PostgreSQL, in one place.
//
// Every store writes one set of statements in the words both databases understand (plain
// insert, update, delete and select, "limit", coalesce, "1 = 1" rather than a bare 1, 0/1
// rather than false/true for the integer flags). Only what the two spell differently
// comes from here: the driver and how a connection is opened (ConnectionOptions.h), how a
// write transaction starts, the upserts, how an insert under a drawn identifier learns that
// the identifier was taken, the schema's types and triggers, and where the schema version
// is kept. The SQLite side gives back the statements this program always ran, unchanged.
#include "core/CatalogLocation.h"

#include <string>
#include <vector>

// The tables whose writes other programs' windows follow; each has a trigger
// "<table>Changed" on a server.
inline constexpr const char* ChangeMarkedTables[] = {"Search", "Picture", "Filter"};

class TCatalogDialect {
public:
    explicit TCatalogDialect(TCatalogKind kind) : Kind_(kind) {}
    TCatalogKind Kind() const { return Kind_; }
    bool IsServer() const { return Kind_ == TCatalogKind::PostgreSQL; }

    // Qt's driver name: QSQLITE or QPSQL.
    const char* DriverName() const;
    // The statement that starts a write transaction. SQLite takes its write lock at once
    // (BEGIN IMMEDIATE, see Connection.h); PostgreSQL locks rows as they are written.
    const char* BeginWrite() const;

    // "insert ... values ..." that leaves the row alone when one with the same key exists.
    // intoValues: "Table (columns) values (values)".
    std::string InsertIgnoring(const std::string& intoValues) const;
    // The same that replaces every listed column of the row with the same key.
    std::string InsertReplacing(const std::string& intoValues, const std::string& key) const;
    // An insert under a key the store drew. On SQLite a taken key fails the statement (and
    // only the statement, the transaction goes on); on PostgreSQL a failed statement would
    // end the whole transaction, so the insert leaves the row out instead and changes no row.
    std::string KeyedInsert(const std::string& insert, const std::string& key) const;
    // True when KeyedInsert reports a taken key by changing no row rather than by an error.
    bool TakenKeyChangesNoRow() const { return IsServer(); }
    // True when a failed statement spoils the transaction it runs in, so that work that may
    // fail alone runs inside a savepoint.
    bool FailureEndsTransaction() const { return IsServer(); }

    // "if condition then a else b" as an expression.
    std::string If(const std::string& condition, const std::string& then,
                   const std::string& otherwise) const;
    // What follows "asc" or "desc" in an order so that Null comes first going up and last
    // going down, as SQLite orders it (PostgreSQL's own order is the other way round).
    const char* NullsAsSmallest(bool ascending) const;
    // An expression that orders a table's rows as they were last written (an "insert or
    // replace" moves the row to the end).
    const char* WriteOrder() const;

    // The statements that make a schema statement written for SQLite on this kind of
    // catalog: on PostgreSQL REAL becomes DOUBLE PRECISION, WITHOUT ROWID goes, and an
    // "AFTER DELETE ... BEGIN DELETE ...; END" trigger becomes a trigger function and its
    // trigger.
    std::vector<std::string> SchemaStatements(const std::string& statement) const;

    // What runs after rows were written with their keys given (a copy): a server's
    // generated key (Filter's) then goes on after the largest one; nothing on SQLite.
    std::vector<std::string> AfterExplicitKeys() const;

    // The catalog's clock as seconds since 1970, with fractions: leases are compared with
    // the clock of the database that holds them, never with the clocks of the machines that
    // take them, which may differ.
    const char* NowSeconds() const;
    // What makes every write to the tables the window shows (ChangeMarkedTables) bump the
    // writing program's row in CatalogChange, so that other programs see that something
    // changed; nothing on SQLite, where only this process writes.
    std::vector<std::string> ChangeMarkTriggers() const;

    // Reads the schema version: one integer in the first column. On PostgreSQL the table
    // CatalogVersion (one row, made by VersionTable) holds it.
    const char* ReadVersion() const;
    std::string WriteVersion(int version) const;
    // What makes sure the version has its place: nothing on SQLite (the file's header).
    std::vector<std::string> VersionTable() const;
    // What a step of the schema runs first so that two programs starting at once on one
    // server's catalog take the steps one after the other; nothing on SQLite (BEGIN
    // IMMEDIATE holds the file).
    std::vector<std::string> SchemaLock() const;

private:
    TCatalogKind Kind_;
};

// The dialect of the catalog this process uses (CurrentCatalog()).
TCatalogDialect CurrentDialect();
