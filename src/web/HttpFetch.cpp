#include "web/HttpFetch.h"

#include "core/AppMessage.h"
#include "core/Globals.h"
#include "core/TextUtil.h"
#include "web/UrlHost.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <mutex>
#include <strings.h>
#include <thread>

namespace {
// The result-page timing; tests shorten it.
std::atomic<int> PageTimeoutMs{PageTimeout * 1000};
std::atomic<int> PageRetryIntervalMs{PageRetryInterval * 1000};
std::atomic<int> PageAttempts{PageRetryCount};

// The byte counter and the speed window, under one lock.
struct TSpeedCounters {
    std::mutex Mutex;
    uint64_t Bytes = 0;
    uint64_t WindowBytes = 0;
    TDateTime WindowStart = 0; // the zero point of the scale: the first window is very old
};
TSpeedCounters Counters;

int ClampedMs(long long seconds) {
    return static_cast<int>(std::clamp(seconds * 1000, 0LL, static_cast<long long>(INT_MAX)));
}

// The Host header of a request to url.
std::string RequestHost(const std::string& url) {
    // https: the host that the TLS connection is made to; a different Host would reach
    // another site or none.
    if (strncasecmp(url.c_str(), "https://", 8) == 0)
        return UrlAuthority(url);
    std::string rest = url;
    std::string host;
    ExtractBetween(rest, "http://", "/", host);
    return host;
}

TProxySettings ProxyFromOptions() {
    TProxySettings proxy;
    if (!IniOptions.Use)
        return proxy;
    proxy.Host = IniOptions.Host.Get();
    proxy.Port = IniOptions.Port;
    proxy.User = IniOptions.User.Get();
    proxy.Password = IniOptions.Password.Get();
    if (!proxy.Enabled())
        return TProxySettings();
    return proxy;
}

// Speed in KB/s over the current window; opens a new window when the current one is more
// than SpeedWindowSeconds old (or lies in the future after a clock change).
long long MeasureSpeed() {
    std::lock_guard lock(Counters.Mutex);
    TDateTime now = Now();
    double elapsed = (now - Counters.WindowStart) * 24 * 60 * 60;
    long long speed = 0;
    if (elapsed > 0) {
        double kbPerSecond = (Counters.Bytes - Counters.WindowBytes) / 1024.0 / elapsed;
        if (std::isfinite(kbPerSecond) && kbPerSecond < 1e15)
            speed = std::llround(kbPerSecond);
    }
    if (elapsed > SpeedWindowSeconds || elapsed < 0) {
        Counters.WindowBytes = Counters.Bytes;
        Counters.WindowStart = now;
    }
    return speed;
}

bool OverLimit(long long speed) {
    int limit = IniOptions.SpeedLimit;
    return limit > 0 && speed > limit;
}

// One attempt of GetPage: true with the body in result when the GET completed.
bool TryGetPage(const std::string& url, std::string& result, const std::atomic<bool>* stop) {
    try {
        std::unique_ptr<THttpClient> client = CreatePageClient(url);
        client->SetStopFlag(stop);
        std::string buffer;
        Throttle();
        client->Get(buffer);
        result = std::move(buffer);
        return true;
    } catch (...) {
        return false; // a failed attempt is expected on the web and not traced
    }
}

bool Stopped(const std::atomic<bool>* stop) {
    return stop && stop->load();
}

// The pause between two attempts, cut short by a stop.
void PauseBetweenAttempts(const std::atomic<bool>* stop) {
    constexpr auto step = std::chrono::milliseconds(50);
    auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(PageRetryIntervalMs.load());
    while (!Stopped(stop) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(step);
}
} // namespace

std::unique_ptr<THttpClient> CreateHttpClient(const std::string& url, int readTimeoutMs) {
    auto client = std::make_unique<THttpClient>(url, readTimeoutMs);
    std::string host = RequestHost(url);
    client->SetHeader("Host", host);
    client->SetHeader("Referer", "http://" + host);
    client->SetHeader("Connection", "Keep-Alive");
    return client;
}

std::unique_ptr<THttpClient> CreateWebClient(const std::string& url, int readTimeoutMs) {
    std::unique_ptr<THttpClient> client = CreateHttpClient(url, readTimeoutMs);
    client->SetHeader("Accept", AcceptText);
    client->SetHeader("User-Agent", IniOptions.UserAgent.Get());
    client->SetProxy(ProxyFromOptions());
    client->SetExtraCaFile(IniOptions.CAFile.Get());
    return client;
}

std::unique_ptr<THttpClient> CreatePageClient(const std::string& url) {
    std::unique_ptr<THttpClient> client = CreateWebClient(url, PageTimeoutMs);
    client->SetMaxBodyBytes(MaxPageBytes);
    client->SetKeepConnection(true); // a crawl asks one host for page after page
    return client;
}

std::unique_ptr<THttpClient> CreatePictureClient(const std::string& url) {
    std::unique_ptr<THttpClient> client = CreateWebClient(url, ClampedMs(IniOptions.PicTimeout));
    long bufferKb = std::max(0, IniOptions.PicBufferSize.load());
    client->SetReceiveBufferSize(static_cast<long>(std::min(bufferKb * 1024L, long(INT_MAX))));
    client->SetMaxBodyBytes(MaxPictureBytes);
    client->SetKeepConnection(true); // a download worker fetches many files from few hosts
    return client;
}

std::string GetPage(const std::string& url) {
    std::string body;
    FetchPage(url, body, nullptr);
    return body;
}

bool FetchPage(const std::string& url, std::string& body, const std::atomic<bool>* stop) {
    for (int attempt = 1; !Stopped(stop); ++attempt) {
        std::string result;
        bool ok = TryGetPage(url, result, stop);
        AddBytesDownloaded(result.size());
        if (ok) {
            body = std::move(result);
            return true;
        }
        if (attempt >= PageAttempts)
            return false;
        PauseBetweenAttempts(stop);
    }
    return false;
}

int PageFetchAttempts() {
    return PageAttempts;
}

int PageRetryPauseMs() {
    return PageRetryIntervalMs;
}

void Throttle() {
    try {
        long long speed = MeasureSpeed();
        PostAppMessage(WM_DOWNLOADSPEED, 0, speed);
        // The limit is read at every check, so lowering it to 0 from the window releases
        // waiting threads within one step. No lock is held while sleeping.
        while (OverLimit(speed)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ThrottleStepMs));
            speed = MeasureSpeed();
        }
    } catch (...) {
        // Throttle never fails; a transfer may always start.
    }
}

uint64_t BytesDownloaded() {
    std::lock_guard lock(Counters.Mutex);
    return Counters.Bytes;
}

void AddBytesDownloaded(uint64_t bytes) {
    std::lock_guard lock(Counters.Mutex);
    Counters.Bytes += bytes;
}

uint64_t SpeedWindowBytes() {
    std::lock_guard lock(Counters.Mutex);
    return Counters.WindowBytes;
}

TDateTime SpeedWindowStart() {
    std::lock_guard lock(Counters.Mutex);
    return Counters.WindowStart;
}

void SetPageFetchTimingForTests(int timeoutMs, int retryIntervalMs, int attempts) {
    PageTimeoutMs = timeoutMs;
    PageRetryIntervalMs = retryIntervalMs;
    PageAttempts = attempts;
}

void SetSpeedWindowForTests(uint64_t bytesInWindow, TDateTime windowStart) {
    std::lock_guard lock(Counters.Mutex);
    if (Counters.Bytes < bytesInWindow)
        Counters.Bytes = bytesInWindow;
    Counters.WindowBytes = Counters.Bytes - bytesInWindow;
    Counters.WindowStart = windowStart;
}
