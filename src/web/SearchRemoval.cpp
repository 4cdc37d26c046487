/*
 * Deletes searches only once nothing of them runs. RequestSearchDeletion stops the search and adds
 * its id to Marked; DeleteEndedSearches, called again later and in a loop by
 * FinishSearchDeletions, deletes each marked search once it has no live crawl thread, no waiting
 * start and no active download job, and drops it from Marked.
 */
#include "web/SearchRemoval.h"

#include "core/DebugTrace.h"
#include "core/Globals.h"
#include "database/SearchStore.h"
#include "web/DownloadPool.h"
#include "web/SearchControl.h"

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

namespace {
std::vector<int> Marked; // window thread only

// The cancel runs on every check, so it also catches jobs handed over after StopSearch's own
// cancel.
bool StillBusy(int searchId) {
    if (IsSearchRunning(searchId))
        return true;
    // Jobs handed over by the crawl just before it ended had not been cancelled yet.
    DownloadPool.CancelSearchJobs(searchId);
    return DownloadPool.ActiveJobsOf(searchId) > 0;
}

void DeleteNow(int searchId) {
    const std::string id = std::to_string(searchId);
    // Each step on its own: the pictures go whatever fails after.
    DeleteSearchPictures(searchId);
    std::error_code error;
    std::filesystem::remove_all(GetStorageDir() + id + "/", error);
    if (error)
        KESTRA_TRACE("cannot remove the folder of search " + id + ": " + error.message());
    DeleteSearch(searchId);
}
} // namespace

void RequestSearchDeletion(int searchId) {
    StopSearch(searchId);
    // A repeated request does not mark the search twice.
    if (!IsSearchDeletionPending(searchId))
        Marked.push_back(searchId);
    DeleteEndedSearches();
}

bool IsSearchDeletionPending(int searchId) {
    return std::find(Marked.begin(), Marked.end(), searchId) != Marked.end();
}

bool DeleteEndedSearches() {
    std::erase_if(Marked, [](int searchId) {
        // A busy search stays marked for the next call.
        if (StillBusy(searchId))
            return false;
        DeleteNow(searchId);
        return true;
    });
    return !Marked.empty();
}

void FinishSearchDeletions(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Polls every 50 ms, so a 1-second timeout gives about 20 tries; it returns at once when
    // nothing is marked.
    while (DeleteEndedSearches() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}
