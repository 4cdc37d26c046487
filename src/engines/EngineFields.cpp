/*
 * Turns the raw text of a result page into picture records. Fields are cut out between markers,
 * decoded, trimmed or stripped of markup, and numbers are read leniently through FieldToInt, which
 * gives 0 rather than failing. RecordFromResult builds a record from a fixed set of raw fields.
 * SetRecordField applies one definition rule at a time and picks the record member by the rule's
 * field name.
 */
#include "engines/EngineFields.h"

#include <algorithm>
#include <cctype>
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
    // The outer pass decodes what the inner pass produced, so an escaped percent sign is read
    // again as an escape: "%2541" becomes "%41" and then "A".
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
    // A lone "+" or "+-5" keeps its plus sign, so from_chars rejects it. end == last rejects
    // trailing text such as "12px", and result_out_of_range rejects values beyond int.
    auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last && !field.empty();
}
} // namespace

// Most records of a page lack some number field, so a field that is not a number is the
// common case: it gives 0 without raising the conversion error that the debug trace
// would drop anyway.
int FieldToInt(const std::string& field) {
    int value = 0;
    // The fallback is needed even though value starts at 0: for "12px", from_chars has already
    // stored 12 before ParseInt reports failure.
    return ParseInt(field, value) ? value : 0;
}

std::string TrimField(std::string_view field) {
    size_t first = 0;
    size_t last = field.size();
    // Every byte up to 0x20 counts as blank, control characters included. The unsigned cast keeps
    // UTF-8 bytes, which are above 0x7F, from reading as negative and being cut.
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
    // A record built this way takes its thumbnail as JPEG; one that fails IsValid keeps its
    // default thumb type.
    if (record->IsValid())
        record->SetThumbType("JPG");
    return record;
}

std::string StripMarkup(std::string_view text) {
    static const std::pair<std::string_view, char> Entities[] = {{"&amp;", '&'},  {"&lt;", '<'},
                                                                 {"&gt;", '>'},   {"&quot;", '"'},
                                                                 {"&#39;", '\''}, {"&nbsp;", ' '}};
    std::string plain;
    bool inTag = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inTag) {
            // Every character up to and including the first '>' is dropped.
            inTag = c != '>';
            continue;
        }
        if (c == '<') {
            inTag = true;
            // The tag leaves a space so that the words around it, as in "a<br>b", stay apart; the
            // second pass folds any extra spaces.
            plain += ' ';
            continue;
        }
        if (c == '&') {
            auto entity = std::find_if(std::begin(Entities), std::end(Entities), [&](auto& e) {
                // substr stops at the end of the text, so an '&' too near the end matches no
                // entity and is kept as it is.
                return text.substr(i, e.first.size()) == e.first;
            });
            if (entity != std::end(Entities)) {
                plain += entity->second;
                // Skips the rest of the entity; the loop's ++i then steps past its last character.
                i += entity->first.size() - 1;
                continue;
            }
        }
        plain += c;
    }
    // Blanks made one space: tags and line breaks leave runs of them.
    std::string result;
    for (char c : plain) {
        bool blank = static_cast<unsigned char>(c) <= ' ';
        // A blank at the start or after a space is dropped, so no run of blanks survives. A single
        // trailing space can remain, and TrimField removes it.
        if (blank && (result.empty() || result.back() == ' '))
            continue;
        result += blank ? ' ' : c;
    }
    return TrimField(result);
}

std::string PictureTypeFromText(std::string_view text) {
    std::string lower;
    for (char c : TrimField(text))
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    // Only the part after the last slash counts, so "image/jpeg" is read as "jpeg".
    if (size_t slash = lower.rfind('/'); slash != std::string::npos)
        lower.erase(0, slash + 1);
    if (lower == "jpg" || lower == "jpeg" || lower == "pjpeg")
        return "JPG";
    if (lower == "png")
        return "PNG";
    if (lower == "gif")
        return "GIF";
    return "";
}

namespace {
int NumberOf(const std::string& value, int divideBy) {
    int number = FieldToInt(value);
    // A zero or negative DivideBy leaves the number as it is. Division truncates: 1536 with
    // DivideBy 1024 gives 1.
    return divideBy > 0 ? number / divideBy : number;
}
} // namespace

void SetRecordField(TPictureInfo& record, const TFieldRule& rule, std::string value) {
    // Trimming comes before decoding, so escaped blanks at either end survive the trim.
    if (rule.Trim)
        value = TrimField(value);
    // Decode counts passes; 0 or less decodes nothing.
    for (int pass = 0; pass < rule.Decode; ++pass)
        value = UrlDecode(value);
    if (rule.StripTags)
        value = StripMarkup(value);
    // The prefix is added only to a non-empty value, so a missing field stays empty instead of
    // becoming the bare prefix.
    if (!value.empty())
        value = rule.Prepend + value;
    const std::string& field = rule.Field;
    // A field name matching none of these leaves the record untouched.
    if (field == "source")
        record.SrcPicUrl = std::move(value);
    else if (field == "thumbnail")
        record.ThumbUrl = std::move(value);
    else if (field == "referrer")
        record.SrcPicReferUrl = std::move(value);
    else if (field == "width")
        record.SrcPicWidth = NumberOf(value, rule.DivideBy);
    else if (field == "height")
        record.SrcPicHeight = NumberOf(value, rule.DivideBy);
    else if (field == "size")
        record.SrcPicSize = NumberOf(value, rule.DivideBy);
    else if (field == "type")
        record.SetSrcPicType(PictureTypeFromText(value));
    else if (field == "name")
        record.SetPicName(value);
    else if (field == "license")
        record.Provenance.License = std::move(value);
    else if (field == "creator")
        record.Provenance.Creator = std::move(value);
    else if (field == "landing")
        record.Provenance.LandingUrl = std::move(value);
    else if (field == "title")
        record.Provenance.Title = std::move(value);
    else if (field == "creatorUrl")
        record.Provenance.CreatorUrl = std::move(value);
    else if (field == "licenseVersion")
        record.Provenance.LicenseVersion = std::move(value);
    else if (field == "licenseUrl")
        record.Provenance.LicenseUrl = std::move(value);
}
