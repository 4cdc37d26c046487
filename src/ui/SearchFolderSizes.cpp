#include "ui/SearchFolderSizes.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QMetaObject>

namespace {
// Bytes of every file under the folder; 0 when the folder does not exist.
long long FolderSize(const QString& folder) {
    if (!QFileInfo(folder).isDir())
        return 0;
    long long total = 0;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        total += files.fileInfo().size();
    }
    return total;
}
} // namespace

TSearchFolderSizes::TSearchFolderSizes(QObject* parent) : QObject(parent) {
    Pool_.setMaxThreadCount(1);
}

TSearchFolderSizes::~TSearchFolderSizes() {
    Pool_.clear();
    Pool_.waitForDone();
}

std::optional<long long> TSearchFolderSizes::Size(int searchId, const QString& folder) {
    if (NoWalks_ == 0 && Walking_.insert(searchId).second) {
        // The destructor waits for the walk, so the object outlives it; a result still
        // queued when the object goes is dropped with it.
        Pool_.start([this, searchId, folder] {
            const long long bytes = FolderSize(folder);
            QMetaObject::invokeMethod(
                this, [this, searchId, bytes] { Store(searchId, bytes); }, Qt::QueuedConnection);
        });
    }
    const auto known = Sizes_.find(searchId);
    return known == Sizes_.end() ? std::nullopt : std::optional<long long>(known->second);
}

void TSearchFolderSizes::Store(int searchId, long long bytes) {
    Walking_.erase(searchId);
    Sizes_[searchId] = bytes;
    emit Measured(searchId);
}

bool TSearchFolderSizes::WaitForDone(int msecs) {
    return Pool_.waitForDone(msecs);
}
