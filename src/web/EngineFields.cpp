#include "web/EngineFields.h"

#include "core/DebugTrace.h"
#include "core/Errors.h"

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
int ParseInt(const std::string& field) {
    const char* first = field.data();
    const char* last = first + field.size();
    // from_chars takes no plus sign; a signed decimal may carry one.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    int value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || field.empty())
        throw EConvertError("'" + field + "' is not a valid integer value");
    return value;
}
} // namespace

int FieldToInt(const std::string& field) {
    try {
        return ParseInt(field);
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
        return 0;
    }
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
