#include "web/RequestPacer.h"

#include <algorithm>
#include <thread>

namespace {
// How often a wait looks at its stop check: a stopped search ends its wait this quickly.
constexpr std::chrono::milliseconds StopCheckStep{100};
// How often a turn waiting for an open one looks again: an open turn ends within the
// connection set-up of its request.
constexpr std::chrono::milliseconds OpenTurnStep{2};
} // namespace

bool WaitUntil(TRequestPacer::TClock::time_point time, const TStopCheck& stop) {
    // The time comes first: a turn that needs no wait is taken even after a stop, so a
    // crawl without limits ends its pass as it always did.
    for (;;) {
        auto now = TRequestPacer::TClock::now();
        if (now >= time)
            return true;
        if (stop && stop())
            return false;
        std::this_thread::sleep_for(
            std::min<TRequestPacer::TClock::duration>(time - now, StopCheckStep));
    }
}

std::optional<TRequestPacer::TClock::time_point>
TRequestPacer::TryTurnLocked(TClock::time_point now, int minIntervalMs) {
    // Without an interval there is nothing to keep between requests: only a hold counts.
    if (minIntervalMs <= 0)
        return Hold_ > now ? std::optional(Hold_) : std::nullopt;
    if (Open_)
        return now + OpenTurnStep;
    TClock::time_point turn = std::max({now, Next_, Hold_});
    if (turn > now)
        return turn;
    Open_ = true;
    // Until the request goes out, the turn itself counts as its start.
    Next_ = now + std::chrono::milliseconds(std::max(0, minIntervalMs));
    return std::nullopt;
}

bool TRequestPacer::WaitTurn(int minIntervalMs, const TStopCheck& stop) {
    for (;;) {
        std::optional<TClock::time_point> later;
        {
            std::lock_guard lock(Mutex_);
            later = TryTurnLocked(TClock::now(), minIntervalMs);
        }
        if (!later)
            return true;
        if (!WaitUntil(*later, stop))
            return false;
    }
}

std::optional<TRequestPacer::TClock::time_point> TRequestPacer::TryTurn(int minIntervalMs) {
    std::lock_guard lock(Mutex_);
    return TryTurnLocked(TClock::now(), minIntervalMs);
}

void TRequestPacer::Sent(int minIntervalMs) {
    std::lock_guard lock(Mutex_);
    Open_ = false;
    if (minIntervalMs <= 0)
        return;
    // The server reads each request a moment after it leaves, and that moment varies with
    // the load of both machines: a small margin keeps the gaps it sees at the interval.
    const auto margin = std::chrono::milliseconds(std::clamp(minIntervalMs / 50, 1, 10));
    Next_ = std::max(Next_, TClock::now() + std::chrono::milliseconds(minIntervalMs) + margin);
}

void TRequestPacer::Unsent() {
    std::lock_guard lock(Mutex_);
    Open_ = false;
}

void TRequestPacer::HoldUntil(TClock::time_point time) {
    std::lock_guard lock(Mutex_);
    Hold_ = std::max(Hold_, time);
}
