#pragma once
// The addresses an engine's definition gives for a search: its query addresses and the
// address of each result page.
#include "web/EngineDefinition.h"

#include <string>
#include <vector>

// The most query addresses a search makes of one definition: parts that each add several
// texts multiply, so a definition could otherwise ask for more than memory holds.
inline constexpr size_t MaxEngineQueries = 1000;

// The query addresses of the search, in order, the first MaxEngineQueries of them; filter
// may be nullptr.
std::vector<std::string> EngineQueryUrls(const TEngineDefinition& engine, const TSearchInfo& search,
                                         const TFilter* filter);
// The address of page pageNum (counted from 0) of one query.
std::string EnginePageUrl(const TEngineDefinition& engine, const std::string& queryUrl,
                          int pageNum);
// The text the definition gives for the MatureType; strict for a value it has none for.
std::string MatureText(const TEngineDefinition& engine, int matureType);
