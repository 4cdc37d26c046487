#include "database/CatalogOutage.h"

#include "core/AppMessage.h"
#include "core/DebugTrace.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

namespace {
using TClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The first pause, doubled after each failed try up to the longest.
constexpr milliseconds FirstPause{250};
constexpr milliseconds LongestPause{4000};
// How often a waiting crawl looks whether it was asked to stop.
constexpr milliseconds StopLook{50};

thread_local bool UnreachableNoted = false;

class TOutage {
public:
    // The pause before the next try, or nullopt when the writers give up. Starts an outage
    // (and tells the window) at its first failure.
    std::optional<milliseconds> PauseBeforeTry(int round) {
        std::lock_guard lock(Mutex_);
        const TClock::time_point now = TClock::now();
        if (GaveUp_)
            return std::nullopt;
        if (!Since_) {
            Since_ = now;
            Active_ = true;
            KESTRA_TRACE("the catalog server does not answer; trying again");
            PostAppMessage(WM_CATALOGSERVER, CatalogServerAway, 0);
        }
        const TClock::time_point end = *Since_ + Bound_;
        if (now >= end) {
            GaveUp_ = true;
            KESTRA_TRACE("the catalog server did not answer within the bound; giving up");
            PostAppMessage(WM_CATALOGSERVER, CatalogServerLost, 0);
            return std::nullopt;
        }
        const milliseconds pause = std::min(FirstPause * (1 << std::min(round, 4)), LongestPause);
        return std::min(pause, std::chrono::ceil<milliseconds>(end - now));
    }

    // A write went through: an outage under way has ended.
    void Answered() {
        if (!Active_.load(std::memory_order_relaxed))
            return;
        std::lock_guard lock(Mutex_);
        const bool told = Since_ && !GaveUp_;
        Forget();
        if (told)
            PostAppMessage(WM_CATALOGSERVER, CatalogServerAnswers, 0);
    }

    void SetBound(milliseconds bound) {
        std::lock_guard lock(Mutex_);
        Bound_ = bound.count() > 0 ? bound : CatalogRetryBound;
        Forget();
    }

private:
    void Forget() {
        Since_.reset();
        GaveUp_ = false;
        Active_ = false;
    }

    std::mutex Mutex_;
    std::optional<TClock::time_point> Since_; // the first failure of the outage
    bool GaveUp_ = false;
    std::atomic<bool> Active_{false}; // an outage is under way or was given up
    milliseconds Bound_ = CatalogRetryBound;
};

TOutage& Outage() {
    static TOutage* outage = new TOutage; // the committer's thread outlives static objects
    return *outage;
}

// Sleeps for pause, in short steps while a stop may come; false when it came.
bool Pause(milliseconds pause, const std::atomic<bool>* stop) {
    const TClock::time_point end = TClock::now() + pause;
    while (TClock::now() < end) {
        if (stop && *stop)
            return false;
        std::this_thread::sleep_for(
            std::min(StopLook, std::chrono::ceil<milliseconds>(end - TClock::now())));
    }
    return !(stop && *stop);
}
} // namespace

void NoteCatalogUnreachable() {
    UnreachableNoted = true;
}

bool LastCatalogFailureUnreachable() {
    return UnreachableNoted;
}

bool RetryWhileCatalogAway(const std::function<bool()>& attempt, const std::atomic<bool>* stop) {
    for (int round = 0;; ++round) {
        UnreachableNoted = false;
        if (attempt()) {
            Outage().Answered();
            return true;
        }
        if (!UnreachableNoted)
            return false;
        const std::optional<milliseconds> pause = Outage().PauseBeforeTry(round);
        if (!pause || !Pause(*pause, stop))
            return false;
    }
}

void SetCatalogRetryBoundForTests(milliseconds bound) {
    Outage().SetBound(bound);
}
