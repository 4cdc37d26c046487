#pragma once
// What each engine did in the last run of each search: pages fetched, records found,
// records kept and the last error in plain words. Crawl threads write it as they go and
// store their engine's report when they end (table EngineReport), so it outlives the
// session; the window reads it for the search tip and for the status bar when a run ends.
#include "core/EngineRunReport.h"

#include <string>
#include <vector>

// The last error of an engine whose page gave no record at all: its markers or paths no
// longer match the site (the crawl and "Test Engines" say it alike).
inline constexpr const char* NoRecordsError =
    "the page held no records: the engine's definition may be out of date";

// Forgets the search's reports, stored ones too: a new run starts. Window thread.
void StartEngineReports(int searchId);
// Stores the engine's report of the search as it stands (a crawl thread that ends).
void StoreEngineReport(int searchId, const std::string& engine);
// Adds to the counts of one engine of the search (made on first use). Any thread.
void AddToEngineReport(int searchId, const std::string& engine, int pages, int found, int kept,
                       int held = 0);
// Sets the engine's last error; an empty text clears it. Any thread.
void SetEngineError(int searchId, const std::string& engine, const std::string& error);
// The reports of the search, in the order the engines first reported; read from the
// database when this session has not run the search. Any thread.
std::vector<TEngineRunReport> EngineReportsOf(int searchId);
// One line an engine: "Openverse: 2 pages, 40 found, 38 kept", ", 12 already held" when
// results were passed over, and "; last error: ..."
// when there is one. Empty when the search has not run in this session.
std::string EngineReportText(int searchId);
// Kept records over every engine of the search's last run.
int KeptInLastRun(int searchId);
