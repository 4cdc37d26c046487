#pragma once
// A failed request told in plain words, for the user: "could not connect to
// images.google.com", "HTTP 404 from api.openverse.org", ...
#include <exception>
#include <string>

std::string FetchErrorText(const std::exception& error, const std::string& url);
// The host of an address (between "://" and the next "/", ":" or "?"), or the address.
std::string HostForMessage(const std::string& url);
