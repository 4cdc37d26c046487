/*
 * Builds an in-memory certificate authority with OpenSSL: a P-256 key, a self-signed CA
 * certificate also kept as PEM, and a TLS server context. During each handshake, the context's
 * certificate callback OnCertificateNeeded reads the SNI name. LeafFor then makes or reuses a leaf
 * for that name, signed by the CA, and the handshake is given that leaf together with the CA's own
 * key. Leaves are cached per name under Mutex_ and freed with the CA. OpenSSL failures become
 * runtime_error through Fail.
 */
#include "TestCertificates.h"

#include <cctype>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace {
constexpr long Day = 24 * 60 * 60;

[[noreturn]] void Fail(const char* what) {
    char text[256];
    // Takes the oldest queued OpenSSL error, so the message names the first failure.
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    throw std::runtime_error(std::string("test CA: ") + what + ": " + text);
}

void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Naming issuer and subject lets the "hash" and "keyid" values compute key identifiers from
    // the right certificates.
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension || !X509_add_ext(cert, extension, -1))
        Fail("extension");
    X509_EXTENSION_free(extension);
}

// A certificate for subject's common name and key, not yet signed and without extensions
// that name the issuer.
X509* NewCertificate(const std::string& commonName, EVP_PKEY* key, long serial) {
    X509* cert = X509_new();
    // Version value 2 means an X.509 v3 certificate, the version that carries extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Valid from one day back until 3650 days ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert), -Day);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3650 * Day);
    X509_set_pubkey(cert, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    return cert;
}

// Names a client may ask for that fit into a subjectAltName as they are.
bool IsPlainHostName(const std::string& name) {
    // 253 is the longest DNS name. Anything but letters, digits, dots and hyphens is rejected, so
    // a comma, for instance, cannot add an entry to the "DNS:" config string.
    if (name.empty() || name.size() > 253)
        return false;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            return false;
    }
    return true;
}
} // namespace

TTestCa::TTestCa(const std::string& commonName) {
    Key_ = EVP_EC_gen("P-256");
    if (!Key_)
        Fail("key");
    Cert_ = NewCertificate(commonName, Key_, 1);
    // Self-signed: the issuer is the certificate's own subject.
    X509_set_issuer_name(Cert_, X509_get_subject_name(Cert_));
    AddExtension(Cert_, Cert_, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(Cert_, Cert_, NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(Cert_, Cert_, NID_subject_key_identifier, "hash");
    // Signed last, after every extension, since any later change would void the signature.
    if (!X509_sign(Cert_, Key_, EVP_sha256()))
        Fail("sign");
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, Cert_);
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    // The PEM is copied out before the memory BIO is freed.
    CertPem_.assign(data, static_cast<size_t>(length));
    BIO_free(bio);

    Context_ = SSL_CTX_new(TLS_server_method());
    if (!Context_)
        Fail("context");
    // this is the callback argument, so the CA must outlive every handshake on the context.
    SSL_CTX_set_cert_cb(Context_, &TTestCa::OnCertificateNeeded, this);
}

TTestCa::~TTestCa() {
    for (auto& [name, leaf] : Leaves_)
        X509_free(leaf);
    SSL_CTX_free(Context_);
    X509_free(Cert_);
    EVP_PKEY_free(Key_);
}

TTestCa& TTestCa::Tests() {
    // Made on first call and kept until program exit; initialisation of a function-local static
    // runs only once, even across threads.
    static TTestCa ca("Kestra Test CA");
    return ca;
}

TTestCa& TTestCa::Other() {
    static TTestCa ca("Kestra Other Test CA");
    return ca;
}

int TTestCa::OnCertificateNeeded(ssl_st* ssl, void* self) {
    auto* ca = static_cast<TTestCa*>(self);
    const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    // No SNI, or a name that fails IsPlainHostName, falls back to the "" leaf for localhost and
    // 127.0.0.1.
    std::string hostName = name && IsPlainHostName(name) ? name : "";
    // Exceptions must not cross OpenSSL's C callback, so they become 0, which fails the handshake.
    try {
        X509* leaf = ca->LeafFor(hostName);
        return SSL_use_certificate(ssl, leaf) == 1 && SSL_use_PrivateKey(ssl, ca->Key_) == 1;
    } catch (const std::exception&) {
        return 0;
    }
}

X509* TTestCa::LeafFor(const std::string& hostName) {
    std::lock_guard lock(Mutex_);
    // A cached leaf is reused, so each name is issued once and keeps its serial.
    if (auto found = Leaves_.find(hostName); found != Leaves_.end())
        return found->second;
    std::string commonName = hostName.empty() ? "localhost" : hostName;
    // Serials start at 2, since the CA has 1, and rise under the lock with each new name.
    X509* leaf = NewCertificate(commonName, Key_, NextSerial_++);
    X509_set_issuer_name(leaf, X509_get_subject_name(Cert_));
    AddExtension(leaf, Cert_, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(leaf, Cert_, NID_key_usage, "critical,digitalSignature");
    AddExtension(leaf, Cert_, NID_ext_key_usage, "serverAuth");
    AddExtension(leaf, Cert_, NID_authority_key_identifier, "keyid");
    AddExtension(leaf, Cert_, NID_subject_alt_name,
                 hostName.empty() ? "DNS:localhost,IP:127.0.0.1" : "DNS:" + hostName);
    if (!X509_sign(leaf, Key_, EVP_sha256()))
        Fail("sign");
    // The map owns the leaf; the destructor frees it.
    Leaves_[hostName] = leaf;
    return leaf;
}
