/*
 * Turns a failed fetch into one short sentence for the user. The host is cut from the URL, the
 * wording is chosen by the exception's dynamic type, and any other kind gets what() appended.
 */
#include "web/FetchErrorText.h"

#include "core/Errors.h"

std::string HostForMessage(const std::string& url) {
    size_t begin = url.find("://");
    if (begin == std::string::npos)
        return url;
    begin += 3;
    size_t end = url.find_first_of("/:?#", begin);
    return url.substr(begin, end == std::string::npos ? end : end - begin);
}

std::string FetchErrorText(const std::exception& error, const std::string& url) {
    const std::string host = HostForMessage(url);
    if (auto* http = dynamic_cast<const EHttpError*>(&error))
        return "HTTP " + std::to_string(http->Status) + " from " + host;
    if (dynamic_cast<const EConnectionError*>(&error))
        return "could not connect to " + host;
    if (dynamic_cast<const EReadTimeout*>(&error))
        return host + " did not answer in time";
    if (dynamic_cast<const ESocketError*>(&error))
        return "the connection to " + host + " broke off";
    if (dynamic_cast<const EAbortError*>(&error))
        return "the page from " + host + " was too large";
    return "could not fetch a page from " + host + ": " + error.what();
}
