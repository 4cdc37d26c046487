#pragma once
// Certificate authorities that only the tests trust, made with OpenSSL when first used
// (no key or certificate lies in the repository, and none can expire before a test runs).
//
// A CA issues, for every host name a client asks for by SNI, a server certificate for that
// name; a client that sends no name (an IP address) gets one for "localhost" and
// 127.0.0.1. The test server presents them on its TLS port.
//
//     WriteWholeFile(dir.File("ca.pem"), TTestCa::Tests().CertPem());
//     IniOptions.CAFile = dir.File("ca.pem");     // the program now trusts the test server
#include <map>
#include <memory>
#include <mutex>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

class TTestCa {
public:
    // A CA with this common name: a new key and a self-signed certificate valid from a day
    // ago for ten years.
    explicit TTestCa(const std::string& commonName);
    ~TTestCa();
    TTestCa(const TTestCa&) = delete;
    TTestCa& operator=(const TTestCa&) = delete;

    // The CA certificate, PEM.
    const std::string& CertPem() const { return CertPem_; }
    // A server context whose certificates this CA issues. Owned by the CA.
    SSL_CTX* ServerContext() const { return Context_; }

    // The CA that the tests trust through the option CAFile.
    static TTestCa& Tests();
    // A second CA, unknown to the program; tests use it as a stand-in for a CA of the
    // system's store, or as one that nobody trusts.
    static TTestCa& Other();

private:
    static int OnCertificateNeeded(struct ssl_st* ssl, void* self);
    // The leaf certificate for a host name ("" for the address-only default), made once.
    X509* LeafFor(const std::string& hostName);

    EVP_PKEY* Key_ = nullptr; // the CA's key, which also serves every leaf
    X509* Cert_ = nullptr;
    SSL_CTX* Context_ = nullptr;
    std::string CertPem_;
    std::mutex Mutex_;
    std::map<std::string, X509*> Leaves_;
    long NextSerial_ = 2;
};
