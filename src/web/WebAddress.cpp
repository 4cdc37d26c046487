/*
 * Decides which stored addresses a Goto command may open: SchemeOf reads a scheme (a letter, then
 * letters, digits, '+', '-', '.') up to a colon not followed by a port, and BrowsableAddress lets
 * through http, https and scheme-less text.
 */
#include "web/WebAddress.h"

#include <cctype>

namespace {
bool IsSchemeChar(unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
}

// True when text from pos on is a port number: digits up to the end or a '/', '?' or '#'.
bool IsPortAt(const std::string& text, size_t pos) {
    size_t end = pos;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
        ++end;
    // Needs at least one digit, so a colon with nothing after it is not a port.
    return end > pos &&
           (end == text.size() || text[end] == '/' || text[end] == '?' || text[end] == '#');
}
} // namespace

std::string SchemeOf(const std::string& address) {
    if (address.empty() || !std::isalpha(static_cast<unsigned char>(address[0])))
        return {};
    size_t colon = 1;
    while (colon < address.size() && IsSchemeChar(static_cast<unsigned char>(address[colon])))
        ++colon;
    // E.g. "localhost:8080/x" has a port after the colon, so no scheme; "mailto:a" gives "mailto".
    if (colon >= address.size() || address[colon] != ':' || IsPortAt(address, colon + 1))
        return {};
    std::string scheme = address.substr(0, colon);
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

std::string BrowsableAddress(const std::string& address) {
    if (address.empty())
        return {};
    const std::string scheme = SchemeOf(address);
    if (scheme == "http" || scheme == "https")
        return address;
    if (!scheme.empty())
        return {};
    // "//host/path" names a host without a scheme.
    return (address.starts_with("//") ? "http:" : "http://") + address;
}
