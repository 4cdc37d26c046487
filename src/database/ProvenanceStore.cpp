/*
 * Maps TPictureProvenance to and from PictureProvenance rows, and keeps each search's per-engine
 * page counters in SearchEngine. The connection overload of StoreProvenance does the writing, and
 * the plain overload wraps it in StoreCall so that a thrown failure becomes false.
 * ProvenanceSelectList and ReadProvenance must agree on the nine columns and their order, Title
 * through FoundDate. ReadProvenance reads them from position first to first + 8, so a caller can
 * put them after columns of its own. GetProvenance joins the two with first = 0, and the three
 * engine functions share their key bindings through SearchEngineKey.
 */
#include "database/ProvenanceStore.h"

#include "database/Statement.h"
#include "database/StoreCall.h"

// The insert replaces on key PictureId, so a second call for the same picture overwrites every
// provenance column rather than adding a row.
void StoreProvenance(TConnection& connection, int pictureId, const TPictureProvenance& provenance) {
    TStatement(connection,
               connection.Dialect().InsertReplacing(
                   "PictureProvenance (PictureId, Title, Creator, CreatorUrl, License, "
                   "LicenseVersion, LicenseUrl, LandingUrl, Engine, FoundDate) values "
                   "(:PictureId, :Title, :Creator, :CreatorUrl, :License, :LicenseVersion, "
                   ":LicenseUrl, :LandingUrl, :Engine, :FoundDate)",
                   "PictureId"))
        .Run({{":PictureId", pictureId},
              {":Title", QString::fromStdString(provenance.Title)},
              {":Creator", QString::fromStdString(provenance.Creator)},
              {":CreatorUrl", QString::fromStdString(provenance.CreatorUrl)},
              {":License", QString::fromStdString(provenance.License)},
              {":LicenseVersion", QString::fromStdString(provenance.LicenseVersion)},
              {":LicenseUrl", QString::fromStdString(provenance.LicenseUrl)},
              {":LandingUrl", QString::fromStdString(provenance.LandingUrl)},
              {":Engine", QString::fromStdString(provenance.Engine)},
              {":FoundDate", provenance.FoundDate}});
}

bool StoreProvenance(int pictureId, const TPictureProvenance& provenance) {
    return StoreCall(
               [&](TConnection& connection) { StoreProvenance(connection, pictureId, provenance); })
        .Ok();
}

TPictureProvenance ReadProvenance(const QSqlQuery& query, int first) {
    // Positions count from first, so with first = 5 the Title is read from result column 5. A Null
    // text comes back as an empty string, because QVariant gives an empty QString for Null.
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
    // FoundDate is read as a number; a Null gives 0.
    provenance.FoundDate = query.value(first + 8).toDouble();
    return provenance;
}

std::string ProvenanceSelectList(const std::string& table) {
    static const char* const names[] = {"Title",      "Creator",        "CreatorUrl",
                                        "License",    "LicenseVersion", "LicenseUrl",
                                        "LandingUrl", "Engine",         "FoundDate"};
    std::string list;
    // With table "P" this builds "P.Title, P.Creator, ..., P.FoundDate". The separator is added
    // only once the list is not empty, so there is no leading comma.
    for (const char* name : names)
        list += (list.empty() ? "" : ", ") + table + "." + name;
    return list;
}

TPictureProvenance GetProvenance(int pictureId) {
    return StoreCall([&](TConnection& connection) {
               TStatement statement(connection,
                                    "select " + ProvenanceSelectList("PictureProvenance") +
                                        " from PictureProvenance where PictureId = :Id");
               // Only the first row is read. With no row the result is a default provenance, which
               // the caller cannot tell apart from a store failure, since ValueOr({}) gives the
               // same.
               if (statement.Run({{":Id", pictureId}}).Next())
                   return ReadProvenance(statement.Query(), 0);
               return TPictureProvenance();
           })
        .ValueOr({});
}

namespace {
// The key of a row of SearchEngine.
TBindings SearchEngineKey(int searchId, const std::string& engine) {
    // The same two bindings serve the insert, the select and the update, so the parameter names
    // must stay ":SearchId" and ":Engine" in all three statements.
    return {{":SearchId", searchId}, {":Engine", QString::fromStdString(engine)}};
}
} // namespace

bool OfferEngines(int searchId, const std::vector<std::string>& engines) {
    return StoreCall([&](TConnection& connection) {
               // The statement is built once and run for each engine. The ignoring insert leaves a
               // row that already exists untouched, so its PageNum survives. An empty engines list
               // runs nothing and still succeeds.
               TStatement offer(connection,
                                connection.Dialect().InsertIgnoring(
                                    "SearchEngine (SearchId, Engine, PageNum) values (:SearchId, "
                                    ":Engine, 0)"));
               for (const std::string& engine : engines)
                   offer.Run(SearchEngineKey(searchId, engine));
           })
        .Ok();
}

TStoreResult<std::optional<int>> GetEnginePageNum(int searchId, const std::string& engine) {
    return StoreCall([&](TConnection& connection) -> std::optional<int> {
        std::optional<QVariant> pageNum =
            TStatement(connection, "select PageNum from SearchEngine where SearchId = "
                                   ":SearchId and Engine = :Engine")
                .Run(SearchEngineKey(searchId, engine))
                .NextValue();
        // No row means the engine takes no part in the search. This is distinct from a row whose
        // counter is 0.
        if (!pageNum)
            return std::nullopt;
        return pageNum->toInt();
    });
}

bool SetEnginePageNum(int searchId, const std::string& engine, int pageNum) {
    TBindings values = SearchEngineKey(searchId, engine);
    // The bindings are built before StoreCall, and the lambda captures them by reference.
    values.emplace_back(":PageNum", pageNum);
    return StoreCall([&](TConnection& connection) {
               // The count of changed rows is not checked, so a search and engine pair with no row
               // still gives true.
               TStatement(connection, "update SearchEngine set PageNum = :PageNum where "
                                      "SearchId = :SearchId and Engine = :Engine")
                   .Run(values);
           })
        .Ok();
}
