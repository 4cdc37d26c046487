#pragma once
// The search store (table Search): reading, storing and deleting search records.
#include "core/SearchInfo.h"
#include "database/InsertResult.h"
#include "database/StoreResult.h"

#include <string>

// Every search in SearchId order, each with PicNum counted and RunningOn set; empty when the
// store fails (traced).
TSearchList GetSearchList();
// The same, or the store's failure: a list read again over one shown is not taken as empty
// when the catalog did not answer.
TStoreResult<TSearchList> ReadSearchList();
// The search, or a null pointer when there is none.
TStoreResult<TSearchInfoPtr> GetSearchById(int searchId);
// The search named name (names compare without regard to case), or a null pointer.
TStoreResult<TSearchInfoPtr> GetSearchByName(const std::string& name);
// Stores a new search with SearchDate = now; the page counters start at 0. IdTaken when a
// search with the same SearchId exists.
TInsertResult InsertSearch(const TSearchInfo& search);
// Stores the settings of the search (not its page counters) with SearchDate = now.
bool UpdateSearch(const TSearchInfo& search);
// Deletes the search's pictures, then the search.
bool DeleteSearch(int searchId);
// Deletes the search's pictures only.
bool DeleteSearchPictures(int searchId);
// Stores one engine's page counter.
bool SetSearchPageNum(int pageNum, int searchId, TSearchPageCounter counter);
// Pictures of the search with at least one downloaded file.
TStoreResult<int> GetDownloadedPicCount(int searchId);
