#include "database/FilterStore.h"

#include "core/DebugTrace.h"
#include "core/Globals.h"
#include "database/Connection.h"
#include "database/RowReader.h"

namespace {
enum FilterColumn {
    colFilterName,
    colFilterId,
    colMinBPP,
    colMaxBPP,
    colMinWidth,
    colMaxWidth,
    colMinHeight,
    colMaxHeight,
    colMinFileSize,
    colMaxFileSize,
    colIsGetJpg,
    colIsGetPng,
    colIsGetGif,
    colPostfixs,
};

TFilterPtr ReadFilter(const TRowReader& row) {
    auto filter = std::make_shared<TFilter>();
    filter->FilterName = row.Text(colFilterName);
    filter->FilterId = row.Int(colFilterId);
    filter->MinBPP = row.Int(colMinBPP);
    filter->MaxBPP = row.Int(colMaxBPP);
    filter->MinWidth = row.Int(colMinWidth);
    filter->MaxWidth = row.Int(colMaxWidth);
    filter->MinHeight = row.Int(colMinHeight);
    filter->MaxHeight = row.Int(colMaxHeight);
    filter->MinFileSize = row.Int(colMinFileSize);
    filter->MaxFileSize = row.Int(colMaxFileSize);
    filter->IsGetJpg = row.Bool(colIsGetJpg);
    filter->IsGetPng = row.Bool(colIsGetPng);
    filter->IsGetGif = row.Bool(colIsGetGif);
    filter->Postfixs = TFilter::SplitPostfixs(row.Text(colPostfixs));
    return filter;
}
} // namespace

TFilterList GetFilterList(const std::string& clause) {
    TFilterList list;
    try {
        TConnection connection;
        QSqlQuery query = connection.Prepare("select * from filter " + clause);
        connection.Run(query);
        TRowReader row(query, {"FilterName", "FilterId", "MinBPP", "MaxBPP", "MinWidth", "MaxWidth",
                               "MinHeight", "MaxHeight", "MinFileSize", "MaxFileSize", "IsGetJpg",
                               "IsGetPng", "IsGetGif", "Postfixs"});
        while (query.next())
            list.push_back(ReadFilter(row));
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
    return list;
}

TFilterPtr GetFilterById(int filterId) {
    TFilterList list = GetFilterList(" where FilterId =" + std::to_string(filterId));
    return list.empty() ? nullptr : list.front();
}
