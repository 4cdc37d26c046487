#pragma once
// The process-wide compaction gate.
//
// Linux lets a file be replaced while connections to it are open, so a write committed
// while the database is being compacted, or through a connection opened before the new
// file took its place, would vanish with the old file. Every store operation therefore
// holds the gate in shared mode for as long as its connection is open, and compaction
// holds it exclusively from before the copy starts until the new file is in place.
//
// Shared holds nest on one thread (GetSearchList counts the pictures of each search on a
// second connection while the first is open): only the outermost hold takes the lock.
// A compaction that is waiting keeps new shared holds out, so a steady stream of download
// workers cannot starve it.
#include <mutex>
#include <shared_mutex>

class TDatabaseGate {
public:
    TDatabaseGate() = default;
    TDatabaseGate(const TDatabaseGate&) = delete;
    TDatabaseGate& operator=(const TDatabaseGate&) = delete;

    void LockShared();
    void UnlockShared();
    // Exclusive hold; never taken by a thread that holds the gate shared.
    void Lock();
    void Unlock();
    // True when the calling thread holds the gate in shared mode.
    static bool HeldShared();

private:
    std::shared_mutex Mutex_;
    // Held by a waiting compaction so that no new shared hold starts before it gets in.
    std::mutex Turnstile_;
};

// The one gate of the process.
TDatabaseGate& DatabaseGate();

// Holds the gate in shared mode for its lifetime.
class TSharedGateHold {
public:
    TSharedGateHold() { DatabaseGate().LockShared(); }
    ~TSharedGateHold() { DatabaseGate().UnlockShared(); }
    TSharedGateHold(const TSharedGateHold&) = delete;
    TSharedGateHold& operator=(const TSharedGateHold&) = delete;
};

// Holds the gate exclusively for its lifetime.
class TExclusiveGateHold {
public:
    TExclusiveGateHold() { DatabaseGate().Lock(); }
    ~TExclusiveGateHold() { DatabaseGate().Unlock(); }
    TExclusiveGateHold(const TExclusiveGateHold&) = delete;
    TExclusiveGateHold& operator=(const TExclusiveGateHold&) = delete;
};
