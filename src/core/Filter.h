#pragma once
// The filter record: one row of table Filter in memory, with its pure rules (the store is
// database/FilterStore.h).
//
// A filter is read once per search start and shared, read-only, by that start's crawl
// threads and download workers; later edits in the filter panel do not reach it.
#include <memory>
#include <string>
#include <vector>

class TFilter {
public:
    int FilterId = 0;
    std::string FilterName;
    int MinBPP = 0, MaxBPP = 0; // colour depth in bits per pixel; 0: no limit
    int MinWidth = 0, MaxWidth = 0;
    int MinHeight = 0, MaxHeight = 0;
    int MinFileSize = 0, MaxFileSize = 0; // KB
    bool IsGetJpg = false, IsGetPng = false, IsGetGif = false;
    // Allowed domain suffixes in upper case ("DE", "COM"); empty: no restriction.
    std::vector<std::string> Postfixs;

    bool IsAllTypes() const { return IsGetJpg && IsGetPng && IsGetGif; }
    bool IsMono() const { return MaxBPP == 1; }
    bool IsColor() const { return MinBPP > 1; }
    bool IsBPPAccepted(int bpp) const { return bpp >= MinBPP && (MaxBPP == 0 || bpp <= MaxBPP); }
    bool IsGifOnly() const { return IsGetGif && !IsGetJpg && !IsGetPng; }
    bool IsPngOnly() const { return IsGetPng && !IsGetJpg && !IsGetGif; }

    // The Postfixs column split at ";" and line breaks, empty pieces dropped, nothing
    // trimmed: "AF;COM;" gives AF and COM.
    static std::vector<std::string> SplitPostfixs(const std::string& text);
};

using TFilterPtr = std::shared_ptr<TFilter>;
using TFilterList = std::vector<TFilterPtr>;
