#pragma once
// The filter store (table Filter): reading filter records.
#include "core/Filter.h"

#include <string>

// One record per row of "select * from filter " + clause (for example
// "order by FilterName"). On an error, the records read before it.
TFilterList GetFilterList(const std::string& clause);
// The filter, or nullptr (also for a deleted filter that a search still names).
TFilterPtr GetFilterById(int filterId);
