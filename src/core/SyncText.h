#pragma once
// A text option that worker threads read while the window changes it: every read takes a
// whole copy under a lock, so no reader ever sees a half-written value.
#include <mutex>
#include <string>

class TSyncText {
public:
    TSyncText() = default;
    TSyncText(const TSyncText&) = delete;
    TSyncText& operator=(const TSyncText&) = delete;

    TSyncText& operator=(const std::string& value) {
        std::lock_guard lock(Mutex_);
        Value_ = value;
        return *this;
    }
    TSyncText& operator=(const char* value) { return *this = std::string(value); }

    std::string Get() const {
        std::lock_guard lock(Mutex_);
        return Value_;
    }
    operator std::string() const { return Get(); }
    bool operator==(const std::string& other) const { return Get() == other; }
    bool Empty() const { return Get().empty(); }

private:
    mutable std::mutex Mutex_;
    std::string Value_;
};
