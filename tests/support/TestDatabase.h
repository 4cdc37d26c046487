#pragma once
// A fresh Kestra.mdb for a test.
//
// The constructor makes a temporary folder, builds Kestra.mdb in it from db/schema.sql (the
// same schema the build delivers, with its filters) and points ProgramDir() at the folder,
// so every store operation, RebuildDatabase and GetStorageDir (when the option Dir is
// empty) work inside it. The destructor points ProgramDir() back at the program's folder
// and removes the folder.
//
//     TTestDatabase db;                        // fresh database, ProgramDir() = db.Dir()
//     InsertSearch(search);
//     EXPECT_EQ(db.QueryInt("select count(*) from Search"), 1);
//
//     TTestDatabase none(TTestDatabase::NoFile); // the folder only: no database file
//     TTestDatabase server(TCatalogKind::PostgreSQL); // a new catalog on the test server
//
// A catalog on the test PostgreSQL server (TestPostgres.h) is made by the program's own
// schema steps in a database of its own and becomes CurrentCatalog() until the object
// goes; the folder still stands for the program's folder. Exec and the queries then go to
// that database (SQL both databases understand).
//
// Exec/QueryInt/QueryText go straight to the file through SQLite (not the stores), to
// prepare rows the stores cannot make or check what they wrote. Only one TTestDatabase may
// live at a time, since ProgramDir() is process-wide.
#include "TempDir.h"
#include "core/CatalogLocation.h"
#include "database/SearchStore.h"

#include <string>

class TTestDatabase {
public:
    enum TNoFile { NoFile };
    TTestDatabase();
    explicit TTestDatabase(TNoFile);
    // A catalog of the given kind: the file as above, or a new one on the test server.
    explicit TTestDatabase(TCatalogKind kind);
    ~TTestDatabase();
    TTestDatabase(const TTestDatabase&) = delete;
    TTestDatabase& operator=(const TTestDatabase&) = delete;

    // The folder that stands for the program's folder, without a trailing "/".
    const std::string& Dir() const { return Dir_.Path(); }
    // Dir() + "/Kestra.mdb".
    std::string FilePath() const;
    TCatalogKind Kind() const { return Catalog_.Kind; }
    // Where the catalog lies: the file, or the server's database.
    const TCatalogLocation& Catalog() const { return Catalog_; }
    // The options file's lines that make the program open this catalog: none for the file
    // (the program's default), section [Catalog] for the server's.
    std::string OptionsSection() const;

    // Runs SQL (one or more statements); throws std::runtime_error on an error.
    void Exec(const std::string& sql) const;
    // The first column of the first row as an integer (0 when there is no row or it is
    // Null) or as text (empty likewise); throw std::runtime_error on an error.
    long long QueryInt(const std::string& sql) const;
    std::string QueryText(const std::string& sql) const;
    // True when the first column of the first row is Null (or there is no row).
    bool QueryIsNull(const std::string& sql) const;
    // The rows whose references lead nowhere (a picture of no search, a lease of no
    // search...), one line per kind with their count; empty when every reference is whole.
    // Either kind of catalog answers it alike, where a file could also say its pages are
    // whole (pragma integrity_check) and a server keeps its own pages.
    std::string BrokenReferences() const;

    // Builds a database file at path from the schema file; throws std::runtime_error.
    static void MakeDatabaseFile(const std::string& path);

private:
    TTempDir Dir_;
    TCatalogLocation Catalog_;
};
