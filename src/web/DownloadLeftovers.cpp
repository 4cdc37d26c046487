#include "web/DownloadLeftovers.h"

#include "core/DebugTrace.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "core/PicFileName.h"
#include "database/PictureStore.h"
#include "database/SearchStore.h"
#include "web/PictureFileWriter.h"

#include <ctime>
#include <dirent.h>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
bool IsEmptyRegularFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

// Names are reserved as the first free one of name, (1)name, (2)name, ...: every name
// before a reserved one was taken when it was reserved, so the walk ends at the first name
// that does not exist.
int RemoveEmptyNumberedNames(const std::string& folder, int searchId, const std::string& name) {
    constexpr int MaxNames = 100000; // as many as a reservation tries
    int removed = 0;
    for (int n = 0; n < MaxNames; ++n) {
        std::string candidate = NumberedFileName(name, n);
        std::string path = folder + candidate;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            break;
        if (IsEmptyRegularFile(path) && !IsSaveAsTaken(searchId, candidate) &&
            ::unlink(path.c_str()) == 0)
            ++removed;
    }
    return removed;
}

bool IsPartFileName(const std::string& name) {
    const std::string prefix = PartFilePrefix;
    const std::string suffix = PartFileSuffix;
    return name.size() > prefix.size() + suffix.size() &&
           name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool IsSearchFolderName(const std::string& name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

// The entries of folder that pass keep, without "." and "..".
template <class Keep> std::vector<std::string> ListFolder(const std::string& folder, Keep keep) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != ".." && keep(name))
            names.push_back(std::move(name));
    }
    ::closedir(dir);
    return names;
}

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

int RemovePartFilesIn(const std::string& folder, const timespec& notAfter) {
    int removed = 0;
    for (const std::string& name : ListFolder(folder, IsPartFileName)) {
        std::string path = folder + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            Before(info.st_mtim, notAfter) && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    return removed;
}
} // namespace

int RemoveCutNameReservations() {
    int removed = 0;
    // Failed downloads of a crawl keep their marks too, so many pictures of few searches
    // may come here: each search is read once.
    std::map<int, TSearchInfoPtr> searches;
    for (const TPictureInfoPtr& picture : GetDownloadingPictures()) {
        // A picture saved before keeps its name: its download reserved none.
        if (!picture->SaveAs.Empty())
            continue;
        auto [found, isNew] = searches.try_emplace(picture->SearchId);
        if (isNew)
            found->second = GetSearchById(picture->SearchId).ValueOr(nullptr);
        const TSearchInfoPtr& search = found->second;
        if (!search || search->PicNamePattern != PicNameFromUrl)
            continue;
        try {
            std::string folder = GetStorageDir() + std::to_string(search->SearchId) + "/";
            removed += RemoveEmptyNumberedNames(folder, search->SearchId, picture->OwnFileName());
        } catch (const std::exception& error) {
            KESTRA_TRACE(error.what()); // a name that does not decode reserved nothing
        }
    }
    return removed;
}

int RemoveStalePartFiles(const std::string& root, const timespec& notAfter) {
    int removed = 0;
    for (const std::string& search : ListFolder(root, IsSearchFolderName)) {
        std::string folder = root + search + "/";
        removed += RemovePartFilesIn(folder, notAfter);
        removed += RemovePartFilesIn(folder + "thumbnails/", notAfter);
    }
    return removed;
}

void StartStalePartFileSweep() {
    std::string root = GetStorageDir();
    // A transfer writes its temporary file until the moment it is cut, so a program killed
    // and started again within one second leaves files of that very second: compare to
    // the nanosecond. The kernel stamps file times from its coarse clock (or a finer one),
    // so no file this run makes is stamped before this moment.
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    std::thread([root, now] {
        int removed = RemoveStalePartFiles(root, now);
        if (removed > 0)
            KESTRA_TRACE("removed " + std::to_string(removed) +
                         " temporary files left by cut downloads");
    }).detach();
}
