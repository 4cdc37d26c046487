#pragma once
// Where the catalog lies: a SQLite file (the default, Kestra.mdb in the data folder) or a
// database on a PostgreSQL server. A server location names host, port, database, user and
// TLS mode only: the password is never kept here, libpq takes it from PGPASSWORD or the
// user's password file (~/.pgpass) when it connects.
#include <optional>
#include <string>

class TIniOptions;

enum class TCatalogKind { SQLite, PostgreSQL };

inline constexpr int DefaultPostgresPort = 5432;

struct TCatalogLocation {
    TCatalogKind Kind = TCatalogKind::SQLite;
    // SQLite: the catalog file; empty for the data folder's Kestra.mdb.
    std::string File;
    // PostgreSQL: the server and the database on it.
    std::string Host;
    int Port = DefaultPostgresPort;
    std::string Database;
    std::string User;
    std::string SslMode = "prefer";

    bool IsServer() const { return Kind == TCatalogKind::PostgreSQL; }
    // A file path, or "postgresql://user@host:port/database?sslmode=..." (no password).
    std::string Describe() const;
    bool operator==(const TCatalogLocation&) const = default;
};

// The TLS modes libpq knows, in order of strength; true when mode is one of them.
bool IsSslMode(const std::string& mode);

// A catalog named on the command line: a "postgresql://" (or "postgres://") address, or
// else a file path. nullopt, with the reason in plain words, for an address that cannot be
// used (a password in it, an unknown TLS mode, no database, a bad port).
std::optional<TCatalogLocation> ParseCatalogAddress(const std::string& text, std::string& problem);

// The catalog Kestra.ini's section [Catalog] names. A Kind other than "postgresql" is the
// data folder's Kestra.mdb; an unknown SslMode reads as "prefer", an empty Database as
// "kestra"; an empty User leaves libpq to take the user's login name.
TCatalogLocation CatalogInOptions(const TIniOptions& options);

// The catalog every store operation of this process uses; by default the data folder's
// Kestra.mdb. Set at start (Kestra.ini's [Catalog]) or by a test.
TCatalogLocation CurrentCatalog();
void SetCurrentCatalog(const TCatalogLocation& location);
