#include "database/WalFold.h"

#include "core/DebugTrace.h"
#include "core/Errors.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "database/DatabaseGate.h"

#include <filesystem>

void CheckpointWal(const std::string& file) {
    TConnection connection(file, false);
    if (!connection.IsOpen())
        throw EDatabaseError("cannot open " + file + " to fold its WAL in");
    SetCheckpointOnClose(connection.Database(), true);
    QSqlQuery query = connection.Prepare("PRAGMA wal_checkpoint(TRUNCATE)");
    connection.Run(query);
    // The first column says whether another connection blocked the checkpoint.
    if (query.next() && query.value(0).toInt() != 0)
        throw EDatabaseError("the WAL of " + file + " could not be folded in");
}

bool FoldWal(const std::string& file) {
    try {
        CheckpointWal(file);
        for (const char* suffix : {"-wal", "-shm"})
            if (PathTaken(file + suffix))
                throw EDatabaseError(file + suffix + " is left after the database was closed");
        return true;
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
        return false;
    }
}

bool FoldWalForExit() {
    // A server's catalog has no log beside a file to fold in.
    if (CurrentCatalog().IsServer())
        return true;
    if (TDatabaseGate::HeldShared()) {
        KESTRA_TRACE("the database was closed while a store operation runs");
        return false;
    }
    DatabaseGate().Lock(); // never given back: the process ends with it
    return FoldWal(ResolvedDatabaseFilePath());
}
