/*
 * Maps a search record's page counters to and from the names of their columns in table Search.
 * GetPageNum reads a field by column name through its own chain of comparisons.
 * SearchPageCounterNamed and SearchPageColumn share the PageCounterColumns table, so a new counter
 * needs an entry in both places.
 */
#include "core/SearchInfo.h"

#include <utility>

int TSearchInfo::GetPageNum(const std::string& columnName) const {
    if (columnName == "GooglePageNum")
        return GooglePageNum;
    if (columnName == "YahooPageNum")
        return YahooPageNum;
    if (columnName == "PicSearchPageNum")
        return PicSearchPageNum;
    if (columnName == "DittoPageNum")
        return DittoPageNum;
    if (columnName == "ClipartPageNum")
        return ClipartPageNum;
    if (columnName == "CorbisPageNum")
        return CorbisPageNum;
    return 0;
}

namespace {
// Lookups go by value in both directions, so the order of entries carries no meaning.
const std::pair<const char*, TSearchPageCounter> PageCounterColumns[] = {
    {"GooglePageNum", TSearchPageCounter::Google},
    {"YahooPageNum", TSearchPageCounter::Yahoo},
    {"PicSearchPageNum", TSearchPageCounter::PicSearch},
    {"DittoPageNum", TSearchPageCounter::Ditto},
    {"ClipartPageNum", TSearchPageCounter::Clipart},
    {"CorbisPageNum", TSearchPageCounter::Corbis},
};
} // namespace

// The match is exact and case-sensitive; "googlepagenum" gives nullopt.
std::optional<TSearchPageCounter> SearchPageCounterNamed(const std::string& name) {
    for (const auto& [column, counter] : PageCounterColumns)
        if (name == column)
            return counter;
    return std::nullopt;
}

const char* SearchPageColumn(TSearchPageCounter counter) {
    for (const auto& [column, each] : PageCounterColumns)
        if (each == counter)
            return column;
    return PageCounterColumns[0].first; // every counter is in the table
}
