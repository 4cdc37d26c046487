#include "database/DatabaseGate.h"

#include "database/KeptConnection.h"

namespace {
// Shared holds of the calling thread; only the outermost one touches the lock.
thread_local int SharedDepth = 0;
} // namespace

TDatabaseGate& DatabaseGate() {
    static TDatabaseGate gate;
    return gate;
}

void TDatabaseGate::LockShared() {
    if (SharedDepth++ > 0)
        return;
    // Passing the turnstile first means a waiting compaction goes before new readers.
    { std::lock_guard turnstile(Turnstile_); }
    Mutex_.lock_shared();
}

void TDatabaseGate::UnlockShared() {
    if (--SharedDepth > 0)
        return;
    Mutex_.unlock_shared();
}

void TDatabaseGate::Lock() {
    std::lock_guard turnstile(Turnstile_);
    Mutex_.lock();
    // No operation is under way: the connections that worker threads keep are closed, so
    // that none outlives a compaction's file or keeps the WAL from being folded in.
    CloseKeptConnections();
}

void TDatabaseGate::Unlock() {
    Mutex_.unlock();
}

bool TDatabaseGate::HeldShared() {
    return SharedDepth > 0;
}
