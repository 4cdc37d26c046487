#pragma once
// The addresses an engine's definition gives for a search: its query addresses and the
// address of each result page.
#include "web/EngineDefinition.h"

#include <string>
#include <vector>

// The query addresses of the search, in order; filter may be nullptr.
std::vector<std::string> EngineQueryUrls(const TEngineDefinition& engine, const TSearchInfo& search,
                                         const TFilter* filter);
// The address of page pageNum (counted from 0) of one query.
std::string EnginePageUrl(const TEngineDefinition& engine, const std::string& queryUrl,
                          int pageNum);
// The text the definition gives for the MatureType; strict for a value it has none for.
std::string MatureText(const TEngineDefinition& engine, int matureType);
