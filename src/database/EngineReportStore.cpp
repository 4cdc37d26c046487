/*
 * Stores, loads and clears one search's EngineReport rows, each call inside StoreCall with its own
 * connection. SaveEngineReport writes through the dialect's InsertReplacing keyed on SearchId and
 * Engine, so a second save for the same engine replaces the first. LoadEngineReports selects
 * columns in the order ReadReport reads them.
 */
#include "database/EngineReportStore.h"

#include "database/Statement.h"
#include "database/StoreCall.h"

namespace {
// Indexes follow the select in LoadEngineReports: 4 is LastError and 5 is RecordsHeld, although
// the table stores RecordsHeld before LastError.
TEngineRunReport ReadReport(const TRowReader& row) {
    TEngineRunReport report;
    report.Engine = row.TextOr(0, "");
    report.PagesFetched = row.Int(1);
    report.RecordsFound = row.Int(2);
    report.RecordsKept = row.Int(3);
    report.LastError = row.TextOr(4, "");
    report.RecordsHeld = row.Int(5);
    return report;
}
} // namespace

void SaveEngineReport(int searchId, const TEngineRunReport& report) {
    StoreCall([&](TConnection& connection) {
        TStatement(connection, connection.Dialect().InsertReplacing(
                                   "EngineReport (SearchId, Engine, PagesFetched, RecordsFound, "
                                   "RecordsKept, RecordsHeld, LastError) values (:SearchId, "
                                   ":Engine, :Pages, :Found, :Kept, :Held, :Error)",
                                   "SearchId, Engine"))
            .Run({{":SearchId", searchId},
                  {":Engine", TextValue(report.Engine)},
                  {":Pages", report.PagesFetched},
                  {":Found", report.RecordsFound},
                  {":Kept", report.RecordsKept},
                  {":Held", report.RecordsHeld},
                  {":Error", TextValue(report.LastError)}});
    });
}

std::vector<TEngineRunReport> LoadEngineReports(int searchId) {
    return StoreCall([&](TConnection& connection) {
               return TStatement(connection,
                                 "select Engine, PagesFetched, RecordsFound, RecordsKept, "
                                 "LastError, RecordsHeld from EngineReport where SearchId = "
                                 ":SearchId order by " +
                                     std::string(connection.Dialect().WriteOrder()))
                   .Run({{":SearchId", searchId}})
                   .Rows({"Engine", "PagesFetched", "RecordsFound", "RecordsKept", "LastError",
                          "RecordsHeld"},
                         ReadReport);
           })
        .ValueOr({});
}

void ClearStoredEngineReports(int searchId) {
    StoreCall([&](TConnection& connection) {
        TStatement(connection, "delete from EngineReport where SearchId = :SearchId")
            .Run({{":SearchId", searchId}});
    });
}
