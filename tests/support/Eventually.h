#pragma once
// Polls a condition that other threads bring about, for tests of the harvest.
#include <chrono>
#include <functional>
#include <thread>

// Polls every 20 ms until done() holds; false when patience ran out first (only reached
// when something hangs).
inline bool Eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds patience = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
