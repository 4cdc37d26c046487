/*
 * Stores each message the sink receives, from any thread, under Mutex_, and wakes waiters through
 * Arrived_. Messages and Count read under the same lock. WaitFor recounts on every wake until the
 * count is reached or the timeout passes.
 */
#include "RecordingSink.h"

TRecordingSink::TRecordingSink() {
    SetAppMessageSink([this](unsigned message, int64_t wParam, int64_t lParam) {
        {
            std::lock_guard lock(Mutex_);
            Messages_.push_back({message, wParam, lParam});
        }
        // Notified after the lock is released, so a woken waiter can take it at once.
        Arrived_.notify_all();
    });
}

TRecordingSink::~TRecordingSink() { SetAppMessageSink({}); }

std::vector<TPostedMessage> TRecordingSink::Messages() const {
    std::lock_guard lock(Mutex_);
    return Messages_;
}

int TRecordingSink::Count(unsigned message) const {
    std::lock_guard lock(Mutex_);
    int n = 0;
    for (const auto& m : Messages_)
        n += m.Message == message;
    return n;
}

bool TRecordingSink::WaitFor(unsigned message, int count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(Mutex_);
    return Arrived_.wait_for(lock, timeout, [&] {
        int n = 0;
        for (const auto& m : Messages_)
            n += m.Message == message;
        return n >= count;
    });
}
