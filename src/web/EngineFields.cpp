#include "web/EngineFields.h"

#include <charconv>

std::string CutField(TPageText& page, std::string_view start, std::string_view end) {
    std::string field;
    ExtractBetween(page, start, end, field);
    return field;
}

std::string CutField(std::string& text, std::string_view start, std::string_view end) {
    std::string field;
    ExtractBetween(text, start, end, field);
    return field;
}

std::string DecodeField(std::string_view field) {
    return UrlDecode(UrlDecode(field));
}

namespace {
// Reads a whole field as a signed decimal; false when it is not one.
bool ParseInt(const std::string& field, int& value) {
    const char* first = field.data();
    const char* last = first + field.size();
    // from_chars takes no plus sign; a signed decimal may carry one.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last && !field.empty();
}
} // namespace

// Most records of a page lack some number field, so a field that is not a number is the
// common case: it gives 0 without raising the conversion error that the debug trace
// would drop anyway.
int FieldToInt(const std::string& field) {
    int value = 0;
    return ParseInt(field, value) ? value : 0;
}

std::string TrimField(std::string_view field) {
    size_t first = 0;
    size_t last = field.size();
    while (first < last && static_cast<unsigned char>(field[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(field[last - 1]) <= ' ')
        --last;
    return std::string(field.substr(first, last - first));
}

std::vector<std::string> EachWithPrefix(const std::string& prefix,
                                        const std::vector<std::string>& items) {
    std::vector<std::string> result;
    for (const std::string& item : items)
        result.push_back(prefix + item);
    return result;
}

TPictureInfoPtr RecordFromResult(const TRawResult& raw) {
    auto record = std::make_shared<TPictureInfo>();
    record->SrcPicWidth = FieldToInt(raw.Width);
    record->SrcPicHeight = FieldToInt(raw.Height);
    record->SrcPicSize = FieldToInt(raw.Size);
    record->SrcPicUrl = DecodeField(raw.SrcPicUrl);
    record->SrcPicReferUrl = DecodeField(raw.SrcPicReferUrl);
    record->ThumbUrl = DecodeField(raw.ThumbUrl);
    if (record->IsValid())
        record->SetThumbType("JPG");
    return record;
}
