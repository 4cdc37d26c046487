#pragma once
// What each engine did in the last run of each search: pages fetched, records found,
// records kept and the last error in plain words. Crawl threads write it as they go; the
// window reads it for the search tip and for the status bar when a run ends. Kept in
// memory only: a report is about this session's runs.
#include <string>
#include <vector>

struct TEngineRunReport {
    std::string Engine; // the engine's caption
    int PagesFetched = 0;
    int RecordsFound = 0; // valid records read from the pages
    int RecordsKept = 0;  // records that passed the filter and were stored
    std::string LastError;
};

// Forgets the search's reports: a new run starts. Window thread.
void StartEngineReports(int searchId);
// Adds to the counts of one engine of the search (made on first use). Any thread.
void AddToEngineReport(int searchId, const std::string& engine, int pages, int found, int kept);
// Sets the engine's last error; an empty text clears it. Any thread.
void SetEngineError(int searchId, const std::string& engine, const std::string& error);
// The reports of the search, in the order the engines first reported. Any thread.
std::vector<TEngineRunReport> EngineReportsOf(int searchId);
// One line an engine: "Openverse: 2 pages, 40 found, 38 kept" and "; last error: ..."
// when there is one. Empty when the search has not run in this session.
std::string EngineReportText(int searchId);
// Kept records over every engine of the search's last run.
int KeptInLastRun(int searchId);
