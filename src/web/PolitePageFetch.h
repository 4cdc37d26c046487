#pragma once
// The result pages of one engine, fetched as GetPage fetches them (same client, attempts
// and pause between attempts) and with the engine's politeness on top:
//   - each request waits for the engine's turn (TRequestPacer: MinIntervalMs, shared by
//     every search that runs the engine);
//   - a 429 or 503 answer holds back the engine's next request for the Retry-After it
//     asked for, and for twice the previous pause while the answers go on
//     (TServerBackoff);
//   - a request beyond the engine's DailyRequestCap is not made;
//   - a Serial engine's requests run one at a time.
// With every value 0 and no 429 or 503 this is GetPage: nothing waits and nothing is
// counted. Every wait ends early when the stop check answers true.
#include "engines/EnginePoliteness.h"
#include "web/RequestPacer.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class TPolitePageFetch {
public:
    // engine names the engine's shared pace and daily count.
    TPolitePageFetch(std::string engine, TEnginePoliteness politeness, TStopCheck stop = {});
    // A stop flag ends the waits and also the request under way (a crawl's stop).
    TPolitePageFetch(std::string engine, TEnginePoliteness politeness,
                     const std::atomic<bool>* stopFlag);

    // The body of url, or empty text when every attempt failed, the daily cap was reached
    // or the stop check ended a wait. Never throws.
    std::string Get(const std::string& url);

    // What went wrong last, in plain words ("HTTP 429: waiting 30 s", "daily limit of 300
    // requests reached", "could not connect to images.google.com"); empty after a page
    // arrived.
    const std::string& LastError() const { return LastError_; }
    // True when the last Get ended because the stop check answered true: the page was not
    // fetched, which is not the same as a page without results.
    bool Interrupted() const { return Interrupted_; }
    // True when the last Get received a whole answer (its body may be empty).
    bool Arrived() const { return Arrived_; }
    // Called on the fetching thread with the words each time the fetch waits for the
    // server or stops at the cap, so a window can show them while it waits.
    void SetNotice(std::function<void(const std::string&)> notice) { Notice_ = std::move(notice); }
    // Request headers of the engine's own, set on every attempt after the program's (a
    // User-Agent here replaces the option's).
    void SetHeaders(std::vector<std::pair<std::string, std::string>> headers) {
        Headers_ = std::move(headers);
    }

private:
    enum class TOutcome { Page, Busy, Failed };
    TOutcome TryOnce(const std::string& url, std::string& body);
    // Takes the engine for one request of a Serial engine; false when a stop came first.
    bool LockSerial(std::unique_lock<std::timed_mutex>& serial) const;
    void Note(std::string words);

    std::string Engine_;
    TEnginePoliteness Politeness_;
    TStopCheck Stop_;
    std::function<void(const std::string&)> Notice_;
    std::vector<std::pair<std::string, std::string>> Headers_;
    std::string LastError_;
    bool Interrupted_ = false;
    bool Arrived_ = false;
    const std::atomic<bool>* StopFlag_ = nullptr;
};

// What a failed request means, in plain words, for the engine's record of what happened.
std::string PlainFetchError(const std::string& url, const std::exception& error);
