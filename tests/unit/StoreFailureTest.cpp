// Lookups tell "no such row" from a store that failed: a missing row is an empty value, a
// table that is gone an error, written to the trace once.
#include "CatalogBackends.h"
#include "QuietTrace.h"
#include "TestDatabase.h"
#include "database/FilterStore.h"
#include "database/PictureStore.h"
#include "database/ProvenanceStore.h"
#include "database/SearchStore.h"

#include <functional>
#include <gtest/gtest.h>
#include <type_traits>

namespace {
// Reduces a lookup result to two flags so that cases with different value types compare alike; a
// failed store must give {false, false}, never a found value.
struct TOutcome {
    bool Ok;
    bool Found; // a row, a count above 0
    bool operator==(const TOutcome&) const = default;
};

// A failed result returns before its value is read; a count counts as found only above 0, so a
// count of 0 reads like a missing row, and any other value is found when it converts to true.
template <class T> TOutcome OutcomeOf(const TStoreResult<T>& result) {
    if (!result.Ok())
        return {false, false};
    if constexpr (std::is_same_v<T, int>)
        return {true, *result > 0};
    else
        return {true, static_cast<bool>(*result)};
}
} // namespace

class StoreFailure : public TCatalogBackendTest {};
KESTRA_CATALOG_BACKENDS(StoreFailure);

TEST_P(StoreFailure, MissingRowIsToldApartFromAFailedStore) {
    const struct Case {
        const char* Name;
        const char* Table;
        std::function<TOutcome()> Lookup;
    } cases[] = {
        {"search by id", "Search", [] { return OutcomeOf(GetSearchById(99)); }},
        {"search by name", "Search", [] { return OutcomeOf(GetSearchByName("none")); }},
        {"filter by id", "Filter", [] { return OutcomeOf(GetFilterById(9999)); }},
        {"filter by name", "Filter", [] { return OutcomeOf(GetFilterByName("none")); }},
        {"picture by id", "Picture", [] { return OutcomeOf(GetPictureById(99)); }},
        {"engine page", "SearchEngine", [] { return OutcomeOf(GetEnginePageNum(99, "none")); }},
        {"downloaded count", "Picture", [] { return OutcomeOf(GetDownloadedPicCount(99)); }},
        {"sources count", "Picture",
         [] { return OutcomeOf(CountPictures(99, TPictureCount::SourceDownloaded)); }},
    };
    // Each case gets a fresh database of the backend under test, so the table dropped by one case
    // is back for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TTestDatabase db(GetParam());
        EXPECT_EQ(c.Lookup(), (TOutcome{true, false}));
        db.Exec(std::string("drop table ") + c.Table);
        // Made only after the first lookup, so the one trace line expected is the failed lookup's,
        // not the table drop's.
        TQuietTrace quiet;
        EXPECT_EQ(c.Lookup(), (TOutcome{false, false}));
        EXPECT_EQ(quiet.Lines.size(), 1u);
    }
}
