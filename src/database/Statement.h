#pragma once
// One statement of a store: prepared on a connection, its values bound by name, run, its
// rows read. Errors throw EDatabaseError; StoreCall (StoreCall.h) turns them into a failed
// result, traced once.
#include "database/Connection.h"
#include "database/InsertResult.h"
#include "database/RowReader.h"

#include <QSqlQuery>
#include <QVariant>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Values bound by name: {{":SearchId", searchId}, {":Name", TextValue(name)}}.
using TBindings = std::vector<std::pair<const char*, QVariant>>;

class TStatement {
public:
    // skip: see RewriteTop.
    TStatement(TConnection& connection, const std::string& sql, int skip = 0);
    ~TStatement();
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    // Binds values and runs the statement (again, with a prepared one).
    TStatement& Run(const TBindings& values = {});
    // The same inside a BEGIN IMMEDIATE transaction of its own.
    TStatement& RunAlone(const TBindings& values = {});
    // Runs an insert (in a transaction of its own when alone): IdTaken when a row with the
    // same key exists; other failures throw. An insert under a drawn key is written with
    // TCatalogDialect::KeyedInsert.
    TInsertResult RunInsert(const TBindings& values, bool alone);

    bool Next() { return Query_.next(); }
    QVariant Value(int column) const { return Query_.value(column); }
    // The first column of the next row; nullopt when there is none.
    std::optional<QVariant> NextValue();
    // Every remaining row through read(const TRowReader&), columns by name.
    template <class Read> auto Rows(std::initializer_list<const char*> columns, Read read) {
        TRowReader row(Query_, columns);
        std::vector<decltype(read(row))> rows;
        while (Query_.next())
            rows.push_back(read(row));
        return rows;
    }
    // Rows changed by the statement run last.
    int ChangedRows() const {
        return ChangedAlone_ >= 0 ? ChangedAlone_ : Query_.numRowsAffected();
    }
    // Ends the reading, so that no read stays open across a later write.
    void Finish() { Query_.finish(); }
    const QSqlQuery& Query() const { return Query_; }

private:
    void Bind(const TBindings& values);

    TConnection& Connection_;
    QSqlQuery* Kept_;              // the connection's kept statement, given back at the end
    std::optional<QSqlQuery> Own_; // else one prepared for this statement alone
    QSqlQuery& Query_;
    int ChangedAlone_ = -1; // the rows RunAlone changed; -1 after Run
};
