#include "database/EngineReportStore.h"

#include "core/DebugTrace.h"
#include "database/Connection.h"

void SaveEngineReport(int searchId, const TEngineRunReport& report) {
    try {
        TConnection connection;
        QSqlQuery query = connection.Prepare(
            "insert or replace into EngineReport (SearchId, Engine, PagesFetched, RecordsFound, "
            "RecordsKept, RecordsHeld, LastError) values (:SearchId, :Engine, :Pages, :Found, "
            ":Kept, "
            ":Held, :Error)");
        query.bindValue(":SearchId", searchId);
        query.bindValue(":Engine", TextValue(report.Engine));
        query.bindValue(":Pages", report.PagesFetched);
        query.bindValue(":Found", report.RecordsFound);
        query.bindValue(":Kept", report.RecordsKept);
        query.bindValue(":Held", report.RecordsHeld);
        query.bindValue(":Error", TextValue(report.LastError));
        connection.Run(query);
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
    }
}

std::vector<TEngineRunReport> LoadEngineReports(int searchId) {
    std::vector<TEngineRunReport> reports;
    try {
        TConnection connection;
        QSqlQuery query = connection.Prepare(
            "select Engine, PagesFetched, RecordsFound, RecordsKept, LastError, RecordsHeld from "
            "EngineReport "
            "where SearchId = :SearchId order by rowid");
        query.bindValue(":SearchId", searchId);
        connection.Run(query);
        while (query.next()) {
            TEngineRunReport report;
            report.Engine = query.value(0).toString().toStdString();
            report.PagesFetched = query.value(1).toInt();
            report.RecordsFound = query.value(2).toInt();
            report.RecordsKept = query.value(3).toInt();
            report.LastError = query.value(4).toString().toStdString();
            report.RecordsHeld = query.value(5).toInt();
            reports.push_back(std::move(report));
        }
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
    }
    return reports;
}

void ClearStoredEngineReports(int searchId) {
    try {
        TConnection connection;
        QSqlQuery query = connection.Prepare("delete from EngineReport where SearchId = :SearchId");
        query.bindValue(":SearchId", searchId);
        connection.Run(query);
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
    }
}
