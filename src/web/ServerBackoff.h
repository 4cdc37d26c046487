#pragma once
// How long an engine pauses after its server answered "too many requests" (429) or
// "unavailable" (503): the Retry-After it asked for, and while it keeps answering so,
// twice the previous pause each time; never more than MaxPause. Any other answer ends
// the series.
#include <chrono>
#include <mutex>

class TServerBackoff {
public:
    static constexpr std::chrono::milliseconds MaxPause{5 * 60 * 1000};

    // A 429 or 503 answer. retryAfterSeconds: what it asked for (0: nothing); firstPause:
    // the pause of a first answer that asked for nothing. Returns the pause to keep.
    std::chrono::milliseconds OnBusy(long retryAfterSeconds, std::chrono::milliseconds firstPause);
    // Any other answer.
    void OnAnswer();

    // True for the statuses that ask the client to come back later.
    static bool IsBusyStatus(long status) { return status == 429 || status == 503; }

private:
    std::mutex Mutex_;
    std::chrono::milliseconds Last_{0}; // the pause of the series' last busy answer
};
