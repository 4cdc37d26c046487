#pragma once
// Picture records read out of a JSON result page by the paths of an engine's definition.
#include "core/PictureInfo.h"
#include "engines/EngineDefinition.h"

#include <string>
#include <vector>

struct TJsonPage {
    std::vector<TPictureInfoPtr> Records; // in the order of the page (or of OrderPath)
    // With a detail address: the address of each result's detail instead of records (a
    // result whose address cannot be made is left out).
    std::vector<std::string> DetailUrls;
    bool More = true;  // false when the definition's MorePath is missing from the page, or
                       // when a whole list has no results after the slice
    std::string Error; // set when the page is not JSON
};

// Every result of the page as a record, or its detail address; a page without the list
// has none. A record without a picture address, or whose required field is empty, is left
// out. For a WholeList engine
// only the results of page pageNum (counted from 0) are read.
TJsonPage ReadJsonRecords(const TEngineDefinition& engine, const std::string& text,
                          int pageNum = 0);
// The record of one result's detail answer: its fields read from the answer's root.
// nullptr when the answer is not JSON or a required field is empty.
TPictureInfoPtr ReadJsonDetail(const TEngineDefinition& engine, const std::string& text);
