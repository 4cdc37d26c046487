#pragma once
// Table EngineReport: what each engine did in each search's last run (see CatalogSchema.h).
// Every function opens its own connection; failures are traced, never thrown.
#include "core/EngineRunReport.h"

#include <vector>

// Stores (or replaces) the engine's report of the search.
void SaveEngineReport(int searchId, const TEngineRunReport& report);
// The search's stored reports, in the order they were stored.
std::vector<TEngineRunReport> LoadEngineReports(int searchId);
// Removes the search's stored reports.
void ClearStoredEngineReports(int searchId);
