/*
 * Reads and writes rows of table Search as TSearchInfo. ReadSearches selects the rows and counts
 * each search's downloaded pictures (PicNum) on the same connection. ReadSearchList then fills
 * RunningOn from the live leases of other programs. The insert and update both take their values
 * from SettingValues, and page counters are set one column at a time through SearchPageColumn.
 */
#include "database/SearchStore.h"

#include "core/Errors.h"
#include "database/PictureStore.h"
#include "database/SearchLeaseStore.h"
#include "database/Statement.h"
#include "database/StoreCall.h"

namespace {
// These positions index the names list in ReadSearches. TRowReader resolves the names in that
// order, so both lists must change together.
enum SearchColumn {
    colSearchId,
    colSearchKeyword,
    colSearchDate,
    colSearchName,
    colDownloadType,
    colMatureType,
    colFilterId,
    colKeepTime,
    colKeepStructure,
    colPicNamePattern,
    colGooglePageNum,
    colYahooPageNum,
    colPicSearchPageNum,
    colDittoPageNum,
    colClipartPageNum,
    colCorbisPageNum,
};

// Every column is read as never-Null, so a Null in any of them throws EDatabaseError and fails the
// whole read. PicNum and RunningOn are filled by the callers.
TSearchInfoPtr ReadSearch(const TRowReader& row) {
    auto search = std::make_shared<TSearchInfo>();
    search->SearchId = row.Int(colSearchId);
    search->SearchKeyword = row.Text(colSearchKeyword);
    search->SearchDate = row.Real(colSearchDate);
    search->SearchName = row.Text(colSearchName);
    search->DownloadType = row.Int(colDownloadType);
    search->MatureType = row.Int(colMatureType);
    search->FilterId = row.Int(colFilterId);
    search->KeepTime = row.Bool(colKeepTime);
    search->KeepStructure = row.Bool(colKeepStructure);
    search->PicNamePattern = row.Text(colPicNamePattern);
    search->GooglePageNum = row.Int(colGooglePageNum);
    search->YahooPageNum = row.Int(colYahooPageNum);
    search->PicSearchPageNum = row.Int(colPicSearchPageNum);
    search->DittoPageNum = row.Int(colDittoPageNum);
    search->ClipartPageNum = row.Int(colClipartPageNum);
    search->CorbisPageNum = row.Int(colCorbisPageNum);
    return search;
}

// The settings shared by the insert and the update; SearchDate is always now.
TBindings SettingValues(const TSearchInfo& search) {
    // The record's own SearchDate is not used. Both insert and update stamp the current time, and
    // neither writes the page counters.
    return {{":SearchId", search.SearchId},
            {":SearchName", TextValue(search.SearchName)},
            {":SearchKeyword", TextValue(search.SearchKeyword)},
            {":SearchDate", Now()},
            {":DownloadType", search.DownloadType},
            {":MatureType", search.MatureType},
            {":FilterId", search.FilterId},
            {":KeepTime", BoolValue(search.KeepTime)},
            {":KeepStructure", BoolValue(search.KeepStructure)},
            {":PicNamePattern", TextValue(search.PicNamePattern)}};
}

// The searches a statement on table Search selects, each with PicNum counted.
TSearchList ReadSearches(TConnection& connection, const std::string& where,
                         const TBindings& values) {
    // The where text is appended unchanged. The callers pass fixed clauses and put their values in
    // bindings.
    TStatement statement(connection, "select * from Search " + where);
    TSearchList list = statement.Run(values).Rows(
        {"SearchId", "SearchKeyword", "SearchDate", "SearchName", "DownloadType", "MatureType",
         "FilterId", "KeepTime", "KeepStructure", "PicNamePattern", "GooglePageNum", "YahooPageNum",
         "PicSearchPageNum", "DittoPageNum", "ClipartPageNum", "CorbisPageNum"},
        ReadSearch);
    // Finishing the select frees the connection for the counts that run on it next.
    statement.Finish();
    // On this connection: a count of its own would take a second one, since this one is in
    // use, and open it anew for each search (on a server tens of milliseconds each, on the
    // window thread when the list is read).
    for (const TSearchInfoPtr& search : list)
        search->PicNum = CountPictures(connection, search->SearchId, TPictureCount::Downloaded);
    return list;
}

// Each search another program runs gets that program's machine (its lease's holder).
void MarkRunningElsewhere(TSearchList& list, const std::vector<TSearchLease>& leases) {
    const TLeaseHolder me = ThisProgram();
    for (const TSearchLease& lease : leases) {
        // This program's own leases are skipped, so its running searches keep RunningOn unset.
        if (lease.Holder == me)
            continue;
        // A lease for a search that is not in the list changes nothing.
        for (const TSearchInfoPtr& search : list)
            if (search->SearchId == lease.SearchId)
                search->RunningOn = lease.Holder.Machine;
    }
}
} // namespace

