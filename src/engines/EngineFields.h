#pragma once
// Reading the fields of a result: the helpers that every engine adapter shares.
#include "core/PictureInfo.h"
#include "engines/EngineDefinition.h"
#include "engines/PageText.h"

#include <string>
#include <string_view>
#include <vector>

// ExtractBetween into a fresh field: the text between the markers, or empty text when
// they are not found (the page then stays as it was).
std::string CutField(TPageText& page, std::string_view start, std::string_view end);
std::string CutField(std::string& text, std::string_view start, std::string_view end);

// A field value as the engines write it, decoded twice ("%2520" ends as a space). Throws
// EUrlDecodeError on a malformed escape.
std::string DecodeField(std::string_view field);

// The field as a signed decimal integer (32 bits), or 0 when it is missing, empty or not
// a number (out of range included); nothing is traced for it, as the debug trace leaves
// conversion errors out.
int FieldToInt(const std::string& field);

// The field without leading and trailing blanks and control characters.
std::string TrimField(std::string_view field);

// prefix + item for each item, in order: one query parameter per domain suffix.
std::vector<std::string> EachWithPrefix(const std::string& prefix,
                                        const std::vector<std::string>& items);

// The fields of one result as they stand in the page, before decoding.
struct TRawResult {
    std::string SrcPicUrl, SrcPicReferUrl, ThumbUrl;
    std::string Width, Height, Size;
};

// A record from the fields of a result: the numbers read (0 when unreadable), the
// addresses decoded twice, and ThumbType "JPG" when the record IsValid. Throws
// EUrlDecodeError.
TPictureInfoPtr RecordFromResult(const TRawResult& raw);

// The text without markup: every <...> dropped, the entities &amp; &lt; &gt; &quot; &#39;
// and &nbsp; read, runs of blanks made one space, blanks cut at both ends.
std::string StripMarkup(std::string_view text);

// "JPG", "PNG" or "GIF" from a type as engines give it: an extension ("jpeg", "png"), a
// MIME type ("image/gif") or a name; empty for any other type.
std::string PictureTypeFromText(std::string_view text);

// Makes the value as the rule says (trimmed, decoded, stripped of markup, prefixed) and
// puts it into the record's field the rule names; numbers are read as FieldToInt and
// divided by DivideBy. Throws EUrlDecodeError when decoding fails.
void SetRecordField(TPictureInfo& record, const TFieldRule& rule, std::string value);
