#pragma once
// Picture records read out of a JSON result page by the paths of an engine's definition.
#include "core/PictureInfo.h"
#include "web/EngineDefinition.h"

#include <string>
#include <vector>

struct TJsonPage {
    std::vector<TPictureInfoPtr> Records; // in the order of the page (or of OrderPath)
    bool More = true;  // false when the definition's MorePath is missing from the page
    std::string Error; // set when the page is not JSON
};

// Every result of the page as a record; a page without the list has none.
TJsonPage ReadJsonRecords(const TEngineDefinition& engine, const std::string& text);
