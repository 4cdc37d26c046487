#include "engines/HtmlRecordCutter.h"

#include "engines/EngineFields.h"

#include <algorithm>
#include <cctype>

namespace {
// Position of the first occurrence of marker in text, ignoring the case of ASCII letters
// when asked to.
size_t FindMarkerAs(std::string_view text, std::string_view marker, bool ignoreCase) {
    if (!ignoreCase)
        return FindMarker(text, marker);
    auto equal = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    auto found = std::search(text.begin(), text.end(), marker.begin(), marker.end(), equal);
    return found == text.end() ? std::string_view::npos : size_t(found - text.begin());
}

// A field read from the text before the LookUntil marker, without consuming the page: the
// text after the last LookAfter there, between the rule's markers.
std::string LookBack(const TPageText& page, const TFieldRule& rule) {
    size_t at = FindMarkerAs(page.View(), rule.LookUntil, rule.LookIgnoreCase);
    if (at == std::string_view::npos)
        return {};
    // The head ends with the first character of the marker.
    std::string head = TextAfterLast(page.View().substr(0, at + 1), rule.LookAfter);
    return CutField(head, rule.Start, rule.End);
}
} // namespace

void PrepareHtmlPage(const TEngineDefinition& engine, TPageText& page) {
    if (!engine.KeepAfterLast.empty() && page.Contains(engine.KeepAfterLast))
        page.Assign(TextAfterLast(page.View(), engine.KeepAfterLast));
}

TPictureInfoPtr CutHtmlRecord(const TEngineDefinition& engine, TPageText& page) {
    std::vector<std::string> values;
    for (const TFieldRule& rule : engine.Steps) {
        std::string value =
            rule.LookUntil.empty() ? CutField(page, rule.Start, rule.End) : LookBack(page, rule);
        if (rule.Required && value.empty())
            break;
        values.push_back(std::move(value));
    }
    auto record = std::make_shared<TPictureInfo>();
    for (size_t i = 0; i < values.size(); ++i)
        if (!engine.Steps[i].Field.empty())
            SetRecordField(*record, engine.Steps[i], std::move(values[i]));
    if (record->IsValid() && !engine.ThumbType.empty())
        record->SetThumbType(engine.ThumbType);
    return record;
}
