#include "engines/EngineQuery.h"

#include "core/Filter.h"
#include "core/Globals.h"
#include "core/SearchInfo.h"
#include "core/TextUtil.h"
#include "engines/EngineFields.h"

namespace {
// Every occurrence of name replaced by value.
std::string Fill(std::string text, const std::string& name, const std::string& value) {
    for (size_t at = text.find(name); at != std::string::npos;
         at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
    return text;
}

// The texts a part adds; nullopt when the part is left out.
std::optional<std::vector<std::string>> PartTexts(const TEngineDefinition& engine,
                                                  const TQueryPart& part, const TSearchInfo& search,
                                                  const TFilter* filter) {
    using TKind = TQueryPart::TKind;
    if (part.When && !part.When->Holds(search, filter))
        return std::nullopt;
    switch (part.Kind) {
    case TKind::Text:
        return std::vector<std::string>{part.Text};
    case TKind::Choose:
        for (const TEngineChoice& choice : part.Choices)
            if (choice.If.Holds(search, filter))
                return std::vector<std::string>{choice.Text};
        return std::nullopt;
    case TKind::Types: {
        // A filter that allows no type at all leaves no query.
        std::vector<std::string> types;
        if (!filter || filter->IsGetGif)
            types.push_back(part.Gif);
        if (!filter || filter->IsGetJpg)
            types.push_back(part.Jpg);
        if (!filter || filter->IsGetPng)
            types.push_back(part.Png);
        return types;
    }
    case TKind::Suffixes:
        // Crossing with an empty list would leave no query at all.
        if (!filter || filter->Postfixs.empty())
            return std::nullopt;
        return EachWithPrefix(part.Text, filter->Postfixs);
    case TKind::Mature:
        return std::vector<std::string>{MatureText(engine, search.MatureType)};
    }
    return std::nullopt;
}
// Applied at every step, so that the list never grows past the limits times one part.
void KeepWithinLimits(std::vector<std::string>& list) {
    std::erase_if(list, [](const std::string& url) { return url.size() > MaxEngineAddressBytes; });
    if (list.size() > MaxEngineQueries)
        list.resize(MaxEngineQueries);
}
} // namespace

std::string MatureText(const TEngineDefinition& engine, int matureType) {
    auto found = engine.MatureTexts.find(matureType);
    if (found == engine.MatureTexts.end())
        found = engine.MatureTexts.find(MatureStrict);
    return found == engine.MatureTexts.end() ? std::string() : found->second;
}

std::vector<std::string> EngineQueryUrls(const TEngineDefinition& engine, const TSearchInfo& search,
                                         const TFilter* filter) {
    // The keyword goes out as UTF-8, which the byte strings of the program already are.
    std::vector<std::string> list = {
        Fill(engine.Address, "{keyword}", UrlEncode(search.SearchKeyword))};
    KeepWithinLimits(list);
    for (const TQueryPart& part : engine.Parts) {
        if (auto texts = PartTexts(engine, part, search, filter)) {
            list = CrossAppend(list, *texts);
            KeepWithinLimits(list);
        }
    }
    return list;
}

std::string EnginePageUrl(const TEngineDefinition& engine, const std::string& queryUrl,
                          int pageNum) {
    // In 64 bits: a definition's numbers go up to a billion, and so may the page count of a
    // query without a page limit.
    const long long page = pageNum;
    std::string url = Fill(engine.PageAddress, "{page}", std::to_string(engine.FirstPage + page));
    url = Fill(url, "{offset}", std::to_string(engine.FirstOffset + page * engine.PageSize));
    url = Fill(url, "{size}", std::to_string(engine.PageSize));
    // The query last, so that braces in the keyword are never read as placeholders.
    return Fill(url, "{query}", queryUrl);
}
