/*
 * Holds the catalog leases of the searches this program runs and renews them from a thread of its
 * own. Take asks the catalog for a lease, records the id in Held_ on success and starts the keeper
 * thread if none runs; Release drops the id and gives the lease back. Keep wakes every quarter of
 * the lease time, renews every held id with the mutex released, and moves any id the catalog
 * reports as taken into Lost_, which TakeLost hands to the window. Mutex_ guards Held_, Lost_,
 * Seconds_ and Ending_; Ending_ with Wake_ ends the keeper.
 */
#include "web/SearchLeases.h"

#include "core/DebugTrace.h"
#include "core/Globals.h"
#include "core/IniOption.h"
#include "core/MachineName.h"

#include <algorithm>
#include <chrono>
#include <cmath>

TSearchLeases SearchLeases;

namespace {
std::string SecondsText(double seconds) {
    const long long whole = std::max(1LL, static_cast<long long>(seconds));
    return std::to_string(whole) + (whole == 1 ? " second" : " seconds");
}
} // namespace

std::string RunsElsewhereText(const std::string& searchName, const TSearchLease& lease,
                              const std::string& action) {
    // A holder on this machine is another process, named by its process id; any other holder is
    // named by its machine.
    const bool here = lease.Holder.Machine == MachineName();
    const std::string where = here ? "in another Kestra on this machine (process " +
                                         std::to_string(lease.Holder.ProcessId) + ")"
                                   : "on " + lease.Holder.Machine;
    return "The search \"" + searchName + "\" is running " + where + ", so it cannot " + action +
           " here. It can " + action + " here once it stops there, or when that " +
           (here ? "Kestra" : "machine") + " has not been heard from for " +
           SecondsText(std::ceil(lease.SecondsLeft)) +
           " more (it may have been switched off or lost its connection).";
}

std::optional<std::string> RunsElsewhere(int searchId, const std::string& searchName,
                                         const std::string& action) {
    // A failed read returns a message rather than nullopt, so the caller treats an unknown lease
    // as held elsewhere.
    const TStoreResult<std::optional<TSearchLease>> lease = ReadSearchLease(searchId);
    if (!lease.Ok())
        return "The search \"" + searchName + "\" cannot " + action +
               ": Kestra cannot read from the catalog whether it runs elsewhere (" + lease.Error() +
               ").";
    // No lease at all, or one held by this program, leaves nothing in the way.
    if (!*lease || (*lease)->Holder == ThisProgram())
        return std::nullopt;
    return RunsElsewhereText(searchName, **lease, action);
}

TSearchLeases::~TSearchLeases() {
    // The program's end gave the leases back; here only the thread ends.
    {
        std::lock_guard lock(Mutex_);
        Ending_ = true;
    }
    Wake_.notify_all();
    if (Keeper_.joinable())
        Keeper_.join();
}

std::optional<std::string> TSearchLeases::Take(int searchId, const std::string& searchName) {
    TStoreResult<bool> taken = TakeSearchLease(searchId, ThisProgram(), Seconds());
    if (!taken.Ok())
        return "The search \"" + searchName + "\" cannot start: Kestra cannot mark it as " +
               "running in the catalog (" + taken.Error() + ").";
    // A refusal reads the lease back only to describe its holder; a failed read counts as no
    // lease, and the text then names another machine with a full lease term.
    if (!*taken) {
        std::optional<TSearchLease> lease = ReadSearchLease(searchId).ValueOr(std::nullopt);
        // Given back between the two statements: the next start finds it free.
        if (!lease)
            lease = TSearchLease{searchId, {"another machine", 0}, Seconds()};
        return RunsElsewhereText(searchName, *lease);
    }
    {
        std::lock_guard lock(Mutex_);
        // The id enters Held_ only after the catalog granted the lease, so the keeper renews only
        // leases that exist.
        Held_.insert(searchId);
    }
    StartKeeper();
    return std::nullopt;
}

bool TSearchLeases::Holds(int searchId) const {
    std::lock_guard lock(Mutex_);
    return Held_.contains(searchId);
}

std::vector<int> TSearchLeases::Held() const {
    std::lock_guard lock(Mutex_);
    return {Held_.begin(), Held_.end()};
}

void TSearchLeases::Release(int searchId) {
    {
        std::lock_guard lock(Mutex_);
        // An id not held (already released or lost) makes no catalog call.
        if (Held_.erase(searchId) == 0)
            return;
    }
    // Held_ has already dropped the id, so the keeper stops renewing it and the lease lapses on
    // its own.
    if (TStoreStatus released = ReleaseSearchLease(searchId, ThisProgram()); !released.Ok())
        KESTRA_TRACE("the lease of search " + std::to_string(searchId) +
                     " stays until it expires: " + released.Error());
}

void TSearchLeases::ReleaseAll() {
    // Held returns a copy, so Release can erase from Held_ while this loop runs.
    for (int searchId : Held())
        Release(searchId);
    {
        std::lock_guard lock(Mutex_);
        Ending_ = true;
    }
    Wake_.notify_all();
    if (Keeper_.joinable())
        Keeper_.join();
    // Cleared after the join so a later Take can start a new keeper: the joined thread is no
    // longer joinable.
    std::lock_guard lock(Mutex_);
    Ending_ = false;
}

std::vector<int> TSearchLeases::TakeLost() {
    std::lock_guard lock(Mutex_);
    std::vector<int> lost;
    // The swap leaves Lost_ empty, so each lost search is reported once.
    lost.swap(Lost_);
    return lost;
}

double TSearchLeases::Seconds() const {
    std::lock_guard lock(Mutex_);
    return SecondsLocked();
}

double TSearchLeases::SecondsLocked() const {
    if (Seconds_ > 0)
        return Seconds_;
    // Options not read (a tool, a test) hold 0: the default then.
    const int option = IniOptions.CatalogLeaseSeconds;
    // A value set by SetSeconds wins over the option.
    return option > 0 ? option : DefaultLeaseSeconds;
}

void TSearchLeases::SetSeconds(double seconds) {
    {
        std::lock_guard lock(Mutex_);
        Seconds_ = seconds;
    }
    Wake_.notify_all();
}

void TSearchLeases::StartKeeper() {
    std::lock_guard lock(Mutex_);
    if (!Keeper_.joinable())
        Keeper_ = std::thread([this] { Keep(); });
}

void TSearchLeases::Keep() {
    std::unique_lock lock(Mutex_);
    while (!Ending_) {
        const double seconds = SecondsLocked();
        // A quarter of the lease: three renewals may fail (a slow server, a short outage)
        // before the lease lapses.
        Wake_.wait_for(lock, std::chrono::duration<double>(seconds / 4),
                       [this] { return Ending_; });
        if (Ending_ || Held_.empty())
            continue;
        const std::vector<int> held(Held_.begin(), Held_.end());
        // The catalog call runs unlocked, so Take, Release and Held on the window thread do not
        // wait for a slow server.
        lock.unlock();
        TStoreResult<std::vector<int>> lost = RenewSearchLeases(held, ThisProgram(), seconds);
        lock.lock();
        if (!lost.Ok())
            continue; // tried again at the next turn; the store traced why
        // Only ids still held move to Lost_: a search released during the renewal is not reported
        // as lost.
        for (int searchId : *lost)
            if (Held_.erase(searchId) > 0)
                Lost_.push_back(searchId);
    }
}
