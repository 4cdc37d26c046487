#pragma once
// "Delete Search" without a late row or file: a search is deleted only once its crawl
// threads and its download jobs (queued, running or pausing) have ended, so nothing of
// the search is stored or saved after its rows and its folder are gone. Window thread.
#include <chrono>

// Stops the search and marks it for deletion; deletes it at once when nothing of it runs
// any more, else DeleteEndedSearches does later.
void RequestSearchDeletion(int searchId);
bool IsSearchDeletionPending(int searchId);
// Deletes the marked searches whose threads and jobs have ended: their pictures' rows,
// their folder and their row of table Search, each step on its own. True while a marked
// search waits.
bool DeleteEndedSearches();
// At exit: waits up to timeout for the marked searches to end and deletes them; a search
// still busy after it stays in the catalog.
void FinishSearchDeletions(std::chrono::milliseconds timeout);
