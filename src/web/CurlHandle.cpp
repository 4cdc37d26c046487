#include "web/CurlHandle.h"

#include "core/Errors.h"

#include <new>

// Owns libcurl easy handles and header lists, turning their failures into exceptions. A handle
// registers its error buffer at construction and again after each reset, so that ErrorText can
// prefer libcurl's detailed message to the generic text for a result code.
TCurlHandle::TCurlHandle() : Handle_(curl_easy_init()) {
    if (!Handle_)
        throw EConnectionError("libcurl could not create a transfer handle");
    Set(CURLOPT_ERRORBUFFER, ErrorBuffer_);
}

TCurlHandle::~TCurlHandle() {
    curl_easy_cleanup(Handle_);
}

void TCurlHandle::Reset() {
    curl_easy_reset(Handle_);
    // curl_easy_reset drops the error buffer option, so the buffer is cleared and registered
    // again, or later failures would leave it empty.
    ErrorBuffer_[0] = '\0';
    Set(CURLOPT_ERRORBUFFER, ErrorBuffer_);
}

std::string TCurlHandle::ErrorText(CURLcode code) const {
    if (ErrorBuffer_[0])
        return ErrorBuffer_;
    return curl_easy_strerror(code);
}

void TCurlHandle::Check(CURLcode code, CURLoption option) {
    if (code != CURLE_OK) {
        throw EConnectionError("libcurl refused option " + std::to_string(option) + ": " +
                               curl_easy_strerror(code));
    }
}

TCurlHeaderList::~TCurlHeaderList() {
    curl_slist_free_all(List_);
}

void TCurlHeaderList::Append(const std::string& line) {
    curl_slist* grown = curl_slist_append(List_, line.c_str());
    // On failure curl_slist_append leaves the old list intact, so List_ stays valid and is still
    // freed by the destructor.
    if (!grown)
        throw std::bad_alloc();
    List_ = grown;
}

void TCurlHeaderList::Append(const THttpHeader& header) {
    // An empty value becomes "Name;", which libcurl sends as a header with nothing after the
    // colon.
    Append(header.Value.empty() ? header.Name + ";" : header.Name + ": " + header.Value);
}