TStoreResult<TSearchList> ReadSearchList() {
    TStoreResult<TSearchList> list = StoreCall(
        [](TConnection& connection) { return ReadSearches(connection, "order by SearchId", {}); });
    if (!list.Ok())
        return list;
    TStoreResult<std::vector<TSearchLease>> leases = LiveSearchLeases();
    // The searches were read, but a failed lease read still turns the whole result into that
    // failure.
    if (!leases.Ok())
        return TStoreResult<TSearchList>::Failure(leases.Error());
    MarkRunningElsewhere(*list, *leases);
    return list;
}

TSearchList GetSearchList() {
    return ReadSearchList().ValueOr({});
}

TStoreResult<TSearchInfoPtr> GetSearchById(int searchId) {
    // Unlike ReadSearchList, this fills no RunningOn.
    return StoreReadFirst(ReadSearches, "where SearchId = :SearchId", {{":SearchId", searchId}});
}

TStoreResult<TSearchInfoPtr> GetSearchByName(const std::string& name) {
    return StoreReadFirst(ReadSearches, "where SearchName = :SearchName",
                          {{":SearchName", TextValue(name)}});
}

TStoreResult<int> GetDownloadedPicCount(int searchId) {
    return CountPictures(searchId, TPictureCount::Downloaded);
}

TInsertResult InsertSearch(const TSearchInfo& search) {
    return StoreCall([&](TConnection& connection) {
               // A store failure maps to TInsertResult::Failed.
               return TStatement(connection,
                                 connection.Dialect().KeyedInsert(
                                     "insert into search(SearchId, SearchName, SearchKeyword, "
                                     "SearchDate,DownloadType, MatureType, FilterId, KeepTime, "
                                     "KeepStructure, PicNamePattern) values (:SearchId, "
                                     ":SearchName, :SearchKeyword, :SearchDate,:DownloadType, "
                                     ":MatureType, :FilterId, :KeepTime, :KeepStructure, "
                                     ":PicNamePattern)",
                                     "SearchId"))
                   .RunInsert(SettingValues(search), true);
           })
        .ValueOr(TInsertResult::Failed);
}

bool UpdateSearch(const TSearchInfo& search) {
    return StoreCall([&](TConnection& connection) {
               // The changed-row count is not checked, so an unknown SearchId still gives true.
               TStatement(connection,
                          "update Search set SearchName=:SearchName, SearchKeyword=:SearchKeyword,"
                          "SearchDate=:SearchDate, DownloadType=:DownloadType, "
                          "MatureType=:MatureType, FilterId=:FilterId, KeepTime=:KeepTime,"
                          "KeepStructure=:KeepStructure, PicNamePattern=:PicNamePattern where "
                          "SearchId=:SearchId")
                   .RunAlone(SettingValues(search));
           })
        .Ok();
}

bool DeleteSearchPictures(int searchId) {
    return StoreCall([&](TConnection& connection) {
               // Only the pictures go; the Search row and its settings stay.
               TStatement(connection, "delete from Picture where SearchId = :SearchId")
                   .Run({{":SearchId", searchId}});
           })
        .Ok();
}

bool DeleteSearch(int searchId) {
    return StoreCall([&](TConnection& connection) {
               // Pictures are deleted before their Search row, inside the same StoreCall.
               TStatement(connection, "delete from Picture where SearchId = :SearchId")
                   .Run({{":SearchId", searchId}});
               TStatement(connection, "delete from Search where SearchId = :SearchId")
                   .RunAlone({{":SearchId", searchId}});
           })
        .Ok();
}

bool SetSearchPageNum(int pageNum, int searchId, TSearchPageCounter counter) {
    // The column comes from the store's own names, never from a caller.
    const std::string column = SearchPageColumn(counter);
    return StoreCall([&](TConnection& connection) {
               TStatement(connection, "update Search set " + column +
                                          " = :PageNum where "
                                          "SearchId = :SearchId")
                   .Run({{":PageNum", pageNum}, {":SearchId", searchId}});
           })
        .Ok();
}
