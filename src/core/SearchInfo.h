#pragma once
// The search record: one row of table Search in memory (the store is
// database/SearchStore.h).
//
// A record read from the store belongs to the caller. The search list keeps its records
// for as long as its items live and shares them, read-only, with the crawl threads of the
// search; hence the shared pointers.
#include "core/DateTime.h"

#include <memory>
#include <string>
#include <vector>

// True when name is one of the page-counter columns of table Search ("GooglePageNum", ...),
// matched with case: the only column names a page counter is ever stored under.
bool IsSearchPageColumn(const std::string& name);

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
