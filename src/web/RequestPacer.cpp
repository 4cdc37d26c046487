#include "web/RequestPacer.h"

#include <algorithm>
#include <thread>

namespace {
// How often a wait looks at its stop check: a stopped search ends its wait this quickly.
constexpr std::chrono::milliseconds StopCheckStep{100};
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

bool TRequestPacer::WaitTurn(int minIntervalMs, const TStopCheck& stop) {
    TClock::time_point turn;
    {
        std::lock_guard lock(Mutex_);
        turn = std::max({TClock::now(), Next_, Hold_});
        Next_ = turn + std::chrono::milliseconds(std::max(0, minIntervalMs));
    }
    return WaitUntil(turn, stop);
}

void TRequestPacer::HoldUntil(TClock::time_point time) {
    std::lock_guard lock(Mutex_);
    Hold_ = std::max(Hold_, time);
}
