#pragma once
// Thin owners of libcurl objects: an easy handle (one per transfer attempt, or one kept
// per thread for transfers that keep their connections) and a request header list, plus the small
// option types a client is configured with. curl_global_init runs once in main (and once in the
// tests) before any handle is made.
#include <curl/curl.h>

#include <string>
#include <utility>

// The proxy a client sends through. An empty Host means no proxy.
struct TProxySettings {
    std::string Host;
    int Port = 0;
    std::string User; // basic authentication to the proxy when not empty
    std::string Password;

    bool Enabled() const { return !Host.empty() && Port > 0; }
};

// A request header: name and value. An empty value is sent as "Name:" with nothing after.
struct THttpHeader {
    std::string Name;
    std::string Value;
};

// One curl easy handle. Never copied: a handle serves one transfer at a time. Between two
// transfers it keeps its connections (and libcurl's caches of names and TLS sessions).
class TCurlHandle {
public:
    TCurlHandle(); // throws EConnectionError when libcurl cannot make a handle
    ~TCurlHandle();
    TCurlHandle(const TCurlHandle&) = delete;
    TCurlHandle& operator=(const TCurlHandle&) = delete;

    CURL* Get() const { return Handle_; }
    // Returns every option to libcurl's default for the next transfer; the handle's open
    // connections stay for it to reuse.
    void Reset();

    // Sets an option; a refused option is a programming or build fault and throws
    // EConnectionError naming it, so no request goes out half configured.
    template <typename TValue> void Set(CURLoption option, TValue value) {
        Check(curl_easy_setopt(Handle_, option, value), option);
    }
    // The text of the last failure, as libcurl describes it.
    std::string ErrorText(CURLcode code) const;

private:
    static void Check(CURLcode code, CURLoption option);

    CURL* Handle_ = nullptr;
    char ErrorBuffer_[CURL_ERROR_SIZE] = {};
};

// A curl header list, freed with its owner. Never copied.
class TCurlHeaderList {
public:
    TCurlHeaderList() = default;
    ~TCurlHeaderList();
    TCurlHeaderList(const TCurlHeaderList&) = delete;
    TCurlHeaderList& operator=(const TCurlHeaderList&) = delete;

    // Adds a raw line as libcurl reads it: "Name: value" sets a header, "Name:" removes
    // one of libcurl's own, "Name;" sends the header with an empty value.
    void Append(const std::string& line);
    // Adds a header so that an empty value is really sent empty.
    void Append(const THttpHeader& header);

    curl_slist* Get() const { return List_; }

private:
    curl_slist* List_ = nullptr;
};
