#include "database/ProvenanceStore.h"

#include "core/DebugTrace.h"
#include "database/Connection.h"

void StoreProvenance(TConnection& connection, int pictureId, const TPictureProvenance& provenance) {
    QSqlQuery query = connection.Prepare(
        "insert or replace into PictureProvenance (PictureId, Title, Creator, CreatorUrl, License, "
        "LicenseVersion, LicenseUrl, LandingUrl, Engine, FoundDate) values (:PictureId, :Title, "
        ":Creator, :CreatorUrl, :License, :LicenseVersion, "
        ":LicenseUrl, :LandingUrl, :Engine, :FoundDate)");
    query.bindValue(":PictureId", pictureId);
    query.bindValue(":Title", QString::fromStdString(provenance.Title));
    query.bindValue(":Creator", QString::fromStdString(provenance.Creator));
    query.bindValue(":CreatorUrl", QString::fromStdString(provenance.CreatorUrl));
    query.bindValue(":License", QString::fromStdString(provenance.License));
    query.bindValue(":LicenseVersion", QString::fromStdString(provenance.LicenseVersion));
    query.bindValue(":LicenseUrl", QString::fromStdString(provenance.LicenseUrl));
    query.bindValue(":LandingUrl", QString::fromStdString(provenance.LandingUrl));
    query.bindValue(":Engine", QString::fromStdString(provenance.Engine));
    query.bindValue(":FoundDate", provenance.FoundDate);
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

TPictureProvenance ReadProvenance(const QSqlQuery& query, int first) {
    auto text = [&](int column) { return query.value(first + column).toString().toStdString(); };
    TPictureProvenance provenance;
    provenance.Title = text(0);
    provenance.Creator = text(1);
    provenance.CreatorUrl = text(2);
    provenance.License = text(3);
    provenance.LicenseVersion = text(4);
    provenance.LicenseUrl = text(5);
    provenance.LandingUrl = text(6);
    provenance.Engine = text(7);
    provenance.FoundDate = query.value(first + 8).toDouble();
    return provenance;
}

std::string ProvenanceSelectList(const std::string& table) {
    static const char* const names[] = {"Title",      "Creator",        "CreatorUrl",
                                        "License",    "LicenseVersion", "LicenseUrl",
                                        "LandingUrl", "Engine",         "FoundDate"};
    std::string list;
    for (const char* name : names)
        list += (list.empty() ? "" : ", ") + table + "." + name;
    return list;
}

TPictureProvenance GetProvenance(int pictureId) {
    try {
        TConnection connection;
        QSqlQuery query = connection.Prepare("select " + ProvenanceSelectList("PictureProvenance") +
                                             " from PictureProvenance where PictureId = :Id");
        query.bindValue(":Id", pictureId);
        connection.Run(query);
        if (query.next())
            return ReadProvenance(query, 0);
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
    }
    return {};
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
