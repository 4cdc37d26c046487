#include "database/CatalogChangeStore.h"

#include "database/SearchLeaseStore.h"
#include "database/Statement.h"
#include "database/StoreCall.h"

namespace {
std::string FirstText(TStatement& statement, const TBindings& values) {
    return statement.Run(values).NextValue().value_or(QVariant()).toString().toStdString();
}
} // namespace

TStoreResult<TChangeMark> ReadChangeMark(int searchId) {
    return StoreCall([&](TConnection& connection) -> TChangeMark {
        if (!connection.Dialect().IsServer())
            return {};
        const std::string leases = " from SearchLease where LeaseUntil > " +
                                   std::string(connection.Dialect().NowSeconds()) +
                                   " and not (Machine = :Machine and ProcessId = :ProcessId)";
        TStatement statement(
            connection, "select (select coalesce(sum(Mark), 0) from CatalogChange where Writer <> "
                        "current_setting('application_name')) || ':' || (select count(*) || ':' || "
                        "coalesce(sum(SearchId * 7919 + ProcessId), 0)" +
                            leases + ")");
        const TLeaseHolder me = ThisProgram();
        TChangeMark mark;
        mark.Catalog = FirstText(
            statement, {{":Machine", TextValue(me.Machine)}, {":ProcessId", me.ProcessId}});
        statement.Finish();
        if (searchId <= 0)
            return mark;
        // Read from the index the search's page counts come from.
        TStatement pictures(connection,
                            "select count(*) || ':' || coalesce(max(ThumbDownloadDate), 0) || "
                            "':' || coalesce(max(SrcPicDownloadDate), 0) from Picture where "
                            "SearchId = :SearchId");
        mark.Search = FirstText(pictures, {{":SearchId", searchId}});
        return mark;
    });
}
