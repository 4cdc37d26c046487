#include "database/ProvenanceStore.h"

#include "core/DebugTrace.h"
#include "database/Connection.h"

void StoreProvenance(TConnection& connection, int pictureId, const TPictureProvenance& provenance) {
    QSqlQuery query = connection.Prepare(
        "insert or replace into PictureProvenance (PictureId, License, Creator, LandingUrl) "
        "values (:PictureId, :License, :Creator, :LandingUrl)");
    query.bindValue(":PictureId", pictureId);
    query.bindValue(":License", QString::fromStdString(provenance.License));
    query.bindValue(":Creator", QString::fromStdString(provenance.Creator));
    query.bindValue(":LandingUrl", QString::fromStdString(provenance.LandingUrl));
    connection.Run(query);
}

bool StoreProvenance(int pictureId, const TPictureProvenance& provenance) {
    try {
        TConnection connection;
        StoreProvenance(connection, pictureId, provenance);
        return true;
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
        return false;
    }
}

TPictureProvenance GetProvenance(int pictureId) {
    TPictureProvenance provenance;
    try {
        TConnection connection;
        QSqlQuery query = connection.Prepare(
            "select License, Creator, LandingUrl from PictureProvenance where PictureId = :Id");
        query.bindValue(":Id", pictureId);
        connection.Run(query);
        if (query.next()) {
            provenance.License = query.value(0).toString().toStdString();
            provenance.Creator = query.value(1).toString().toStdString();
            provenance.LandingUrl = query.value(2).toString().toStdString();
        }
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
    }
    return provenance;
}

namespace {
// The key of a row of SearchEngine.
void BindSearchEngine(QSqlQuery& query, int searchId, const std::string& engine) {
    query.bindValue(":SearchId", searchId);
    query.bindValue(":Engine", QString::fromStdString(engine));
}
} // namespace

bool OfferEngines(int searchId, const std::vector<std::string>& engines) {
    try {
        TConnection connection;
        for (const std::string& engine : engines) {
            QSqlQuery query =
                connection.Prepare("insert or ignore into SearchEngine (SearchId, Engine, PageNum) "
                                   "values (:SearchId, :Engine, 0)");
            BindSearchEngine(query, searchId, engine);
            connection.Run(query);
        }
        return true;
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
        return false;
    }
}

std::optional<int> GetEnginePageNum(int searchId, const std::string& engine) {
    try {
        TConnection connection;
        QSqlQuery query = connection.Prepare(
            "select PageNum from SearchEngine where SearchId = :SearchId and Engine = :Engine");
        BindSearchEngine(query, searchId, engine);
        connection.Run(query);
        if (query.next())
            return query.value(0).toInt();
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
    }
    return std::nullopt;
}

bool SetEnginePageNum(int searchId, const std::string& engine, int pageNum) {
    try {
        TConnection connection;
        QSqlQuery query = connection.Prepare(
            "update SearchEngine set PageNum = :PageNum where SearchId = :SearchId and "
            "Engine = :Engine");
        query.bindValue(":PageNum", pageNum);
        BindSearchEngine(query, searchId, engine);
        connection.Run(query);
        return true;
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
        return false;
    }
}
