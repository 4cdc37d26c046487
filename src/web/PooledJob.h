#pragma once
// A job that the download pool runs on one of its threads. A job runs in slices: a slice
// ends either with the whole job done or with the time at which the job wants to run
// again (a pause between two attempts). While it waits the job holds no thread and no
// transfer place, so a failing picture never stalls the others.
#include <atomic>
#include <chrono>
#include <optional>

class TPooledJob {
public:
    using TClock = std::chrono::steady_clock;

    virtual ~TPooledJob() = default;

    // Runs the next slice on a pool thread. Returns when the job wants to run again, or
    // nothing when it has ended. Must not throw.
    virtual std::optional<TClock::time_point> RunSlice() = 0;
    // The search the job works for; StopSearch stops the jobs of one search.
    virtual int JobSearchId() const = 0;
    // The picture the job fetches files of; 0 for none.
    virtual int JobPictureId() const { return 0; }

    // Asks the job to stop. A job that has not begun ends without doing anything; a job
    // between two attempts gives up at its next slice. A transfer under way goes on.
    void AskToStop() { Stopped_ = true; }
    bool StopRequested() const { return Stopped_; }

    // Asks the job to end at once, also in the middle of a transfer (pool shutdown).
    void Cancel() {
        Cancelled_ = true;
        Stopped_ = true;
    }
    bool CancelRequested() const { return Cancelled_; }
    // The flag itself, for a transfer's progress callback to watch.
    const std::atomic<bool>* CancelFlag() const { return &Cancelled_; }

private:
    std::atomic<bool> Stopped_{false};
    std::atomic<bool> Cancelled_{false};
};
