#pragma once
// The server part of an address, for Host headers, per-host limits and messages.
#include <string>

// The host and port of url: the text between "://" and the first "/", "?" or "#", without
// user information ("user:pw@"). Empty when url has no "://".
std::string UrlAuthority(const std::string& url);
// The host name of url in lower case, without port; an IPv6 address keeps its brackets.
std::string UrlHostName(const std::string& url);
