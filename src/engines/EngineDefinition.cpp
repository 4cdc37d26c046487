/*
 * Evaluates engine conditions against a search and its filter, and checks whether an engine's
 * headers need the user's contact address.
 */
#include "engines/EngineDefinition.h"

#include "core/Filter.h"
#include "core/Globals.h"
#include "core/SearchInfo.h"

namespace {
bool Matches(const std::optional<bool>& wanted, bool actual) {
    // An unset key always holds; a set one must equal the actual value.
    return !wanted || *wanted == actual;
}
} // namespace

bool TEngineCondition::Holds(const TSearchInfo& search, const TFilter* filter) const {
    if (Mature && *Mature != search.MatureType)
        return false;
    if (!Matches(SourceOnly, search.DownloadType == DownloadSrc))
        return false;
    if (!Matches(Filter, filter != nullptr))
        return false;
    const bool asksFilter =
        Mono || Colour || Gif || Jpg || Png || AllTypes || GifOnly || PngOnly || Suffixes;
    // Without a filter, every filter-asking key fails, so only Filter, Mature and SourceOnly may
    // be set; Filter false has already passed above.
    if (!filter)
        return !asksFilter;
    return Matches(Mono, filter->IsMono()) && Matches(Colour, filter->IsColor()) &&
           Matches(Gif, filter->IsGetGif) && Matches(Jpg, filter->IsGetJpg) &&
           Matches(Png, filter->IsGetPng) && Matches(AllTypes, filter->IsAllTypes()) &&
           Matches(GifOnly, filter->IsGifOnly()) && Matches(PngOnly, filter->IsPngOnly()) &&
           Matches(Suffixes, !filter->Postfixs.empty());
}

bool TEngineDefinition::AsksForContact() const {
    // Only header values are searched for {contact}, not header names.
    for (const auto& header : Headers)
        if (header.second.find("{contact}") != std::string::npos)
            return true;
    return false;
}
