#include "database/CatalogChangeStore.h"

#include "database/SearchLeaseStore.h"
#include "database/Statement.h"
#include "database/StoreCall.h"

namespace {
// The others' writes and live leases, as one text.
std::string CatalogMarkSql(const char* now) {
    return "(select coalesce(sum(Mark), 0) from CatalogChange where Writer <> "
           "current_setting('application_name')) || ':' || (select count(*) || ':' || "
           "coalesce(sum(SearchId * 7919 + ProcessId), 0) from SearchLease where LeaseUntil > " +
           std::string(now) + " and not (Machine = :Machine and ProcessId = :ProcessId))";
}

// The search's pictures, read from the index the search's page counts come from.
const char* const SearchMarkSql =
    "(select count(*) || ':' || coalesce(max(ThumbDownloadDate), 0) || ':' || "
    "coalesce(max(SrcPicDownloadDate), 0) from Picture where SearchId = :SearchId)";

std::string Text(const QVariant& value) {
    return value.toString().toStdString();
}
} // namespace

TStoreResult<TChangeMark> ReadChangeMark(int searchId) {
    return StoreCall([&](TConnection& connection) -> TChangeMark {
        if (!connection.Dialect().IsServer())
            return {};
        // One statement, so one snapshot: another program's pictures and its count of
        // writes are seen together, and the watch can tell them from this program's own.
        TStatement statement(connection, "select " +
                                             CatalogMarkSql(connection.Dialect().NowSeconds()) +
                                             ", " + SearchMarkSql);
        const TLeaseHolder me = ThisProgram();
        statement.Run({{":Machine", TextValue(me.Machine)},
                       {":ProcessId", me.ProcessId},
                       {":SearchId", searchId}});
        TChangeMark mark;
        if (statement.Next()) {
            mark.Catalog = Text(statement.Value(0));
            mark.Search = searchId > 0 ? Text(statement.Value(1)) : std::string();
        }
        statement.Finish();
        return mark;
    });
}
