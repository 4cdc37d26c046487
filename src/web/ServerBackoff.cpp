/*
 * Keeps one series of busy-answer pauses under a mutex: OnBusy starts from Retry-After or
 * firstPause, then doubles the stored pause, and OnAnswer zeroes it so the next busy answer starts
 * a new series.
 */
#include "web/ServerBackoff.h"

#include <algorithm>

std::chrono::milliseconds TServerBackoff::OnBusy(long retryAfterSeconds,
                                                 std::chrono::milliseconds firstPause) {
    using std::chrono::milliseconds;
    // A huge Retry-After must not overflow: anything beyond the cap is the cap.
    milliseconds asked = retryAfterSeconds >= MaxPause.count() / 1000
                             ? MaxPause
                             : milliseconds(std::max(0L, retryAfterSeconds) * 1000);
    std::lock_guard lock(Mutex_);
    // E.g. Last_ 4000 ms and asking 1 s gives 8000 ms.
    milliseconds pause =
        Last_.count() > 0 ? std::max(asked, Last_ * 2) : std::max(asked, firstPause);
    // At least 1 ms, so Last_ stays nonzero and the next busy answer doubles it.
    Last_ = std::clamp(pause, milliseconds(1), MaxPause);
    return Last_;
}

void TServerBackoff::OnAnswer() {
    std::lock_guard lock(Mutex_);
    Last_ = std::chrono::milliseconds(0);
}
