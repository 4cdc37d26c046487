#include "database/ProvenanceStore.h"

#include "database/Statement.h"
#include "database/StoreCall.h"

void StoreProvenance(TConnection& connection, int pictureId, const TPictureProvenance& provenance) {
    TStatement(connection, "insert or replace into PictureProvenance (PictureId, License, Creator, "
                           "LandingUrl) values (:PictureId, :License, :Creator, :LandingUrl)")
        .Run({{":PictureId", pictureId},
              {":License", QString::fromStdString(provenance.License)},
              {":Creator", QString::fromStdString(provenance.Creator)},
              {":LandingUrl", QString::fromStdString(provenance.LandingUrl)}});
}

bool StoreProvenance(int pictureId, const TPictureProvenance& provenance) {
    return StoreCall(
               [&](TConnection& connection) { StoreProvenance(connection, pictureId, provenance); })
        .Ok();
}

TPictureProvenance GetProvenance(int pictureId) {
    return StoreCall([&](TConnection& connection) {
               TStatement statement(connection, "select License, Creator, LandingUrl from "
                                                "PictureProvenance where PictureId = :Id");
               TPictureProvenance provenance;
               if (statement.Run({{":Id", pictureId}}).Next()) {
                   provenance.License = statement.Value(0).toString().toStdString();
                   provenance.Creator = statement.Value(1).toString().toStdString();
                   provenance.LandingUrl = statement.Value(2).toString().toStdString();
               }
               return provenance;
           })
        .ValueOr({});
}

namespace {
// The key of a row of SearchEngine.
TBindings SearchEngineKey(int searchId, const std::string& engine) {
    return {{":SearchId", searchId}, {":Engine", QString::fromStdString(engine)}};
}
} // namespace

bool OfferEngines(int searchId, const std::vector<std::string>& engines) {
    return StoreCall([&](TConnection& connection) {
               TStatement offer(connection, "insert or ignore into SearchEngine (SearchId, "
                                            "Engine, PageNum) values (:SearchId, :Engine, 0)");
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
        if (!pageNum)
            return std::nullopt;
        return pageNum->toInt();
    });
}

bool SetEnginePageNum(int searchId, const std::string& engine, int pageNum) {
    TBindings values = SearchEngineKey(searchId, engine);
    values.emplace_back(":PageNum", pageNum);
    return StoreCall([&](TConnection& connection) {
               TStatement(connection, "update SearchEngine set PageNum = :PageNum where "
                                      "SearchId = :SearchId and Engine = :Engine")
                   .Run(values);
           })
        .Ok();
}
