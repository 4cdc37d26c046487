/*
 * Routes each engine's page counter to where it is kept: a key that SearchPageCounterNamed maps to
 * a counter lives in the search record and table Search, and any other key lives in the engine's
 * row of table SearchEngine.
 */
#include "web/EnginePageCounter.h"

#include "database/ProvenanceStore.h"
#include "database/SearchStore.h"

std::string PageCounterKey(const TEngineDefinition& engine) {
    return engine.IsFurther() ? engine.Name : engine.PageColumn;
}

std::optional<int> ReadPageCounter(const TSearchInfo& search, const std::string& key) {
    // An engine's name is never a column's: names are lower case, columns are not.
    if (SearchPageCounterNamed(key))
        return search.GetPageNum(key);
    return GetEnginePageNum(search.SearchId, key).ValueOr({});
}

bool StorePageCounter(int searchId, const std::string& key, int pageNum) {
    if (const std::optional<TSearchPageCounter> counter = SearchPageCounterNamed(key))
        return SetSearchPageNum(pageNum, searchId, *counter);
    return SetEnginePageNum(searchId, key, pageNum);
}
