#pragma once
// The filter store (table Filter): reading filter records.
#include "core/Filter.h"
#include "database/StoreResult.h"

#include <string>

// Every filter in FilterName order; empty when the store fails (traced).
TFilterList GetFilterList();
// The filter, or a null pointer (also for a deleted filter that a search still names).
TStoreResult<TFilterPtr> GetFilterById(int filterId);
// The filter named name, or a null pointer.
TStoreResult<TFilterPtr> GetFilterByName(const std::string& name);
