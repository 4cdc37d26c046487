#pragma once
// The search record: one row of table Search in memory (the store is
// database/SearchStore.h).
//
// A record read from the store belongs to the caller. The search list keeps its records
// for as long as its items live and shares them, read-only, with the crawl threads of the
// search; hence the shared pointers.
#include "core/DateTime.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The page counters of table Search, one per built-in engine.
enum class TSearchPageCounter { Google, Yahoo, PicSearch, Ditto, Clipart, Corbis };

// The counter stored in the column named name ("GooglePageNum", ...), matched with case;
// nullopt for any other name.
std::optional<TSearchPageCounter> SearchPageCounterNamed(const std::string& name);
// The column of table Search that stores counter.
const char* SearchPageColumn(TSearchPageCounter counter);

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
    // The machine where another program runs the search (it holds the search's lease in a
    // shared catalog), read with the list; empty when no other program runs it.
    std::string RunningOn;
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
