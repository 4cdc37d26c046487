#pragma once
// The form of a web address under which a search remembers it (table HeldAddress): two
// addresses of the same resource that differ only in what does not change the resource
// give the same key.
#include <string>
#include <string_view>

// Lower-cases the scheme and the host, drops the scheme's default port (80 for http, 443
// for https) and the fragment, turns an empty path into "/", decodes percent-escapes of
// unreserved characters (letters, digits, "-", ".", "_", "~") and writes the other escapes
// with upper-case digits. The path and query are otherwise kept as they are: their case
// and their reserved characters may matter to the server. Text without "://" is returned
// without its fragment only.
std::string AddressKey(std::string_view address);
