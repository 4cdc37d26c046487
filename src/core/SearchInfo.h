#pragma once
// The search record and the search store (table Search).
//
// A record read from the store belongs to the caller. The search list keeps its records
// for as long as its items live and shares them, read-only, with the crawl threads of the
// search; hence the shared pointers.
#include "core/DateTime.h"
#include "database/InsertResult.h"

#include <memory>
#include <string>
#include <vector>

class TSearchInfo {
public:
    int SearchId = 0;
    std::string SearchKeyword;
    TDateTime SearchDate = 0;
    std::string SearchName;
    int DownloadType = 0; // DownloadThumbAndSrc, DownloadThumb or DownloadSrc
    int MatureType = 0;   // MatureStrict, MatureModerate or MatureNone
    int FilterId = 0;     // 0: no filter
    bool KeepTime = false;
    bool KeepStructure = false;
    std::string PicNamePattern; // PicNameUnique ("0") or PicNameFromUrl ("1")
    // Pictures with at least one downloaded file, counted when the record was read; the
    // search list keeps it current in memory.
    int PicNum = 0;
    int GooglePageNum = 0;
    int PicSearchPageNum = 0;
    int YahooPageNum = 0;
    int DittoPageNum = 0;
    int ClipartPageNum = 0;
    int CorbisPageNum = 0;

    // The page counter named by its column ("GooglePageNum", ...), matched with case;
    // 0 for any other name.
    int GetPageNum(const std::string& columnName) const;
};

using TSearchInfoPtr = std::shared_ptr<TSearchInfo>;
using TSearchList = std::vector<TSearchInfoPtr>;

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
// Stores one engine's page counter; columnName is one of the six page-counter columns.
bool SetSearchPageNum(int pageNum, int searchId, const std::string& columnName);
// Pictures of the search with at least one downloaded file; 0 on error.
int GetDownloadedPicCount(int searchId);
