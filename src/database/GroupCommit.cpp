#include "database/GroupCommit.h"

#include "core/DebugTrace.h"
#include "database/Connection.h"
#include "database/DatabaseGate.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {
struct TGroupItem {
    const std::function<void(TConnection&)>* Work;
    bool Done = false;
    bool Ok = false;
};

std::mutex GroupMutex;
std::condition_variable GroupDone;
std::vector<TGroupItem*> Waiting; // the next group
bool Committing = false;          // a thread runs a group now

// Runs the group in one transaction; a statement that fails undoes only itself.
void CommitGroup(const std::vector<TGroupItem*>& group) {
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
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
        for (TGroupItem* item : group)
            item->Ok = false;
    }
}
} // namespace

bool RunInGroupCommit(const std::function<void(TConnection&)>& work) {
    TGroupItem item{&work};
    // A caller inside an operation of its own holds the compaction gate: waiting for a
    // group whose thread may wait for a compaction that waits for this caller would never
    // end, so it commits alone.
    if (TDatabaseGate::HeldShared()) {
        CommitGroup({&item});
        return item.Ok;
    }
    std::unique_lock lock(GroupMutex);
    Waiting.push_back(&item);
    while (!item.Done) {
        if (Committing) {
            GroupDone.wait(lock);
            continue;
        }
        // No group under way: this thread commits everything waiting, its own item too.
        Committing = true;
        std::vector<TGroupItem*> group;
        group.swap(Waiting);
        lock.unlock();
        CommitGroup(group);
        lock.lock();
        for (TGroupItem* done : group)
            done->Done = true;
        Committing = false;
        GroupDone.notify_all();
    }
    return item.Ok;
}
