/*
 * Wraps one OpenSSL EVP context per object: the constructor allocates and initialises it for
 * SHA-256, Add feeds bytes, Hex finalises a copy so the running state survives, and Reset
 * reinitialises it. FileSha256 streams a file through it in 64 KiB blocks.
 */
#include "web/Sha256.h"

#include <fstream>
#include <new>
#include <openssl/evp.h>
#include <vector>

TSha256::TSha256() : Context_(EVP_MD_CTX_new()) {
    if (!Context_)
        throw std::bad_alloc();
    Reset();
}

TSha256::~TSha256() {
    EVP_MD_CTX_free(Context_);
}

void TSha256::Add(const char* data, size_t length) {
    EVP_DigestUpdate(Context_, data, length);
}

std::string TSha256::Hex() const {
    // The digest of a copy, so that more bytes may still be added.
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // Any failing step (allocation, copy, final) gives an empty string; copy is freed on every
    // path.
    const bool done =
        copy && EVP_MD_CTX_copy_ex(copy, Context_) && EVP_DigestFinal_ex(copy, digest, &size);
    EVP_MD_CTX_free(copy);
    if (!done)
        return {};
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

void TSha256::Reset() {
    EVP_DigestInit_ex(Context_, EVP_sha256(), nullptr);
}

std::string FileSha256(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    TSha256 hash;
    std::vector<char> buffer(1 << 16);
    // The gcount test still hashes the short last block, for which read fails at end of file.
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0)
        hash.Add(buffer.data(), size_t(in.gcount()));
    // bad() marks a read error; end of file alone is the normal finish.
    return in.bad() ? std::string() : hash.Hex();
}
