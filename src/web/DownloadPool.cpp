/*
 * Runs pooled jobs on a bounded set of worker threads that start on demand and retire when the
 * pool shrinks. A job stays in Active_ from Add until it ends. Meanwhile it is queued in Queue_,
 * running inside ThreadLoop, or held in Pausing_ under the time it may resume. Mutex_ guards these
 * containers and the counters Running_, Starting_ and IdleThreads_. WorkChanged_ wakes idle
 * threads for new or due work, and JobEnded_ wakes waiters for ended jobs or retired threads.
 * Retired threads are joined outside the lock by Add, SetPoolSize, WaitIdle or Shutdown.
 */
#include "web/DownloadPool.h"

#include "core/DebugTrace.h"
#include "core/Globals.h"
#include "web/ThreadPriority.h"

#include <algorithm>
#include <system_error>

namespace {
constexpr int MinPoolSize = 1;
constexpr int MaxPoolSize = 99;
constexpr int DefaultPoolSize = 10;

void JoinAll(std::vector<std::thread>& threads) {
    for (auto& thread : threads)
        if (thread.joinable())
            thread.join();
    threads.clear();
}
} // namespace

TDownloadPool& DownloadPool = *new TDownloadPool; // never freed: threads end with the process

TDownloadPool::~TDownloadPool() {
    Shutdown();
}

void TDownloadPool::Add(TPooledJobPtr job) {
    std::vector<std::thread> retired;
    {
        std::lock_guard lock(Mutex_);
        if (ShuttingDown_)
            return;
        Active_.push_back(job);
        // A job is counted in Active_ for its whole life, but sits in Queue_ only until a thread
        // takes it.
        Queue_.push_back(std::move(job));
        StartThreadIfNeededLocked();
        retired = TakeRetiredLocked();
    }
    WorkChanged_.notify_one();
    // Joined after the lock is released, because a retiring thread holds Mutex_ until its
    // ThreadLoop returns.
    JoinAll(retired);
}

void TDownloadPool::SetPoolSize(int size) {
    std::vector<std::thread> retired;
    {
        std::lock_guard lock(Mutex_);
        // Example: 0 becomes 1 and 150 becomes 99. Once set, PoolSize_ is positive, so the ini
        // option no longer decides the size.
        PoolSize_ = std::clamp(size, MinPoolSize, MaxPoolSize);
        StartThreadIfNeededLocked();
        retired = TakeRetiredLocked();
    }
    // Every thread is woken so surplus ones can see MustRetireLocked and leave, and the others can
    // take work under a larger size.
    WorkChanged_.notify_all();
    JoinAll(retired);
}

int TDownloadPool::PoolSize() const {
    int size = PoolSize_;
    // Example: PoolSize_ 0 with MaxThreadCount 0 gives 10; with MaxThreadCount 4 it gives 4.
    if (size <= 0)
        size = IniOptions.MaxThreadCount > 0 ? IniOptions.MaxThreadCount.load() : DefaultPoolSize;
    return std::clamp(size, MinPoolSize, MaxPoolSize);
}

void TDownloadPool::StopSearchJobs(int searchId) {
    {
        std::lock_guard lock(Mutex_);
        StopJobsLocked(searchId, &TPooledJob::AskToStop);
    }
    WorkChanged_.notify_all();
}

void TDownloadPool::CancelSearchJobs(int searchId) {
    {
        std::lock_guard lock(Mutex_);
        StopJobsLocked(searchId, &TPooledJob::Cancel);
    }
    WorkChanged_.notify_all();
}

void TDownloadPool::StopJobsLocked(int searchId, void (TPooledJob::*stop)()) {
    for (auto& job : Active_)
        if (job->JobSearchId() == searchId)
            (job.get()->*stop)();
    // Every pausing job asked to stop, of this or another search, is queued at once, so it runs
    // its ending slice instead of waiting out its pause.
    for (auto it = Pausing_.begin(); it != Pausing_.end();) {
        if (it->second->StopRequested()) {
            Queue_.push_back(it->second);
            it = Pausing_.erase(it);
        } else {
            ++it;
        }
    }
    StartThreadIfNeededLocked();
}

int TDownloadPool::ActiveJobsOf(int searchId) const {
    std::lock_guard lock(Mutex_);
    return CountLocked(searchId, false);
}

int TDownloadPool::EndingJobsOf(int searchId) const {
    std::lock_guard lock(Mutex_);
    return CountLocked(searchId, true);
}

int TDownloadPool::CountLocked(int searchId, bool ending) const {
    return static_cast<int>(std::count_if(Active_.begin(), Active_.end(), [&](const auto& job) {
        // With ending set, only jobs already asked to stop are counted.
        return job->JobSearchId() == searchId && (!ending || job->StopRequested());
    }));
}

std::vector<int> TDownloadPool::PicturesInWork(int searchId) const {
    std::lock_guard lock(Mutex_);
    std::vector<int> pictures;
    for (const auto& job : Active_)
        if (job->JobSearchId() == searchId && !job->StopRequested())
            pictures.push_back(job->JobPictureId());
    return pictures;
}

bool TDownloadPool::WaitIdle(std::chrono::milliseconds timeout) {
    std::vector<std::thread> retired;
    bool idle = false;
    {
        std::unique_lock lock(Mutex_);
        // False when the timeout passes with jobs still active.
        idle = JobEnded_.wait_for(lock, timeout, [this] { return Active_.empty(); });
        retired = TakeRetiredLocked();
    }
    // Threads that left after the pool shrank are joined here too, not only at the next job.
    JoinAll(retired);
    return idle;
}

