#pragma once
// Pure string helpers: finding markers, cutting a field out of a text, classifying a
// picture's host, form encoding (engines/PageText.h walks a result page with them). No
// state, no locks: any thread may call them. Texts are byte strings; comparisons are
// byte-exact unless a function says lower-cased.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Position of the first occurrence of marker in text at or after from; npos when absent
// or when marker is empty. Linear in the searched part of text.
size_t FindMarker(std::string_view text, std::string_view marker, size_t from = 0);

// Every a + b, for each a of first in order and inside that each b of second in order.
// An empty list on either side gives an empty result.
std::vector<std::string> CrossAppend(const std::vector<std::string>& first,
                                     const std::vector<std::string>& second);

// Where the field between start and the first end after it lies in text, and where that end
// marker begins; not Found() when either marker is missing.
struct TFieldSpan {
    size_t FieldStart = std::string_view::npos;
    size_t EndMarker = std::string_view::npos;
    bool Found() const { return EndMarker != std::string_view::npos; }
};
TFieldSpan FindField(std::string_view text, std::string_view start, std::string_view end);

// Finds start, then the first end at or after the text following start. When both are
// found, field = the text between them and everything before the end marker is removed
// from text, which then begins with the end marker; returns true. Otherwise text and field
// stay as they are (field is not cleared) and the result is false.
bool ExtractBetween(std::string& text, std::string_view start, std::string_view end,
                    std::string& field);

// The text after the last occurrence of sep, found by repeatedly dropping everything up to
// and including the first occurrence; the whole text when sep is absent or empty.
std::string TextAfterLast(std::string_view text, std::string_view sep);

// The text between the first "://" and the next "/", port and user information included;
// empty when either is missing.
std::string HostOf(const std::string& url);
// The host's last two characters, in their own case, when a "." stands before them; else
// empty (also for hosts of 2 characters or fewer).
std::string CountryCodeOf(const std::string& url);
// "co", "ne", "or", "ed", "com", "net", "org", "biz", "edu" or "info" (lower-cased) when
// the host, without its country code, ends in "." and one of them; else empty.
std::string GenericDomainOf(const std::string& url);

// Form encoding: letters, digits and ! $ ' ( ) * - . @ _ stay, a space becomes "+", every
// other byte becomes "%" and two upper-case hexadecimal digits.
std::string UrlEncode(std::string_view text);
// Form decoding: "+" is a space, "%%" is "%", "%" and two hexadecimal digits (either case)
// is that byte. Throws EUrlDecodeError on a "%" without two following characters or with
// non-hexadecimal ones.
std::string UrlDecode(std::string_view text);
