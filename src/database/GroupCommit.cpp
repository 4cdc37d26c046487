#include "database/GroupCommit.h"

#include "core/DebugTrace.h"
#include "database/CatalogOutage.h"
#include "database/Connection.h"
#include "database/DatabaseGate.h"

#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {
struct TGroupItem {
    const std::function<void(TConnection&)>* Work = nullptr;
    bool Done = false;
    bool Ok = false;
    // Each caller waits on its own: waking every waiting worker at each commit sent most of
    // them back to sleep, since their items were in the next group.
    std::condition_variable Committed;
};

// Runs the group in one transaction; a statement that fails undoes only itself. False when
// the transaction as a whole failed.
bool CommitGroup(const std::vector<TGroupItem*>& group) {
    try {
        TConnection connection;
        connection.BeginImmediate();
        // A failed statement spoils a server's whole transaction: each piece of work runs
        // in a savepoint there, so that one that fails undoes only itself as on SQLite.
        const bool savepoints = connection.Dialect().FailureEndsTransaction();
        for (TGroupItem* item : group) {
            try {
                if (savepoints)
                    connection.Exec("SAVEPOINT GroupItem");
                (*item->Work)(connection);
                if (savepoints)
                    connection.Exec("RELEASE SAVEPOINT GroupItem");
                item->Ok = true;
            } catch (const std::exception& error) {
                KESTRA_TRACE(error.what());
                if (savepoints)
                    connection.Exec("ROLLBACK TO SAVEPOINT GroupItem");
            }
        }
        try {
            connection.Commit();
        } catch (...) {
            connection.Rollback();
            throw;
        }
        return true;
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
        for (TGroupItem* item : group)
            item->Ok = false;
        return false;
    }
}

// A group whose server could not be reached is run again once it answers, within the bound
// (CatalogOutage.h); its callers wait meanwhile.
void CommitGroupPatiently(const std::vector<TGroupItem*>& group) {
    RetryWhileCatalogAway([&group] { return CommitGroup(group); });
}

// Groups are committed on one thread of their own, so that every group runs on the same
// kept connection: its page cache still holds the table's and the indexes' pages from the
// group before, where each worker's own connection would read them all again (a
// connection forgets its cache whenever another one has written).
class TCommitter {
public:
    static TCommitter& Instance() {
        static TCommitter* committer = new TCommitter; // lives as long as the process
        return *committer;
    }

    // Hands the item to the committer and waits until its group is committed.
    void Commit(TGroupItem& item) {
        std::unique_lock lock(Mutex_);
        Waiting_.push_back(&item);
        Wake_.notify_one();
        item.Committed.wait(lock, [&item] { return item.Done; });
    }

private:
    TCommitter() {
        std::thread([this] { Run(); }).detach();
    }

    [[noreturn]] void Run() {
        pthread_setname_np(pthread_self(), "kestra-commit");
        std::unique_lock lock(Mutex_);
        for (;;) {
            Wake_.wait(lock, [this] { return !Waiting_.empty(); });
            std::vector<TGroupItem*> group;
            group.swap(Waiting_);
            lock.unlock();
            CommitGroupPatiently(group);
            lock.lock();
            for (TGroupItem* done : group) {
                done->Done = true;
                done->Committed.notify_one();
            }
        }
    }

    // Never destroyed, like the thread that waits on them.
    std::mutex Mutex_;
    std::condition_variable Wake_;     // an item waits
    std::vector<TGroupItem*> Waiting_; // the next group
};
} // namespace

bool RunInGroupCommit(const std::function<void(TConnection&)>& work) {
    TGroupItem item;
    item.Work = &work;
    // A caller inside an operation of its own holds the compaction gate: waiting for a
    // group that may wait for a compaction that waits for this caller would never end, so
    // it commits alone.
    if (TDatabaseGate::HeldShared()) {
        CommitGroupPatiently({&item});
        return item.Ok;
    }
    TCommitter::Instance().Commit(item);
    return item.Ok;
}
