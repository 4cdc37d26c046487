#include "database/SearchStore.h"

#include "core/DebugTrace.h"
#include "core/Errors.h"
#include "database/Connection.h"
#include "database/RowReader.h"

namespace {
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

// Binds the settings shared by the insert and the update; SearchDate is always now.
void BindSettings(QSqlQuery& query, const TSearchInfo& search) {
    query.bindValue(":SearchId", search.SearchId);
    query.bindValue(":SearchName", TextValue(search.SearchName));
    query.bindValue(":SearchKeyword", TextValue(search.SearchKeyword));
    query.bindValue(":SearchDate", Now());
    query.bindValue(":DownloadType", search.DownloadType);
    query.bindValue(":MatureType", search.MatureType);
    query.bindValue(":FilterId", search.FilterId);
    query.bindValue(":KeepTime", BoolValue(search.KeepTime));
    query.bindValue(":KeepStructure", BoolValue(search.KeepStructure));
    query.bindValue(":PicNamePattern", TextValue(search.PicNamePattern));
}

} // namespace

TSearchList GetSearchList(const std::string& clause) {
    TSearchList list;
    try {
        TConnection connection;
        QSqlQuery query = connection.Prepare("select * from Search " + clause);
        connection.Run(query);
        TRowReader row(query,
                       {"SearchId", "SearchKeyword", "SearchDate", "SearchName", "DownloadType",
                        "MatureType", "FilterId", "KeepTime", "KeepStructure", "PicNamePattern",
                        "GooglePageNum", "YahooPageNum", "PicSearchPageNum", "DittoPageNum",
                        "ClipartPageNum", "CorbisPageNum"});
        while (query.next()) {
            TSearchInfoPtr search = ReadSearch(row);
            search->PicNum = GetDownloadedPicCount(search->SearchId);
            list.push_back(std::move(search));
        }
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
    return list;
}

TSearchInfoPtr GetSearchById(int searchId) {
    TSearchList list = GetSearchList(" where SearchId =" + std::to_string(searchId));
    return list.empty() ? nullptr : list.front();
}

int GetDownloadedPicCount(int searchId) {
    try {
        TConnection connection;
        QSqlQuery query = connection.Prepare(
            "select count(*) as PicNum from Picture where (ThumbDownloadDate > 0 or "
            "SrcPicDownloadDate > 0) and SearchId=:SearchId");
        query.bindValue(":SearchId", searchId);
        connection.Run(query);
        if (!query.next())
            throw EDatabaseError("no count row");
        return TRowReader(query, {"PicNum"}).Int(0);
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
        return 0;
    }
}

TInsertResult InsertSearch(const TSearchInfo& search) {
    try {
        TConnection connection;
        QSqlQuery query = connection.Prepare(
            "insert into search(SearchId, SearchName, SearchKeyword, SearchDate,DownloadType, "
            "MatureType, FilterId, KeepTime, KeepStructure, PicNamePattern) values (:SearchId, "
            ":SearchName, :SearchKeyword, :SearchDate,:DownloadType, :MatureType, :FilterId, "
            ":KeepTime, :KeepStructure, :PicNamePattern)");
        BindSettings(query, search);
        try {
            connection.RunInTransaction(query);
        } catch (const EDatabaseError&) {
            if (IsKeyTakenError(query))
                return TInsertResult::IdTaken;
            throw;
        }
        return TInsertResult::Inserted;
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
        return TInsertResult::Failed;
    }
}

bool UpdateSearch(const TSearchInfo& search) {
    try {
        TConnection connection;
        QSqlQuery query = connection.Prepare(
            "update Search set SearchName=:SearchName, SearchKeyword=:SearchKeyword,"
            "SearchDate=:SearchDate, DownloadType=:DownloadType, MatureType=:MatureType,"
            "FilterId=:FilterId, KeepTime=:KeepTime,KeepStructure=:KeepStructure,"
            "PicNamePattern=:PicNamePattern where SearchId=:SearchId");
        BindSettings(query, search);
        connection.RunInTransaction(query);
        return true;
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
        return false;
    }
}

bool DeleteSearch(int searchId) {
    try {
        TConnection connection;
        std::string id = std::to_string(searchId);
        connection.Exec("delete from Picture where SearchId = " + id);
        QSqlQuery query = connection.Prepare("delete from Search where SearchId = " + id);
        connection.RunInTransaction(query);
        return true;
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
        return false;
    }
}

bool SetSearchPageNum(int pageNum, int searchId, const std::string& columnName) {
    // The name goes into the statement: a name that is not a page counter never does.
    if (!IsSearchPageColumn(columnName)) {
        KESTRA_TRACE("not a page counter of table Search: " + columnName);
        return false;
    }
    try {
        TConnection connection;
        connection.Exec("update Search set " + columnName + " = " + std::to_string(pageNum) +
                        " where SearchId = " + std::to_string(searchId));
        return true;
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
        return false;
    }
}
