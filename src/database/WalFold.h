#pragma once
// Folding the write-ahead log into the database file, so that Kestra.mdb alone holds every
// row: a copy of the file (a backup, a folder moved by hand) then lacks nothing.
//
// Connections never checkpoint when they close (see OpenDatabaseConnection), so rows of
// a run stay in Kestra.mdb-wal until something folds them in: compaction at start and
// "Rebuild Database", and FoldWalForExit at a normal end of the program. A killed program
// leaves the -wal and -shm files; the next start folds them in.
#include <string>

// Checkpoints the WAL of file into it (TRUNCATE), which empties the WAL, on a connection
// that is allowed to checkpoint on close, then closes it; throws EDatabaseError when the
// file cannot be opened or another connection blocks the checkpoint.
void CheckpointWal(const std::string& file);

// Checkpoints the WAL of file into it (TRUNCATE) on a connection that is allowed to
// checkpoint on close, then closes it, which removes the -wal and -shm files. Run only
// while no other connection to the file is open: the caller holds the compaction gate
// exclusively and the window's long-lived connection is closed. True when the file was
// opened and neither a -wal nor a -shm file is left beside it; failures go to the debug
// trace.
bool FoldWal(const std::string& file);

// The program's last step on its database: waits for the store operations under way, then
// folds the WAL of Kestra.mdb in. It keeps the gate, so a worker thread that still tries
// to store something waits until the process ends and writes nothing into a new WAL.
// Close the long-lived connection first. The process must end right after it.
bool FoldWalForExit();
