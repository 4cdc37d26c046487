/*
 * Cuts the authority out of an address and reduces it to a lower-case host name; UrlHostName
 * builds on UrlAuthority.
 */
#include "web/UrlHost.h"

#include <algorithm>
#include <cctype>

std::string UrlAuthority(const std::string& url) {
    size_t begin = url.find("://");
    if (begin == std::string::npos)
        return "";
    begin += 3;
    size_t end = url.find_first_of("/?#", begin);
    std::string authority = url.substr(begin, end == std::string::npos ? end : end - begin);
    size_t at = authority.rfind('@');
    // The last '@' ends user information, so "a:b@c@host" gives "host".
    return at == std::string::npos ? authority : authority.substr(at + 1);
}

std::string UrlHostName(const std::string& url) {
    std::string host = UrlAuthority(url);
    // A port follows the last ':' outside the brackets of an IPv6 address.
    size_t colon = host.rfind(':');
    size_t bracket = host.rfind(']');
    // E.g. "[::1]:8080": colon 5 follows bracket 4, leaving "[::1]"; "[::1]" alone keeps its
    // colons.
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket))
        host.erase(colon);
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return host;
}
