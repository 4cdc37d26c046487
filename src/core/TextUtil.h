#pragma once
// Pure string helpers of the web side: cutting fields out of result pages, building query
// URLs, classifying a picture's host, form encoding. No state, no locks: any thread may
// call them. Texts are byte strings; comparisons are byte-exact unless a function says
// lower-cased.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A result page that is walked from front to back by repeated ExtractBetween calls.
//
// Cutting a field "removes everything before the end marker" from the text. On a plain
// std::string every removal moves the rest of the page, so walking a page of n bytes with
// k records costs O(n * k). TPageText keeps the whole buffer and only moves a start offset:
// removing a front part is O(1) and walking the page costs time linear in its size. What a
// caller sees is the same: the remaining text (View()/Text()) begins with the end marker
// of the last field found.
//
// Engine adapters keep a page as a TPageText, cut records with
// ExtractBetween(TPageText&, ...) and use Find/EraseFront/View where they need to look
// ahead or skip. Positions taken by Find are relative to the remaining text.
class TPageText {
public:
    static constexpr size_t npos = std::string_view::npos;

    TPageText() = default;
    explicit TPageText(std::string page) : Buffer_(std::move(page)) {}

    // Replaces the whole page.
    void Assign(std::string page) {
        Buffer_ = std::move(page);
        Start_ = 0;
    }

    // The remaining text, valid until the next Assign.
    std::string_view View() const { return std::string_view(Buffer_).substr(Start_); }
    // A copy of the remaining text.
    std::string Text() const { return std::string(View()); }
    size_t Size() const { return Buffer_.size() - Start_; }
    bool Empty() const { return Size() == 0; }

    // Position of the first occurrence of marker at or after from, counted in the remaining
    // text; npos when absent. An empty marker is never found.
    size_t Find(std::string_view marker, size_t from = 0) const;
    bool Contains(std::string_view marker) const { return Find(marker) != npos; }

    // Drops the first count bytes of the remaining text (all of it when count is larger).
    void EraseFront(size_t count) { Start_ += count < Size() ? count : Size(); }

private:
    std::string Buffer_;
    size_t Start_ = 0;
};

// Position of the first occurrence of marker in text at or after from; npos when absent
// or when marker is empty. Linear in the searched part of text.
size_t FindMarker(std::string_view text, std::string_view marker, size_t from = 0);

// Every a + b, for each a of first in order and inside that each b of second in order.
// An empty list on either side gives an empty result.
std::vector<std::string> CrossAppend(const std::vector<std::string>& first,
                                     const std::vector<std::string>& second);

// Finds start, then the first end at or after the text following start. When both are
// found, field = the text between them and everything before the end marker is removed
// from text, which then begins with the end marker; returns true. Otherwise text and field
// stay as they are (field is not cleared) and the result is false.
bool ExtractBetween(std::string& text, std::string_view start, std::string_view end,
                    std::string& field);
// The same on a page text, in time proportional to the part of the page it reads.
bool ExtractBetween(TPageText& text, std::string_view start, std::string_view end,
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
