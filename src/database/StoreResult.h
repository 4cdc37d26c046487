#pragma once
// What a store operation gives back: its value, or why it failed.
//
// "No such row" is a value (a null pointer, an empty optional, an empty list), never a
// failure, so a caller can tell a missing row from a database that failed. The error text
// has already been written to the debug trace where the failure was caught.
#include <optional>
#include <string>
#include <utility>

template <class T> class TStoreResult {
public:
    TStoreResult(T value) : Value_(std::move(value)) {}
    static TStoreResult Failure(std::string error) {
        TStoreResult result;
        result.Error_ = std::move(error);
        return result;
    }

    bool Ok() const { return Value_.has_value(); }
    // The value; only when Ok().
    const T& operator*() const { return *Value_; }
    T& operator*() { return *Value_; }
    const T* operator->() const { return &*Value_; }
    // The value, or fallback when the operation failed.
    T ValueOr(T fallback) const& { return Value_ ? *Value_ : std::move(fallback); }
    T ValueOr(T fallback) && { return Value_ ? std::move(*Value_) : std::move(fallback); }
    // Why it failed; empty when Ok().
    const std::string& Error() const { return Error_; }

private:
    TStoreResult() = default;

    std::optional<T> Value_;
    std::string Error_;
};

// The value of an operation that only succeeds or fails.
struct TDone {};
using TStoreStatus = TStoreResult<TDone>;
