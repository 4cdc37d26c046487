#pragma once
// One Kestra per catalog and machine. Two programs on one Kestra.mdb would destroy each other's
// writes: the start-up compaction of the second one puts a new file in place of the one
// the first one is writing. The lock is a file beside the database (Kestra.lock, in the
// data folder), held for the life of the process and taken at start before anything reads
// or writes the database or the options file.
//
// Qt's QLockFile holds the file with an advisory lock of the system and writes the
// holder's process id into it. The system's lock goes with a killed holder, and a lock file
// whose process is gone counts as stale and is taken over; a lock never grows stale by
// age, however long its holder runs.
//
// A catalog on a server is shared by the Kestras of several machines (their searches kept
// apart by leases, SearchLeases.h), but two Kestras of one machine on it would run each
// other's searches and share a storage folder: its lock lies in the user's runtime folder
// (else the data folder), named after the server's address and database, so that a second
// Kestra of this machine on that catalog is refused while the Kestras of other machines,
// with lock folders of their own, are not, even when they share the home.
#include "core/CatalogLocation.h"

#include <QLockFile>
#include <string>

inline constexpr const char* InstanceLockFileName = "Kestra.lock";

class TInstanceLock {
public:
    enum class TResult {
        Taken,         // this process holds the folder
        HeldElsewhere, // another running Kestra holds it
        Unavailable,   // the lock file cannot be made (a folder that cannot be written)
    };

    // folder: the database's folder, with or without a trailing "/"; fileName: the lock
    // file's name in it.
    explicit TInstanceLock(const std::string& folder,
                           const std::string& fileName = InstanceLockFileName);
    // Gives the lock back (the lock file goes).
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // Tries once, without waiting; makes the folder when it is missing.
    TResult TryLock();
    void Unlock();
    std::string FilePath() const;
    // Who holds the lock, as its file says, in plain words: the lock file, the process and
    // the machine, and how to go on when that Kestra is gone (a lock written on another
    // machine sharing the home is never taken over, since its process cannot be seen from
    // here).
    std::string HolderText() const;

private:
    std::string Folder_;
    QLockFile Lock_;
};

// Where the lock of a Kestra using the catalog lies.
struct TLockPlace {
    std::string Folder;
    std::string FileName;
};
// A catalog file: the data folder's Kestra.lock. A server's: $XDG_RUNTIME_DIR/kestra (an
// absolute one; else dataDir) and "Kestra-<machine>-<host>-<port>-<database>.lock" (the
// machine's name, so that machines sharing a home without a runtime folder each have their
// own), every character that is no letter, digit, dot or minus written as "_".
TLockPlace InstanceLockPlace(const TCatalogLocation& catalog, const std::string& dataDir);
