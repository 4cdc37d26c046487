#pragma once
// Records the messages that worker threads post to the window, for tests.
#include "core/AppMessage.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

struct TPostedMessage {
    unsigned Message;
    int64_t WParam;
    int64_t LParam;
};

class TRecordingSink {
public:
    TRecordingSink();  // installs itself as the message sink
    ~TRecordingSink(); // restores posting to the window

    std::vector<TPostedMessage> Messages() const;
    int Count(unsigned message) const;
    // Waits until at least count messages of the kind have arrived; false on time-out.
    bool WaitFor(unsigned message, int count, std::chrono::milliseconds timeout);

private:
    mutable std::mutex Mutex_;
    std::condition_variable Arrived_;
    std::vector<TPostedMessage> Messages_;
};
