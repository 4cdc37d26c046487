#pragma once
// The search store (table Search): reading, storing and deleting search records.
#include "core/SearchInfo.h"
#include "database/InsertResult.h"

#include <string>

// One record per row of "select * from Search " + clause, each with PicNum counted. On an
// error, the records read before it (empty when the statement failed).
TSearchList GetSearchList(const std::string& clause);
// The search, or nullptr.
TSearchInfoPtr GetSearchById(int searchId);
// Stores a new search with SearchDate = now; the page counters start at 0. IdTaken when a
// search with the same SearchId exists.
TInsertResult InsertSearch(const TSearchInfo& search);
// Stores the settings of the search (not its page counters) with SearchDate = now.
bool UpdateSearch(const TSearchInfo& search);
// Deletes the search's pictures, then the search.
bool DeleteSearch(int searchId);
// Stores one engine's page counter; false (nothing stored) when columnName is not one of
// SearchPageColumns.
bool SetSearchPageNum(int pageNum, int searchId, const std::string& columnName);
// Pictures of the search with at least one downloaded file; 0 on error.
int GetDownloadedPicCount(int searchId);
