/*
 * Implements the byte-string helpers: marker search on memmem, field extraction built on it,
 * classification of a URL's host, and form encoding and decoding. FindField and ExtractBetween
 * locate their markers through FindMarker. HostOf runs ExtractBetween on a copy, and CountryCodeOf
 * and GenericDomainOf both start from HostOf's result. UrlDecode reports malformed escapes by
 * throwing EUrlDecodeError.
 */
#include "core/TextUtil.h"

#include "core/Errors.h"

#include <cstring>
#include <initializer_list>

size_t FindMarker(std::string_view text, std::string_view marker, size_t from) {
    // The size test is written as a subtraction after from is checked, so it cannot underflow;
    // from equal to text.size() is allowed and finds nothing.
    if (marker.empty() || from > text.size() || text.size() - from < marker.size())
        return std::string_view::npos;
    // glibc's memmem is a linear-time two-way search with vectorised fast paths.
    const void* hit = memmem(text.data() + from, text.size() - from, marker.data(), marker.size());
    if (!hit)
        return std::string_view::npos;
    // The pointer difference counts from the start of text, not from from.
    return static_cast<const char*>(hit) - text.data();
}

std::vector<std::string> CrossAppend(const std::vector<std::string>& first,
                                     const std::vector<std::string>& second) {
    std::vector<std::string> result;
    result.reserve(first.size() * second.size());
    for (const std::string& a : first) {
        for (const std::string& b : second)
            result.push_back(a + b);
    }
    return result;
}

TFieldSpan FindField(std::string_view text, std::string_view start, std::string_view end) {
    TFieldSpan span;
    size_t s = FindMarker(text, start);
    if (s == std::string_view::npos)
        return span;
    // The end marker is searched only after the whole start marker, so overlapping markers are not
    // matched.
    size_t e = FindMarker(text, end, s + start.size());
    if (e == std::string_view::npos)
        return span;
    span.FieldStart = s + start.size();
    span.EndMarker = e;
    return span;
}

bool ExtractBetween(std::string& text, std::string_view start, std::string_view end,
                    std::string& field) {
    TFieldSpan span = FindField(text, start, end);
    if (!span.Found())
        return false;
    field.assign(text, span.FieldStart, span.EndMarker - span.FieldStart);
    // Removing everything before the end marker lets a repeated call continue after the field just
    // taken.
    text.erase(0, span.EndMarker);
    return true;
}

// Example: "a/b/c.jpg" with "/" gives "c.jpg"; an empty sep makes FindMarker return npos at once.
std::string TextAfterLast(std::string_view text, std::string_view sep) {
    size_t from = 0;
    for (size_t p; (p = FindMarker(text, sep, from)) != std::string_view::npos;)
        from = p + sep.size();
    return std::string(text.substr(from));
}

std::string HostOf(const std::string& url) {
    std::string copy = url;
    std::string host;
    ExtractBetween(copy, "://", "/", host);
    return host;
}

std::string CountryCodeOf(const std::string& url) {
    std::string host = HostOf(url);
    if (host.size() <= 2 || host[host.size() - 3] != '.')
        return "";
    return host.substr(host.size() - 2);
}

namespace {
std::string AsciiLower(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

// True when the character at 1-based position pos of host is a dot.
bool DotAt(const std::string& host, long pos) {
    return pos >= 1 && pos <= static_cast<long>(host.size()) && host[pos - 1] == '.';
}

bool IsOneOf(const std::string& word, std::initializer_list<const char*> words) {
    for (const char* w : words) {
        if (word == w)
            return true;
    }
    return false;
}
} // namespace

std::string GenericDomainOf(const std::string& url) {
    std::string host = HostOf(url);
    // A host of 3 bytes or fewer leaves no room for a dot and a generic word.
    if (host.size() <= 3)
        return "";
    // Drops the dot and the country code, so "x.co.uk" is examined as "x.co".
    if (!CountryCodeOf(url).empty())
        host.resize(host.size() - 3);
    long n = static_cast<long>(host.size());
    // The shortest suffix is tried first and decides alone: a dot two bytes from the end with a
    // word not in the list gives empty text without trying the longer words.
    if (DotAt(host, n - 2)) {
        std::string word = AsciiLower(std::string_view(host).substr(n - 2));
        return IsOneOf(word, {"co", "ne", "or", "ed"}) ? word : "";
    }
    if (DotAt(host, n - 3)) {
        std::string word = AsciiLower(std::string_view(host).substr(n - 3));
        return IsOneOf(word, {"com", "net", "org", "biz", "edu"}) ? word : "";
    }
    if (DotAt(host, n - 4)) {
        std::string word = AsciiLower(std::string_view(host).substr(n - 4));
        return word == "info" ? word : "";
    }
    return "";
}

namespace {
bool IsUnreserved(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    // strchr also matches the terminating NUL, so the c != '\0' test keeps byte 0 out.
    return std::strchr("!$'()*-.@_", c) != nullptr && c != '\0';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

std::string UrlEncode(std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size() * 3);
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            result += ch;
        } else if (c == ' ') {
            result += '+';
        } else {
            result += '%';
            // The high nibble comes first; for example, UTF-8 "é" (0xC3 0xA9) becomes "%C3%A9".
            result += Hex[c >> 4];
            result += Hex[c & 0x0F];
        }
    }
    return result;
}

std::string UrlDecode(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            result += ' ';
        } else if (c != '%') {
            result += c;
        } else if (i + 1 < text.size() && text[i + 1] == '%') {
            result += '%';
            ++i;
        } else {
            // i + 2 < size requires both digits to be present; a trailing "%4" throws.
            int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
            int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            if (high < 0 || low < 0)
                throw EUrlDecodeError("Invalid URL encoded string: " + std::string(text));
            result += static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    return result;
}
