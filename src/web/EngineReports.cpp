/*
 * Keeps each search's engine reports in a process-wide map guarded by ReportMutex, making an
 * engine's entry the first time it is touched so that the list follows the order in which engines
 * first report. StartEngineReports clears memory and storage together. StoreEngineReport copies
 * one report under the lock and saves it afterwards. EngineReportsOf loads the stored reports once
 * for a search this session has not run and then keeps them, and the text and total functions read
 * through it.
 */
#include "web/EngineReports.h"

#include "database/EngineReportStore.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {
std::mutex ReportMutex;
// Keyed by search id; each list holds at most one report per engine name, found by a linear scan.
std::map<int, std::vector<TEngineRunReport>> Reports;

// The engine's report of the search, made when missing; ReportMutex held.
TEngineRunReport& ReportOf(int searchId, const std::string& engine) {
    std::vector<TEngineRunReport>& list = Reports[searchId];
    auto found = std::find_if(list.begin(), list.end(), [&](const TEngineRunReport& report) {
        return report.Engine == engine;
    });
    if (found != list.end())
        return *found;
    TEngineRunReport report;
    report.Engine = engine;
    list.push_back(std::move(report));
    // The reference stays valid only until this list grows again, so callers use it while they
    // still hold the lock.
    return list.back();
}
} // namespace

void StartEngineReports(int searchId) {
    {
        std::lock_guard lock(ReportMutex);
        // The empty list stays in the map, so EngineReportsOf then returns no reports instead of
        // loading the stored ones.
        Reports[searchId].clear();
    }
    ClearStoredEngineReports(searchId);
}

void StoreEngineReport(int searchId, const std::string& engine) {
    TEngineRunReport report;
    {
        std::lock_guard lock(ReportMutex);
        // Copied so that the database write below runs without holding the lock.
        report = ReportOf(searchId, engine);
    }
    SaveEngineReport(searchId, report);
}

void AddToEngineReport(int searchId, const std::string& engine, int pages, int found, int kept,
                       int held) {
    std::lock_guard lock(ReportMutex);
    TEngineRunReport& report = ReportOf(searchId, engine);
    report.PagesFetched += pages;
    report.RecordsFound += found;
    report.RecordsKept += kept;
    report.RecordsHeld += held;
}

void SetEngineError(int searchId, const std::string& engine, const std::string& error) {
    std::lock_guard lock(ReportMutex);
    ReportOf(searchId, engine).LastError = error;
}

std::vector<TEngineRunReport> EngineReportsOf(int searchId) {
    {
        std::lock_guard lock(ReportMutex);
        auto found = Reports.find(searchId);
        if (found != Reports.end())
            return found->second;
    }
    // Not run in this session: what its last run stored, read once.
    std::vector<TEngineRunReport> stored = LoadEngineReports(searchId);
    std::lock_guard lock(ReportMutex);
    // try_emplace keeps a list that another thread put in while the lock was released, so live
    // reports win over the loaded ones.
    return Reports.try_emplace(searchId, std::move(stored)).first->second;
}

std::string EngineReportText(int searchId) {
    std::string text;
    for (const TEngineRunReport& report : EngineReportsOf(searchId)) {
        if (!text.empty())
            text += "\n";
        text += report.Engine + ": " + std::to_string(report.PagesFetched) + " pages, " +
                std::to_string(report.RecordsFound) + " found, " +
                std::to_string(report.RecordsKept) + " kept";
        if (report.RecordsHeld > 0)
            text += ", " + std::to_string(report.RecordsHeld) + " already held";
        if (!report.LastError.empty())
            text += "; last error: " + report.LastError;
    }
    return text;
}

int KeptInLastRun(int searchId) {
    int kept = 0;
    for (const TEngineRunReport& report : EngineReportsOf(searchId))
        kept += report.RecordsKept;
    return kept;
}
