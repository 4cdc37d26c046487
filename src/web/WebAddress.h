#pragma once
// Addresses that the "Goto" commands hand to the desktop. A result page may store any text
// as a picture's or a referrer's address; only web pages are ever opened from it, never a
// local file or a program registered for some other scheme.
#include <string>

// The scheme of an address in lower case ("http", "file", "mailto"), or empty when it has
// none. "host:8080/path" has no scheme: a colon followed by a port number ends a host.
std::string SchemeOf(const std::string& address);

// What a "Goto" command opens for a stored address: the address as it stands when its
// scheme is http or https, "http://" before it when it has no scheme, and empty (nothing is
// opened) for any other scheme or an empty text.
std::string BrowsableAddress(const std::string& address);
