#pragma once
// A SHA-256 digest of bytes that arrive in pieces, by OpenSSL's libcrypto (already loaded
// by libcurl), which uses the processor's SHA instructions where it has them: a harvest
// hashes every source it saves, and Qt's portable digest cost it about a third more time.
#include <cstddef>
#include <string>

struct evp_md_ctx_st;

class TSha256 {
public:
    TSha256();
    ~TSha256();
    TSha256(const TSha256&) = delete;
    TSha256& operator=(const TSha256&) = delete;

    void Add(const char* data, size_t length);
    // The digest of every byte added so far, in lower-case hex (64 characters).
    std::string Hex() const;
    // Starts again with no bytes.
    void Reset();

private:
    evp_md_ctx_st* Context_;
};

// The SHA-256 of a file in lower-case hex; empty when it cannot be read.
std::string FileSha256(const std::string& path);
