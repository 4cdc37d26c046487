/*
 * Keeps one Kestra per catalog and machine with a QLockFile, and decides where that lock file
 * lies. TryLock makes the folder and tries once without waiting, sorting failures into a lock held
 * by another process and one that cannot be made; HolderText reads back the process id and host
 * QLockFile recorded, to explain a refusal; the destructor gives the lock back. InstanceLockPlace
 * picks the folder and name: the data folder's fixed name for a catalog file, a runtime-folder
 * name built from machine, server, port and database for a server.
 */
#include "core/InstanceLock.h"

#include "core/Globals.h"
#include "core/MachineName.h"

#include <QDir>
#include <QString>
#include <QSysInfo>
#include <cctype>
#include <cstdlib>

TInstanceLock::TInstanceLock(const std::string& folder, const std::string& fileName)
    : Folder_(folder), Lock_(QString::fromStdString(JoinPath(folder, fileName))) {
    // 0: a held lock is stale only when its process is gone, never because of its age.
    Lock_.setStaleLockTime(0);
}

TInstanceLock::~TInstanceLock() {
    Unlock();
}

TInstanceLock::TResult TInstanceLock::TryLock() {
    // The first start of an installed program finds no data folder yet.
    QDir().mkpath(QString::fromStdString(Folder_));
    // isLocked comes first so a second TryLock by the holder reports Taken instead of failing on
    // its own lock.
    if (Lock_.isLocked() || Lock_.tryLock(0))
        return TResult::Taken;
    // Only LockFailedError means another live process holds the file; a permission or unknown
    // error is Unavailable.
    return Lock_.error() == QLockFile::LockFailedError ? TResult::HeldElsewhere
                                                       : TResult::Unavailable;
}

void TInstanceLock::Unlock() {
    if (Lock_.isLocked())
        Lock_.unlock();
}

std::string TInstanceLock::FilePath() const {
    return Lock_.fileName().toStdString();
}

std::string TInstanceLock::HolderText() const {
    qint64 pid = 0;
    QString host, application;
    const std::string file = FilePath();
    if (!Lock_.getLockInfo(&pid, &host, &application))
        return "Its lock file " + file + " cannot be read.";
    // A lock file that records no host counts as written on this machine.
    const bool here = host.isEmpty() || host == QSysInfo::machineHostName();
    const std::string machine = here ? "this machine" : "the machine " + host.toStdString();
    std::string text = "The lock file " + file + " is held by process " + std::to_string(pid) +
                       " on " + machine + ".";
    if (!here)
        text += " If that Kestra is no longer running (the machine was switched off or lost "
                "its connection), delete " +
                file + " and start Kestra again.";
    return text;
}

namespace {
std::string FileNamePart(const std::string& text) {
    // Each byte that is no ASCII letter, digit, dot or minus becomes "_": "my host/1" gives
    // "my_host_1".
    std::string part = text;
    for (char& c : part)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            c = '_';
    return part;
}
} // namespace

TLockPlace InstanceLockPlace(const TCatalogLocation& catalog, const std::string& dataDir) {
    if (!catalog.IsServer())
        return {dataDir, InstanceLockFileName};
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute path is used; an unset, empty or relative value falls back to dataDir.
    const bool usable = runtime && runtime[0] == '/';
    return {usable ? JoinPath(runtime, "kestra") : dataDir,
            "Kestra-" + FileNamePart(MachineName()) + "-" + FileNamePart(catalog.Host) + "-" +
                std::to_string(catalog.Port) + "-" + FileNamePart(catalog.Database) + ".lock"};
}
