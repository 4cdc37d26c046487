#pragma once
// The leases of running searches (table SearchLease): a search runs in one program at a
// time, on whichever machine took its lease. A lease names its holder (machine and process)
// and lasts until a moment by the catalog's clock; the holder renews it while the search
// runs and gives it back when the search has stopped. A lease not renewed in time (its
// machine died or lost the network) has expired: any program may then take it, and the
// search goes on there from its stored page counters.
#include "database/StoreResult.h"

#include <optional>
#include <string>
#include <vector>

struct TLeaseHolder {
    std::string Machine;
    long long ProcessId = 0;
    bool operator==(const TLeaseHolder&) const = default;
};

// This program: MachineName() and ProcessId().
TLeaseHolder ThisProgram();

struct TSearchLease {
    int SearchId = 0;
    TLeaseHolder Holder;
    double SecondsLeft = 0; // until it expires unless renewed
};

// Takes the search's lease for holder for seconds, in one statement: only when the search
// has no lease, its lease has expired, or holder holds it already (then it is renewed).
// True when holder holds it now.
TStoreResult<bool> TakeSearchLease(int searchId, const TLeaseHolder& holder, double seconds);
// Renews the leases holder holds of the searches for seconds from now; the searches whose
// lease holder no longer holds (another program took it after it expired).
TStoreResult<std::vector<int>> RenewSearchLeases(const std::vector<int>& searchIds,
                                                 const TLeaseHolder& holder, double seconds);
// Gives back the search's lease when holder holds it.
TStoreStatus ReleaseSearchLease(int searchId, const TLeaseHolder& holder);
// The search's lease that has not expired, whoever holds it; nullopt when there is none.
TStoreResult<std::optional<TSearchLease>> ReadSearchLease(int searchId);
// Drops the leases of programs that cannot be running: at start, those of machine whose
// process is gone (a program that died). Another program of this machine may well run on
// the same server catalog (another user's, with a lock of its own), and so may one of
// another machine of the same name (its session on the server shows it): their leases stay.
// machine empty: every lease (a catalog file, which no other program uses while this one
// runs).
TStoreStatus DropLeftoverLeases(const std::string& machine);
// Every lease that has not expired, in SearchId order.
TStoreResult<std::vector<TSearchLease>> LiveSearchLeases();
