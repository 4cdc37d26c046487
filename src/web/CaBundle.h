#pragma once
// Trust for https: the system's certificate authorities plus, when the options name one,
// an extra CA file (a company's own CA, a proxy that inspects traffic).
//
// libcurl's CURLOPT_CAINFO replaces the system bundle instead of adding to it, so the
// client hands libcurl the system bundle and the extra file read together
// (CURLOPT_CAINFO_BLOB). The text is read once and kept while neither file changes.
#include <memory>
#include <mutex>
#include <string>

class TCaBundle {
public:
    // The system bundle followed by the certificates of extraFile. Throws EConnectionError
    // naming the file when extraFile cannot be read or holds no PEM certificate. A system
    // bundle that cannot be read leaves the extra file alone (libcurl still consults the
    // system's certificate folder).
    static std::shared_ptr<const std::string> WithExtraFile(const std::string& extraFile);

    // The system bundle libcurl was built to use (e.g. /etc/ssl/certs/ca-certificates.crt).
    static std::string SystemBundlePath();
    // Tests only: a stand-in for the system bundle; an empty path restores libcurl's.
    static void SetSystemBundlePathForTests(std::string path);

private:
    struct TCache;
    static TCache& Cache();
};
