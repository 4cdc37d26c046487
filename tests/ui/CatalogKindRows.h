#pragma once
// Widget tests that run against both kinds of catalog, a SQLite file and a database on the
// tests' own PostgreSQL server (TestPostgres.h), as the rows of a Qt Test data table. Every
// case of a file, as the rows of its global table:
//
//     void WindowTest::initTestCase_data() { AddCatalogKindRows(); }
//     void WindowTest::init() {
//         QFETCH_GLOBAL(TCatalogKind, kind);
//         SKIP_WITHOUT_SERVER(kind); // from init(), skips the case
//     }
//     void WindowTest::harvest() {
//         QFETCH_GLOBAL(TCatalogKind, kind);
//         TMainWindowFixture fixture(kind);
//
// or one case, as the rows of its own table (harvest_data, QFETCH and the skip in harvest).
//
// The server's rows are skipped, with the reason, only when PostgreSQL is not installed.
#include "TestPostgres.h"
#include "core/CatalogLocation.h"

#include <QtTest>

Q_DECLARE_METATYPE(TCatalogKind)

inline void AddCatalogKindRows() {
    QTest::addColumn<TCatalogKind>("kind");
    QTest::newRow("SQLite") << TCatalogKind::SQLite;
    QTest::newRow("PostgreSQL") << TCatalogKind::PostgreSQL;
}

// Leaves the test function (QSKIP returns from it) when its row wants a server there is not.
#define SKIP_WITHOUT_SERVER(kind)                                                                  \
    do {                                                                                           \
        if ((kind) == TCatalogKind::PostgreSQL && !TTestPostgres::Available())                     \
            QSKIP(TTestPostgres::MissingReason().c_str());                                         \
    } while (0)
