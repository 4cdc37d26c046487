// The engine definition reader on any file: a definition or one line that says what is
// wrong, never both; what it accepts holds only values the crawl can use; and the
// addresses the crawl makes from it stay few and short, for a search with or without a
// filter.
#include "FuzzCheck.h"
#include "core/Filter.h"
#include "core/SearchInfo.h"
#include "engines/EngineDefinitionReader.h"
#include "engines/EngineQuery.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {
void CheckDefinition(const TEngineDefinition& engine) {
    FUZZ_CHECK(!engine.Name.empty() && engine.Name.size() <= 40);
    FUZZ_CHECK(engine.PageColumn.empty() ||
               std::find_if(std::begin(EnginePageColumns), std::end(EnginePageColumns),
                            [&](const char* name) { return engine.PageColumn == name; }) !=
                   std::end(EnginePageColumns));
    FUZZ_CHECK(engine.PageSize >= 1);
    FUZZ_CHECK(engine.FirstPage >= 0 && engine.FirstOffset >= 0 && engine.MaxPages >= 0);
    if (engine.Kind == TEngineDefinition::TKind::Html)
        FUZZ_CHECK(!engine.Steps.empty());
    else
        FUZZ_CHECK(!engine.Fields.empty());
}

void CheckAddresses(const TEngineDefinition& engine, const TSearchInfo& search,
                    const TFilter* filter) {
    std::vector<std::string> queries = EngineQueryUrls(engine, search, filter);
    FUZZ_CHECK(queries.size() <= MaxEngineQueries);
    for (const std::string& query : queries) {
        FUZZ_CHECK(query.size() <= MaxEngineAddressBytes);
        // The first pages, the last the definition allows and one far beyond: a number
        // placeholder of six characters gives at most twenty digits.
        for (int page : {0, 1, std::max(engine.MaxPages - 1, 0), 1000000})
            FUZZ_CHECK(EnginePageUrl(engine, query, page).size() <=
                       4 * MaxAddressText + MaxEngineAddressBytes);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    TEngineDefinitionPtr engine =
        ReadEngineDefinition(std::string(reinterpret_cast<const char*>(data), size), error);
    FUZZ_CHECK((engine == nullptr) != error.empty());
    if (!engine)
        return 0;
    CheckDefinition(*engine);
    static const TSearchInfo search = [] {
        TSearchInfo made;
        made.SearchId = 1;
        made.SearchKeyword = "cat {page} & dog";
        return made;
    }();
    static const TFilter filter = [] {
        TFilter made;
        made.IsGetJpg = made.IsGetPng = made.IsGetGif = true;
        made.Postfixs = {"com", "org", "net"};
        return made;
    }();
    CheckAddresses(*engine, search, nullptr);
    CheckAddresses(*engine, search, &filter);
    return 0;
}
