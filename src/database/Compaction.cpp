#include "database/Compaction.h"

#include "core/DebugTrace.h"
#include "core/Errors.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "database/DatabaseGate.h"
#include "database/WalFold.h"

#include <QSqlDatabase>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
TCompactionObserver& Observer() {
    static TCompactionObserver observer;
    return observer;
}

void Reached(TCompactionStep step) {
    if (Observer())
        Observer()(step);
}

void RemoveIfPresent(const std::string& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// Neither a -wal nor a -shm file beside file.
void RequireNoWal(const std::string& file) {
    for (const char* suffix : {"-wal", "-shm"})
        if (PathTaken(file + suffix))
            throw EDatabaseError(file + suffix + " stands beside the compacted copy");
}

// No frame in a WAL beside file that SQLite could replay into whatever file takes the
// name: the -wal is absent or empty.
void RequireEmptyWal(const std::string& file) {
    std::error_code error;
    const std::string wal = file + "-wal";
    if (PathTaken(wal) && fs::file_size(wal, error) != 0)
        throw EDatabaseError(wal + " still holds frames: the file is not swapped");
}

// Folds every committed row of the WAL into the file and empties the WAL (a connection of
// another program may keep the emptied file open); fails when a reader holds the WAL.
void FoldWalIntoFile(const std::string& file) {
    CheckpointWal(file);
    RequireEmptyWal(file);
}

// The copy itself; the caller holds the gate exclusively.
void CompactUnderGate(const std::string& source, const std::string& destination) {
    if (PathTaken(destination))
        throw EDatabaseError("the compaction target " + destination + " already exists");
    try {
        {
            TConnection connection(source, false);
            connection.Exec("VACUUM INTO " + SqlTextLiteral(destination));
        }
        Reached(TCompactionStep::CopyWritten);
        {
            // The copy comes back in rollback mode: turn it to WAL before it is used. Closing
            // the only connection removes the copy's own -wal and -shm again.
            TConnection copy(destination, false);
            copy.Exec("PRAGMA journal_mode=WAL");
            SetCheckpointOnClose(copy.Database(), true);
        }
        RequireNoWal(destination);
    } catch (...) {
        for (const char* suffix : {"", "-wal", "-shm"})
            RemoveIfPresent(destination + suffix);
        throw;
    }
}

// The rename is written to the folder before the step counts as done, so that what the
// next start finds is the new file even after a power cut.
void SyncFolder(const std::string& file) {
    const int folder = ::open(fs::path(file).parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    if (folder < 0)
        return;
    ::fsync(folder);
    ::close(folder);
}

// Puts the compacted copy in place of the database file. The old file's WAL was folded in
// and emptied before the copy was made, and nothing wrote since (the gate is held
// exclusively), so whenever a kill comes no frame stands beside the name that SQLite could
// replay into the new file. The emptied -wal and the old -shm go after the swap, so that a
// connection another program kept on the old file shares nothing with the new one.
void ReplaceDatabaseFile(const std::string& copy, const std::string& file) {
    RequireEmptyWal(file);
    std::error_code error;
    fs::rename(copy, file, error);
    if (error) {
        RemoveIfPresent(copy);
        throw EFileError("cannot replace " + file + ": " + error.message());
    }
    SyncFolder(file);
    Reached(TCompactionStep::Swapped);
    RemoveIfPresent(file + "-wal");
    RemoveIfPresent(file + "-shm");
}

// A compacted copy left by a program killed while it compacted: only one Kestra works on a
// folder (InstanceLock.h), so it is no other program's copy under way. Only a plain file is
// taken for one; anything else under the name makes the compaction fail.
void RemoveLeftoverCopy(const std::string& copy) {
    std::error_code error;
    if (fs::symlink_status(copy, error).type() != fs::file_type::regular)
        return;
    KESTRA_TRACE("removing " + copy + ", left by a compaction that was cut off");
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        RemoveIfPresent(copy + suffix);
}

void RebuildUnderGate() {
    const std::string file = ResolvedDatabaseFilePath();
    const std::string copy = TempDatabaseFilePath();
    RemoveLeftoverCopy(copy);
    Reached(TCompactionStep::LeftoverRemoved);
    FoldWalIntoFile(file);
    Reached(TCompactionStep::WalFolded);
    CompactUnderGate(file, copy);
    Reached(TCompactionStep::CopyReady);
    ReplaceDatabaseFile(copy, file);
    Reached(TCompactionStep::WalRemoved);
}
} // namespace

void SetCompactionObserver(TCompactionObserver observer) {
    Observer() = std::move(observer);
}

bool CompactDatabase(const std::string& source, const std::string& destination) {
    try {
        if (TDatabaseGate::HeldShared())
            throw EDatabaseError("compaction asked for while a store operation runs");
        TExclusiveGateHold gate;
        CompactUnderGate(source, destination);
        return true;
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
        return false;
    }
}

bool RebuildDatabase() {
    // A server keeps its own tables compact (autovacuum); there is no file to rebuild.
    if (CurrentCatalog().IsServer())
        return true;
    if (TDatabaseGate::HeldShared()) {
        KESTRA_TRACE("rebuild asked for while a store operation runs");
        return false;
    }
    const bool reopen = CloseSearchConnectionForSwap();
    bool done = false;
    try {
        TExclusiveGateHold gate;
        RebuildUnderGate();
        done = true;
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
    }
    if (reopen) {
        try {
            OpenSearchConnection();
        } catch (const std::exception& error) {
            KESTRA_TRACE(error.what());
        }
    }
    return done;
}
