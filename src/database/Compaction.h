#pragma once
// Compaction of the database file: at every start and on "Rebuild Database".
//
// The compacted copy is written beside the file and renamed over it. Every step is safe
// against a kill at any moment: the WAL is folded into the file and emptied before the
// copy is made, so when the copy takes the file's place no frame stands beside it that
// SQLite could replay into the new file; a kill before the rename leaves the old file
// whole and a copy that the next compaction removes. A Kestra.mdb that is a symbolic link keeps its
// link: the file it points to is compacted, beside itself.
#include <functional>
#include <string>

// Compacts the database in source into the new file destination (VACUUM INTO), which comes
// back in WAL mode. Refuses a destination that already exists, even an empty one, and
// leaves both files as they were; a copy that fails half-way is removed. True on success;
// failures go through ErrorTrace. Holds the compaction gate exclusively while it copies.
bool CompactDatabase(const std::string& source, const std::string& destination);

// Compacts the database file in place through Kestra-Tmp.mdb: the compacted copy replaces
// the file, and no -wal or -shm file of the old database stays beside the new one. The gate
// is held exclusively from before the copy until the new file is in place, so writes from
// worker threads wait and none is lost. A Kestra-Tmp.mdb that a killed compaction left
// (a plain file) is removed first. Run only while no search runs. When the long-lived
// connection is open on the calling thread it is closed for the swap and opened again.
// True when the file was compacted; false leaves it as it was.
bool RebuildDatabase();

// The steps of RebuildDatabase, in order, as the observer hears of them: the leftover copy
// removed, the WAL folded in and emptied, the copy written, the copy in WAL mode and
// closed, the copy renamed over the file, the old file's emptied -wal and -shm removed.
// Tests kill a real process at each one.
enum class TCompactionStep {
    LeftoverRemoved,
    WalFolded,
    CopyWritten,
    CopyReady,
    Swapped,
    WalRemoved
};
using TCompactionObserver = std::function<void(TCompactionStep)>;
// Installs an observer of the steps (an empty one removes it). Not thread-safe: set it
// before compaction can run.
void SetCompactionObserver(TCompactionObserver observer);
