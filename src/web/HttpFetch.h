#pragma once
// Every network request of the program goes through here: clients with the program's
// request headers, proxy and time-outs; result pages fetched with a fixed retry policy;
// the process-wide count of received bytes; and the download speed, reported to the main
// window and held under the SpeedLimit option.
#include "core/DateTime.h"
#include "web/HttpClient.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// Result pages: read time-out, pause between attempts, attempts in all.
inline constexpr int PageTimeout = 60;      // seconds
inline constexpr int PageRetryInterval = 2; // seconds
inline constexpr int PageRetryCount = 3;
// The Accept header of every request.
inline constexpr const char* AcceptText =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, */*";
// The speed is averaged over a window that starts over when it is older than this.
inline constexpr int SpeedWindowSeconds = 20;
// Sleep between two speed checks while the limit is exceeded.
inline constexpr int ThrottleStepMs = 500;
// Bounds on a response body: a larger body fails the attempt instead of exhausting memory
// (pages) or the disk (pictures, which are written to their files as they arrive).
inline constexpr uint64_t MaxPageBytes = 32ull * 1024 * 1024;     // result and information pages
inline constexpr uint64_t MaxPictureBytes = 256ull * 1024 * 1024; // thumbnails and pictures

// A client with the headers Host (the text between "http://" and the next "/"; for an
// https address the address's host), Referer ("http://" + that host) and Connection
// (Keep-Alive), and the given read time-out. The caller owns it.
std::unique_ptr<THttpClient> CreateHttpClient(const std::string& url, int readTimeoutMs);
// CreateHttpClient, then Accept, User-Agent (option UserAgent) and the proxy options:
// a proxy (HTTP/1.0, basic authentication when User is set) only when Use is on, Host is
// not empty and Port is above 0; https trusts the CAs of option CAFile (section Network)
// besides the system's.
std::unique_ptr<THttpClient> CreateWebClient(const std::string& url, int readTimeoutMs);
// A web client for result pages: PageTimeout, bodies up to MaxPageBytes, and its
// connection kept for the thread's next page from the same host.
std::unique_ptr<THttpClient> CreatePageClient(const std::string& url);
// A web client for thumbnails and pictures: PicTimeout, a receive buffer of PicBufferSize
// KB, bodies up to MaxPictureBytes, and its connection kept for the thread's next picture
// from the same host (THttpClient::SetKeepConnection).
std::unique_ptr<THttpClient> CreatePictureClient(const std::string& url);

// The body of url as raw bytes, or empty text when every attempt failed. Makes
// PageRetryCount attempts with PageRetryInterval between them; every attempt calls
// Throttle first and adds what it received to BytesDownloaded. Never throws.
std::string GetPage(const std::string& url);
// GetPage that tells a failure from an empty page: true with the body in body when an
// attempt completed, false when every attempt failed or stop became true. A stop ends
// the request under way and the pause between attempts at once. stop may be nullptr.
bool FetchPage(const std::string& url, std::string& body, const std::atomic<bool>* stop);

// The attempts GetPage makes and its pause between two of them, in milliseconds (the
// values above unless a test shortened them).
int PageFetchAttempts();
int PageRetryPauseMs();

// Reports the current speed (WM_DOWNLOADSPEED, lParam KB/s) and returns when a transfer
// may start: while SpeedLimit is above 0 and exceeded, waits in steps of ThrottleStepMs,
// holding no lock while it sleeps. Never throws.
void Throttle();

// The process-wide byte counters, read and changed under one lock.
uint64_t BytesDownloaded();
void AddBytesDownloaded(uint64_t bytes);
// BytesDownloaded when the current speed window opened, and when that was.
uint64_t SpeedWindowBytes();
TDateTime SpeedWindowStart();

// Tests only: shorter page time-out, pause and attempt count, so no test waits long.
// Passing PageTimeout * 1000, PageRetryInterval * 1000, PageRetryCount restores them.
void SetPageFetchTimingForTests(int timeoutMs, int retryIntervalMs, int attempts);
// Tests only: places the speed window (bytes counted in it so far, and its start).
void SetSpeedWindowForTests(uint64_t bytesInWindow, TDateTime windowStart);
