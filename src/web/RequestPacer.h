#pragma once
// The pace of one engine's requests, shared by every crawl of that engine: each request
// waits for its turn, at least a minimum interval after the turn before it, and never
// before a time the engine's server asked for (Retry-After). Turns are handed out in the
// order the requests ask, so two crawls of one engine never go at once.
#include <chrono>
#include <functional>
#include <mutex>

using TStopCheck = std::function<bool()>;

class TRequestPacer {
public:
    using TClock = std::chrono::steady_clock;

    // Waits for the next turn: minIntervalMs after the previous turn and not before the
    // hold. With no interval and no hold it returns at once. False when stop answered true
    // while it had to wait; the request then does not go.
    bool WaitTurn(int minIntervalMs, const TStopCheck& stop);
    // Holds back every further turn until time (a later hold wins over an earlier one).
    void HoldUntil(TClock::time_point time);

private:
    std::mutex Mutex_;
    TClock::time_point Next_{}; // the earliest start of the next turn
    TClock::time_point Hold_{};
};

// Sleeps until time in short steps, asking stop between them; false when stop answered
// true before time came. A time already past returns true without asking stop; an empty
// stop never ends the wait early.
bool WaitUntil(TRequestPacer::TClock::time_point time, const TStopCheck& stop);
