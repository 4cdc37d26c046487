#pragma once
// The pool that runs picture download jobs. At most PoolSize() jobs transfer at once;
// further jobs wait in arrival order. A job that pauses between two attempts leaves its
// place to the next job and comes back to the end of the queue when its pause is over.
// The pool keeps at most PoolSize() threads; they run a few steps below normal priority
// (ThreadPriority.h) and stay parked for reuse when there is no work. A lowered size applies from
// the next job: threads beyond it end once their current job is done.
#include "web/PooledJob.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using TPooledJobPtr = std::shared_ptr<TPooledJob>;

class TDownloadPool {
public:
    TDownloadPool() = default;
    // Cancels every job and waits for the threads (see Shutdown).
    ~TDownloadPool();
    TDownloadPool(const TDownloadPool&) = delete;
    TDownloadPool& operator=(const TDownloadPool&) = delete;

    // Enters a job in the list of active jobs and queues it. Never blocks on a transfer.
    void Add(TPooledJobPtr job);

    // The number of transfers at once. Until SetPoolSize is called the pool follows the
    // option MaxThreadCount; either way the value is kept within 1 to 99.
    void SetPoolSize(int size);
    int PoolSize() const;

    // Asks every active job of the search to stop; a job pausing between two attempts is
    // queued again at once so that it ends without waiting out its pause.
    void StopSearchJobs(int searchId);

    // Cancels every active job of the search: a transfer under way is aborted, a job
    // pausing between two attempts is queued again at once, and every one of them ends
    // without starting another transfer.
    void CancelSearchJobs(int searchId);
    // Jobs of the search handed over and not ended: queued, running or pausing.
    int ActiveJobsOf(int searchId) const;
    // Active jobs of the search that were asked to stop or cancelled: they are ending.
    int EndingJobsOf(int searchId) const;
    // The pictures of the search's active jobs that were not asked to stop.
    std::vector<int> PicturesInWork(int searchId) const;

    // Waits until no job is active; false when the time-out ran out first.
    bool WaitIdle(std::chrono::milliseconds timeout);

    // Cancels every job (transfers under way are aborted), then waits up to the time-out
    // for the threads to end; threads still busy after it are left to end by themselves.
    void Shutdown(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // What the pool holds now, for the status of the program and for tests.
    struct TCounts {
        int Active = 0;      // handed over and not ended: queued, running or pausing
        int Queued = 0;      // waiting for a place
        int Pausing = 0;     // waiting for their next attempt
        int Running = 0;     // in a slice now
        int Threads = 0;     // pool threads alive
        int PeakRunning = 0; // most slices at once since the pool was made
    };
    TCounts Counts() const;

private:
    using TClock = TPooledJob::TClock;

    void ThreadLoop();
    // Moves the jobs whose pause is over to the end of the queue, earliest first.
    void QueueDuePausesLocked(TClock::time_point now);
    void StartThreadIfNeededLocked();
    bool MustRetireLocked() const;
    void RetireThisThreadLocked();
    void EndJobLocked(const TPooledJobPtr& job);
    std::vector<std::thread> TakeRetiredLocked();
    // Applies stop to the search's active jobs and queues its pausing ones again at once.
    void StopJobsLocked(int searchId, void (TPooledJob::*stop)());
    int CountLocked(int searchId, bool ending) const;

    mutable std::mutex Mutex_;
    std::condition_variable WorkChanged_; // a job was queued or paused, or the size changed
    std::condition_variable JobEnded_;    // for WaitIdle and Shutdown
    // In the order the jobs came; they end in about that order, so a deque finds and
    // removes an ending job near its front (a vector moved every job behind it: with 20,000
    // pictures queued, gigabytes moved under the lock every worker needs).
    std::deque<TPooledJobPtr> Active_;
    std::deque<TPooledJobPtr> Queue_;
    std::multimap<TClock::time_point, TPooledJobPtr> Pausing_;
    std::vector<std::thread> Threads_;
    std::vector<std::thread> Retired_;
    int PoolSize_ = 0; // 0: follow the option
    int Running_ = 0;
    int IdleThreads_ = 0;
    int Starting_ = 0; // threads made but not yet in their loop
    int PeakRunning_ = 0;
    bool ShuttingDown_ = false;
};

// The one pool of the program (start-up step 5). It lives until the process ends.
extern TDownloadPool& DownloadPool;
