#pragma once
// Store tests that run against both kinds of catalog: a SQLite file and a database on the
// test PostgreSQL server (TestPostgres.h).
//
//     class SearchStore : public TCatalogBackendTest {};
//     KESTRA_CATALOG_BACKENDS(SearchStore);
//     TEST_P(SearchStore, Something) {
//         TTestDatabase db(GetParam());
//         ...
//     }
//
// The PostgreSQL runs are skipped, with the reason, only when PostgreSQL is not installed.
#include "TestPostgres.h"
#include "core/CatalogLocation.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

class TCatalogBackendTest : public testing::TestWithParam<TCatalogKind> {
protected:
    void SetUp() override {
        if (GetParam() == TCatalogKind::PostgreSQL && !TTestPostgres::Available())
            GTEST_SKIP() << TTestPostgres::MissingReason();
    }
};

inline std::string CatalogKindName(const testing::TestParamInfo<TCatalogKind>& info) {
    return info.param == TCatalogKind::SQLite ? "SQLite" : "PostgreSQL";
}

// The kind by name in test names and messages.
inline void PrintTo(TCatalogKind kind, std::ostream* out) {
    *out << (kind == TCatalogKind::SQLite ? "SQLite" : "PostgreSQL");
}

#define KESTRA_CATALOG_BACKENDS(Suite)                                                             \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite,                                                      \
                             testing::Values(TCatalogKind::SQLite, TCatalogKind::PostgreSQL),      \
                             CatalogKindName)
