#pragma once
// The leases this program holds on the searches it runs (SearchLeaseStore.h), and the
// thread that renews them.
//
// A start takes the search's lease before any crawl thread starts; the lease is given back
// once the run has ended (ReleaseEnded, from the window's watch of its searches) or when the
// program ends (ReleaseAll). While any lease is held a thread of its own renews them all
// every quarter of the lease's time, so that neither a busy window nor a slow crawl lets a
// lease lapse; a renewal that finds a lease taken by another program (this one was cut off
// for longer than the lease lasts) notes the search as lost, and the window stops it.
//
// On a catalog file this costs a statement per start and stop and one every half minute or
// so; the instance lock keeps a second program off the file anyway.
#include "database/SearchLeaseStore.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

class TSearchLeases {
public:
    TSearchLeases() = default;
    ~TSearchLeases();
    TSearchLeases(const TSearchLeases&) = delete;
    TSearchLeases& operator=(const TSearchLeases&) = delete;

    // Takes the search's lease for this program. nullopt when it holds it now, else why not
    // in plain words (the machine running the search, or the catalog's failure).
    std::optional<std::string> Take(int searchId, const std::string& searchName);
    bool Holds(int searchId) const;
    std::vector<int> Held() const;
    // Gives back the lease of a search this program no longer runs.
    void Release(int searchId);
    // Gives back every lease and ends the renewing thread (the program ends).
    void ReleaseAll();
    // The searches whose leases other programs took since the last call.
    std::vector<int> TakeLost();
    // How long a lease lasts unless renewed; by default Kestra.ini's [Catalog] LeaseSeconds.
    // A test sets a short time.
    double Seconds() const;
    void SetSeconds(double seconds);

private:
    double SecondsLocked() const;
    void StartKeeper();
    void Keep();

    mutable std::mutex Mutex_;
    std::condition_variable Wake_;
    std::set<int> Held_;
    std::vector<int> Lost_;
    double Seconds_ = 0; // 0: the option
    bool Ending_ = false;
    std::thread Keeper_;
};

// The program's leases. Take, Release and TakeLost on the window thread.
extern TSearchLeases SearchLeases;

// Why a search cannot start (action "start", or "be deleted", ...) here: it runs on another
// machine (or in another program on this one) until the lease's end, in plain words.
std::string RunsElsewhereText(const std::string& searchName, const TSearchLease& lease,
                              const std::string& action = "start");
// The same when another program holds the search's lease now (or the catalog cannot tell);
// nullopt when none does or this program does. Reads the catalog.
std::optional<std::string> RunsElsewhere(int searchId, const std::string& searchName,
                                         const std::string& action);
