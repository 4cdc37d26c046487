/*
 * Reads filter rows from the catalog into shared TFilter records. ReadFilters runs a select on the
 * filter table with a caller's where or order clause and maps each row through ReadFilter. The
 * public getters wrap this in StoreCall or StoreReadFirst, so a store failure becomes an empty
 * list or a failed result.
 */
#include "database/FilterStore.h"

#include "core/Globals.h"
#include "database/Statement.h"
#include "database/StoreCall.h"

namespace {
// ReadFilter reads by these positions, which follow the order of the names given to Rows. The two
// lists must stay in step when a column is added.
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
    // Postfixs are stored as one text and split back into a list here.
    filter->Postfixs = TFilter::SplitPostfixs(row.Text(colPostfixs));
    return filter;
}

TFilterList ReadFilters(TConnection& connection, const std::string& where,
                        const TBindings& values) {
    // where is pasted into the query text as it is, and only values go through bindings. Callers
    // therefore pass fixed clauses with named parameters.
    return TStatement(connection, "select * from filter " + where)
        .Run(values)
        .Rows({"FilterName", "FilterId", "MinBPP", "MaxBPP", "MinWidth", "MaxWidth", "MinHeight",
               "MaxHeight", "MinFileSize", "MaxFileSize", "IsGetJpg", "IsGetPng", "IsGetGif",
               "Postfixs"},
              ReadFilter);
}
} // namespace

TFilterList GetFilterList() {
    return StoreCall([](TConnection& connection) {
               return ReadFilters(connection, "order by FilterName", {});
           })
        .ValueOr({});
}

TStoreResult<TFilterPtr> GetFilterById(int filterId) {
    return StoreReadFirst(ReadFilters, "where FilterId = :FilterId", {{":FilterId", filterId}});
}

TStoreResult<TFilterPtr> GetFilterByName(const std::string& name) {
    return StoreReadFirst(ReadFilters, "where FilterName = :FilterName",
                          {{":FilterName", TextValue(name)}});
}
