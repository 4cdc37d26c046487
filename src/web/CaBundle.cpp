/*
 * Builds the trust text for https: the system CA bundle followed by an extra CA file, kept in one
 * process-wide cache guarded by one mutex. Each call stamps both files first, then under the lock
 * returns the cached text while both paths and stamps match. Otherwise it checks and reads the
 * extra file, puts the system bundle before it, and replaces the cache. The system bundle's path
 * is asked of libcurl once per process, unless a test path is set; setting one also drops the
 * cached text.
 */
#include "web/CaBundle.h"

#include "core/Errors.h"
#include "core/FileText.h"

#include <cerrno>
#include <cstring>
#include <curl/curl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {
// What identifies a file's version: a changed size or time reads it again.
struct TFileStamp {
    bool Exists = false;
    off_t Size = 0;
    timespec Modified{};

    bool operator==(const TFileStamp& other) const {
        return Exists == other.Exists && Size == other.Size &&
               Modified.tv_sec == other.Modified.tv_sec &&
               Modified.tv_nsec == other.Modified.tv_nsec;
    }
};

// A file that stat cannot reach gets a stamp with Exists false and zero size, so a file that
// appears later compares unequal and is read.
TFileStamp StampOf(const std::string& path) {
    TFileStamp stamp;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        stamp.Exists = true;
        stamp.Size = info.st_size;
        stamp.Modified = info.st_mtim;
    }
    return stamp;
}

std::string ReadExtraFile(const std::string& path) {
    const std::string what = "The extra CA file " + path;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw EConnectionError(what + " cannot be read: " + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        throw EConnectionError(what + " is not a file");
    std::string text;
    if (!ReadFileText(path, text))
        throw EConnectionError(what + " cannot be read");
    // Only the begin marker is looked for; the certificates themselves are not parsed here.
    if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
        throw EConnectionError(what + " holds no PEM certificate");
    return text;
}

// A fresh handle reports the CA path libcurl was built with; empty when no handle can be made or
// libcurl names none.
std::string LibcurlBundlePath() {
    CURL* handle = curl_easy_init();
    if (!handle)
        return "";
    char* path = nullptr;
    curl_easy_getinfo(handle, CURLINFO_CAINFO, &path);
    std::string result = path ? path : "";
    curl_easy_cleanup(handle);
    return result;
}
} // namespace

struct TCaBundle::TCache {
    std::mutex Mutex;
    std::string SystemPathForTests;
    std::string ExtraPath;
    std::string SystemPath;
    TFileStamp ExtraStamp;
    TFileStamp SystemStamp;
    std::shared_ptr<const std::string> Text;
};

TCaBundle::TCache& TCaBundle::Cache() {
    static TCache cache;
    return cache;
}

std::string TCaBundle::SystemBundlePath() {
    {
        std::lock_guard lock(Cache().Mutex);
        if (!Cache().SystemPathForTests.empty())
            return Cache().SystemPathForTests;
    }
    // The libcurl lookup runs once per process; a test path set later still wins because it is
    // checked first above.
    static const std::string path = LibcurlBundlePath();
    return path;
}

void TCaBundle::SetSystemBundlePathForTests(std::string path) {
    std::lock_guard lock(Cache().Mutex);
    Cache().SystemPathForTests = std::move(path);
    Cache().Text.reset();
}

std::shared_ptr<const std::string> TCaBundle::WithExtraFile(const std::string& extraFile) {
    std::string systemPath = SystemBundlePath();
    // Stamps are taken before the lock, so a file changed before it is read is cached under its
    // older stamp and read again on the next call.
    TFileStamp extraStamp = StampOf(extraFile);
    TFileStamp systemStamp = StampOf(systemPath);
    TCache& cache = Cache();
    std::lock_guard lock(cache.Mutex);
    if (cache.Text && cache.ExtraPath == extraFile && cache.SystemPath == systemPath &&
        cache.ExtraStamp == extraStamp && cache.SystemStamp == systemStamp)
        return cache.Text;
    // Throws before the cache is touched, so a bad extra file leaves the previous text cached.
    std::string extra = ReadExtraFile(extraFile);
    std::string text;
    // An unknown or unreadable system bundle leaves only the extra file's certificates.
    if (systemPath.empty() || !ReadFileText(systemPath, text))
        text.clear();
    // Keeps the extra file's first BEGIN line on a line of its own when the system bundle ends
    // without a newline.
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    text += extra;
    cache.ExtraPath = extraFile;
    cache.SystemPath = systemPath;
    cache.ExtraStamp = extraStamp;
    cache.SystemStamp = systemStamp;
    cache.Text = std::make_shared<const std::string>(std::move(text));
    return cache.Text;
}