void TDownloadPool::Shutdown(std::chrono::milliseconds timeout) {
    std::vector<std::thread> threads;
    {
        std::unique_lock lock(Mutex_);
        ShuttingDown_ = true;
        // Every active job is cancelled, and paused jobs are queued so their ending slice runs;
        // threads retire only once the queue is empty.
        for (auto& job : Active_)
            job->Cancel();
        for (auto& [due, job] : Pausing_)
            Queue_.push_back(job);
        Pausing_.clear();
        WorkChanged_.notify_all();
        bool ended = JobEnded_.wait_for(lock, timeout, [this] { return Threads_.empty(); });
        threads = TakeRetiredLocked();
        // Threads that outlive the timeout are detached, so Threads_ empties and no join waits on
        // them.
        if (!ended) {
            // Threads still in a slow call are left to end by themselves.
            for (auto& thread : Threads_)
                thread.detach();
            Threads_.clear();
        }
    }
    JoinAll(threads);
}

TDownloadPool::TCounts TDownloadPool::Counts() const {
    std::lock_guard lock(Mutex_);
    TCounts counts;
    counts.Active = static_cast<int>(Active_.size());
    counts.Queued = static_cast<int>(Queue_.size());
    counts.Pausing = static_cast<int>(Pausing_.size());
    counts.Running = Running_;
    counts.Threads = static_cast<int>(Threads_.size());
    counts.PeakRunning = PeakRunning_;
    return counts;
}

void TDownloadPool::ThreadLoop() {
    NameThread("kestra-worker");
    LowerThreadPriority(WorkerNice);
    std::unique_lock lock(Mutex_);
    // Balances the increment made when the thread was started, under the same lock.
    --Starting_;
    for (;;) {
        QueueDuePausesLocked(TClock::now());
        if (MustRetireLocked()) {
            RetireThisThreadLocked();
            return;
        }
        // Running_ is checked against PoolSize, so a smaller size limits running jobs even before
        // surplus threads retire.
        if (!Queue_.empty() && Running_ < PoolSize()) {
            TPooledJobPtr job = std::move(Queue_.front());
            Queue_.pop_front();
            PeakRunning_ = std::max(PeakRunning_, ++Running_);
            lock.unlock();
            // The lock is released for the slice, so other threads, Add and the stop calls go on
            // meanwhile.
            std::optional<TClock::time_point> next = job->RunSlice();
            lock.lock();
            --Running_;
            // During shutdown a job asking to pause is ended instead of kept.
            if (next && !ShuttingDown_)
                Pausing_.emplace(*next, std::move(job));
            else
                EndJobLocked(job);
            WorkChanged_.notify_all(); // a place is free, or the earliest pause changed
            continue;
        }
        ++IdleThreads_;
        if (Pausing_.empty())
            WorkChanged_.wait(lock);
        else
            WorkChanged_.wait_until(lock, Pausing_.begin()->first);
        --IdleThreads_;
    }
}

void TDownloadPool::QueueDuePausesLocked(TClock::time_point now) {
    bool queued = false;
    while (!Pausing_.empty() && Pausing_.begin()->first <= now) {
        Queue_.push_back(std::move(Pausing_.begin()->second));
        Pausing_.erase(Pausing_.begin());
        queued = true;
    }
    if (queued)
        StartThreadIfNeededLocked();
}

void TDownloadPool::StartThreadIfNeededLocked() {
    if (ShuttingDown_)
        return;
    int size = PoolSize();
    // Each idle or starting thread takes one queued job; start threads for the rest.
    while (static_cast<int>(Queue_.size()) > IdleThreads_ + Starting_ &&
           static_cast<int>(Threads_.size()) < size) {
        ++Starting_;
        try {
            Threads_.emplace_back([this] { ThreadLoop(); });
        } catch (const std::system_error& error) {
            // No thread to be had now: the queued jobs wait for the threads there are, or
            // for the next hand-off to try again.
            --Starting_;
            KESTRA_TRACE(error.what());
            break;
        }
    }
}

bool TDownloadPool::MustRetireLocked() const {
    if (ShuttingDown_)
        return Queue_.empty();
    return static_cast<int>(Threads_.size()) > PoolSize();
}

void TDownloadPool::RetireThisThreadLocked() {
    auto self = std::find_if(Threads_.begin(), Threads_.end(), [](const std::thread& thread) {
        return thread.get_id() == std::this_thread::get_id();
    });
    // A thread detached by a timed-out Shutdown is no longer in Threads_, so it is not found and
    // simply returns.
    if (self != Threads_.end()) {
        Retired_.push_back(std::move(*self));
        Threads_.erase(self);
    }
    JobEnded_.notify_all();
}

void TDownloadPool::EndJobLocked(const TPooledJobPtr& job) {
    // Found by pointer equality; a job already removed leaves Active_ unchanged.
    auto it = std::find(Active_.begin(), Active_.end(), job);
    if (it != Active_.end())
        Active_.erase(it);
    JobEnded_.notify_all();
}

std::vector<std::thread> TDownloadPool::TakeRetiredLocked() {
    std::vector<std::thread> retired;
    retired.swap(Retired_);
    return retired;
}
