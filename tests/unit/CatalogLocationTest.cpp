// Where the catalog lies, as the command line and Kestra.ini name it, and what the two
// kinds of catalog spell differently: a SQLite catalog gets the statements it always had.
#include "core/CatalogLocation.h"
#include "core/IniOption.h"
#include "database/CatalogDialect.h"

#include <gtest/gtest.h>

TEST(CatalogLocation, AddressesOnTheCommandLine) {
    const struct {
        const char* Text;
        const char* Described; // nullptr: refused
        const char* Problem;   // a part of the reason when refused
    } cases[] = {
        {"/home/ann/Kestra.mdb", "/home/ann/Kestra.mdb", nullptr},
        {"Kestra.mdb", "Kestra.mdb", nullptr},
        {"postgresql://ann@127.0.0.1:5433/pictures?sslmode=disable",
         "postgresql://ann@127.0.0.1:5433/pictures?sslmode=disable", nullptr},
        {"postgres://db.example/pictures", "postgresql://db.example:5432/pictures?sslmode=prefer",
         nullptr},
        {"postgresql://[::1]:6000/k?user=bob", "postgresql://bob@::1:6000/k?sslmode=prefer",
         nullptr},
        {"postgresql://J%C3%B6rg@host/k%20a", "postgresql://Jörg@host:5432/k a?sslmode=prefer",
         nullptr},
        {"postgresql://ann:secret@host/k", nullptr, "never holds a password"},
        {"postgresql://ann@host/k?password=secret", nullptr, "never holds a password"},
        {"postgresql://ann@host/k?sslmode=always", nullptr, "no TLS mode"},
        {"postgresql://ann@host:99999/k", nullptr, "port"},
        {"postgresql://ann@host:54x/k", nullptr, "port"},
        {"postgresql://ann@host/", nullptr, "names no database"},
        {"postgresql://ann@host/k?colour=red", nullptr, "does not know"},
        {"mysql://host/k", nullptr, "neither a file"},
        {"", nullptr, "No catalog"},
    };
    for (const auto& c : cases) {
        std::string problem;
        const std::optional<TCatalogLocation> location = ParseCatalogAddress(c.Text, problem);
        if (c.Described) {
            ASSERT_TRUE(location) << c.Text << ": " << problem;
            EXPECT_EQ(location->Describe(), c.Described) << c.Text;
        } else {
            EXPECT_FALSE(location) << c.Text;
            EXPECT_NE(problem.find(c.Problem), std::string::npos) << c.Text << ": " << problem;
            EXPECT_EQ(problem.find("secret"), std::string::npos) << problem;
        }
    }
}

TEST(CatalogLocation, KestraIniNamesTheCatalog) {
    const struct {
        const char *Kind, *Host, *Database, *SslMode;
        int Port;
        const char* Described;
    } cases[] = {
        {"sqlite", "h", "d", "require", 5432, ""},
        {"", "h", "d", "require", 5432, ""},
        {"oracle", "h", "d", "require", 5432, ""},
        {"postgresql", "db.lan", "pictures", "require", 5433,
         "postgresql://ann@db.lan:5433/pictures?sslmode=require"},
        {"PostgreSQL", "", "", "sometimes", 5432,
         "postgresql://ann@localhost:5432/kestra?sslmode=prefer"},
    };
    for (const auto& c : cases) {
        TIniOptions options;
        options.CatalogKind = c.Kind;
        options.CatalogHost = c.Host;
        options.CatalogPort = c.Port;
        options.CatalogDatabase = c.Database;
        options.CatalogUser = "ann";
        options.CatalogSslMode = c.SslMode;
        EXPECT_EQ(CatalogInOptions(options).Describe(), c.Described) << c.Kind;
    }
}

TEST(CatalogLocation, WhatTheTwoKindsSpellDifferently) {
    const TCatalogDialect file(TCatalogKind::SQLite), server(TCatalogKind::PostgreSQL);
    const std::string into = "T (A, B, C) values (:A, :B, :C)";
    const struct {
        std::string Made, Expected;
    } cases[] = {
        {file.DriverName(), "QSQLITE"},
        {server.DriverName(), "QPSQL"},
        {file.BeginWrite(), "BEGIN IMMEDIATE"},
        {server.BeginWrite(), "BEGIN"},
        {file.InsertIgnoring(into), "insert or ignore into " + into},
        {server.InsertIgnoring(into), "insert into " + into + " on conflict do nothing"},
        {file.InsertReplacing(into, "A, B"), "insert or replace into " + into},
        {server.InsertReplacing(into, "A, B"),
         "insert into " + into + " on conflict (A, B) do update set C = excluded.C"},
        {file.KeyedInsert("insert into T (A) values (1)", "A"), "insert into T (A) values (1)"},
        {server.KeyedInsert("insert into T (A) values (1)", "A"),
         "insert into T (A) values (1) on conflict (A) do nothing"},
        {file.If("a < b", "a", "b"), "IIF(a < b, a, b)"},
        {server.If("a < b", "a", "b"), "(CASE WHEN a < b THEN a ELSE b END)"},
        {file.SchemaStatements("CREATE TABLE T (D REAL NOT NULL) WITHOUT ROWID").at(0),
         "CREATE TABLE T (D REAL NOT NULL) WITHOUT ROWID"},
        {server.SchemaStatements("CREATE TABLE T (D REAL NOT NULL, Realm TEXT) WITHOUT ROWID")
             .at(0),
         "CREATE TABLE T (D DOUBLE PRECISION NOT NULL, Realm TEXT)"},
        {server
             .SchemaStatements("CREATE TRIGGER IF NOT EXISTS Gone AFTER DELETE ON P BEGIN "
                               "DELETE FROM C WHERE K = old.K; END")
             .at(1),
         "CREATE OR REPLACE TRIGGER Gone AFTER DELETE ON P FOR EACH ROW EXECUTE FUNCTION "
         "Gone()"},
        {file.WriteVersion(3), "PRAGMA user_version = 3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Made, c.Expected);
    EXPECT_TRUE(file.SchemaLock().empty());
    EXPECT_TRUE(file.VersionTable().empty());
    EXPECT_TRUE(file.AfterExplicitKeys().empty());
    EXPECT_FALSE(file.TakenKeyChangesNoRow());
    EXPECT_TRUE(server.TakenKeyChangesNoRow());
}
