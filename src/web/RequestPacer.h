#pragma once
// The pace of one engine's requests (or of one picture host's), shared by every crawl or
// worker that sends them: each request waits for its turn, at least a minimum interval
// after the request before it, and never before a time the server asked for (Retry-After).
//
// The interval is kept as the server sees it: from the moment one request goes out (after
// its connection, tunnel and TLS are ready, see THttpClient::SetOnRequestSent) to the
// moment the next one does. A turn taken is therefore open until its request goes out
// (Sent) or is given up (Unsent), and no other turn is handed out meanwhile: a request
// whose connection took long never lands right before the next one.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

using TStopCheck = std::function<bool()>;

class TRequestPacer {
public:
    using TClock = std::chrono::steady_clock;

    // Waits for the next turn and takes it: minIntervalMs after the previous request went
    // out, not before the hold, and once no other turn is open. With no interval (no turn
    // is opened then) and no hold it returns at once. False when stop answered true while it had to
    // wait; no turn is taken then. A turn taken must end with Sent or Unsent.
    bool WaitTurn(int minIntervalMs, const TStopCheck& stop);
    // Takes the turn when it has come, without waiting; otherwise the time to ask again.
    std::optional<TClock::time_point> TryTurn(int minIntervalMs);
    // The open turn's request went out now: the next turn comes minIntervalMs later.
    void Sent(int minIntervalMs);
    // The open turn's request did not go out (no connection, a cap reached).
    void Unsent();
    // Holds back every further turn until time (a later hold wins over an earlier one).
    void HoldUntil(TClock::time_point time);

private:
    std::optional<TClock::time_point> TryTurnLocked(TClock::time_point now, int minIntervalMs);

    std::mutex Mutex_;
    TClock::time_point Next_{}; // the earliest start of the next turn
    TClock::time_point Hold_{};
    bool Open_ = false; // a turn was taken and its request has not gone out yet
};

// Sleeps until time in short steps, asking stop between them; false when stop answered
// true before time came. A time already past returns true without asking stop; an empty
// stop never ends the wait early.
bool WaitUntil(TRequestPacer::TClock::time_point time, const TStopCheck& stop);
