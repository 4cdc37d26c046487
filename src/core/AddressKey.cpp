/*
 * Reduces a web address to a key in which equivalent spellings compare equal. The fragment is
 * dropped, scheme and host are lower-cased, an empty or default port is removed, and an empty path
 * becomes "/". Escapes of unreserved characters are decoded and all other escapes are upper-cased.
 * An address without "://" comes back cut only at "#".
 */
#include "core/AddressKey.h"

#include <cctype>

namespace {
char Lower(char c) {
    return char(std::tolower(static_cast<unsigned char>(c)));
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = Lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

bool IsUnreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// The path and query with their escapes in one form.
std::string NormalEscapes(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs two characters after "%": in "ab%4" the "%" has too few, so it is copied
        // as is.
        const int high = i + 2 < text.size() && text[i] == '%' ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low < 0) { // not an escape: a lone "%" stays as it is
            out += text[i];
            continue;
        }
        // "%7e" gives 0x7E, "~", which is unreserved and written plainly, while "%2f" is kept as
        // "%2F".
        const auto byte = static_cast<unsigned char>(high * 16 + low);
        if (IsUnreserved(byte)) {
            out += char(byte);
        } else {
            out += '%';
            out += digits[high];
            out += digits[low];
        }
        i += 2;
    }
    return out;
}

// The authority without the scheme's default port, lower-cased after any user part.
std::string NormalAuthority(std::string_view authority, const std::string& scheme) {
    // The last "@" ends the user part, whose case is kept.
    const size_t at = authority.rfind('@');
    std::string user(at == std::string_view::npos ? "" : authority.substr(0, at + 1));
    std::string host(authority.substr(at == std::string_view::npos ? 0 : at + 1));
    for (char& c : host)
        c = Lower(c);
    const size_t colon = host.rfind(':');
    // A "]" after the colon means the colon lies inside an IPv6 literal such as "[::1]", not
    // before a port.
    if (colon != std::string::npos && host.find(']', colon) == std::string::npos) {
        const std::string port = host.substr(colon + 1);
        if (port.empty() || (scheme == "http" && port == "80") ||
            (scheme == "https" && port == "443"))
            host.erase(colon);
    }
    return user + host;
}
} // namespace

std::string AddressKey(std::string_view address) {
    address = address.substr(0, address.find('#'));
    const size_t schemeEnd = address.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::string(address);
    std::string scheme(address.substr(0, schemeEnd));
    for (char& c : scheme)
        c = Lower(c);
    const std::string_view rest = address.substr(schemeEnd + 3);
    const size_t pathStart = rest.find_first_of("/?");
    const std::string_view authority = rest.substr(0, pathStart);
    std::string path(pathStart == std::string_view::npos ? "" : rest.substr(pathStart));
    if (path.empty() || path[0] == '?')
        path.insert(0, "/");
    return scheme + "://" + NormalAuthority(authority, scheme) + NormalEscapes(path);
}
