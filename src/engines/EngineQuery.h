#pragma once
// The addresses an engine's definition gives for a search: its query addresses and the
// address of each result page.
#include "engines/EngineDefinition.h"

#include <string>
#include <vector>

// The most query addresses a search makes of one definition, and the longest: parts that
// each add several texts multiply, and each adds its length, so a definition could
// otherwise ask for more than memory holds.
inline constexpr size_t MaxEngineQueries = 256;
inline constexpr size_t MaxEngineAddressBytes = 4096;

// The query addresses of the search, in order, without those longer than
// MaxEngineAddressBytes and past the first MaxEngineQueries; filter may be nullptr.
std::vector<std::string> EngineQueryUrls(const TEngineDefinition& engine, const TSearchInfo& search,
                                         const TFilter* filter);
// The address of page pageNum (counted from 0) of one query.
std::string EnginePageUrl(const TEngineDefinition& engine, const std::string& queryUrl,
                          int pageNum);
// The text the definition gives for the MatureType; strict for a value it has none for.
std::string MatureText(const TEngineDefinition& engine, int matureType);
