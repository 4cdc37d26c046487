#pragma once
// An engine's page counter for a search: the result pages its crawl has done, stored after
// each pass so that a search stopped and started again goes on from there. The five engines
// the program was made with keep theirs in a column of table Search (GooglePageNum, ...),
// every further engine in its row of table SearchEngine, made when the engine was offered
// to the search. Every reader and writer of a counter goes through these functions.
#include "core/SearchInfo.h"
#include "engines/EngineDefinition.h"

#include <optional>
#include <string>

// The key the engine's counter is kept under: its column of table Search, else its name.
std::string PageCounterKey(const TEngineDefinition& engine);
// The counter kept under key for the search. A column is read from the record (StartSearch
// refreshes it from table Search), a further engine's row from table SearchEngine; nothing
// when that row is missing: the engine was never offered to the search.
std::optional<int> ReadPageCounter(const TSearchInfo& search, const std::string& key);
// Stores the counter kept under key; false when it could not be stored.
bool StorePageCounter(int searchId, const std::string& key, int pageNum);
