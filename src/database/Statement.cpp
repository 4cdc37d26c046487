#include "database/Statement.h"

#include "core/Errors.h"

TStatement::TStatement(TConnection& connection, const std::string& sql, int skip)
    : Connection_(connection), Kept_(connection.TakeKept(sql, skip)),
      Query_(Kept_ ? *Kept_ : Own_.emplace(connection.Prepare(sql, skip))) {}

TStatement::~TStatement() {
    if (Kept_)
        Connection_.Release(*Kept_);
}

void TStatement::Bind(const TBindings& values) {
    for (const auto& [name, value] : values)
        Query_.bindValue(QString::fromLatin1(name), value);
}

TStatement& TStatement::Run(const TBindings& values) {
    Bind(values);
    ChangedAlone_ = -1;
    Connection_.Run(Query_);
    return *this;
}

TStatement& TStatement::RunAlone(const TBindings& values) {
    Bind(values);
    // Counted before the commit: the query forgets it then.
    ChangedAlone_ = Connection_.RunInTransaction(Query_);
    return *this;
}

TInsertResult TStatement::RunInsert(const TBindings& values, bool alone) {
    int changed = 0;
    try {
        Bind(values);
        if (alone) {
            changed = Connection_.RunInTransaction(Query_);
        } else {
            Connection_.Run(Query_);
            changed = Query_.numRowsAffected();
        }
    } catch (const EDatabaseError&) {
        if (IsKeyTakenError(Query_))
            return TInsertResult::IdTaken;
        throw;
    }
    // A keyed insert on a server leaves a taken key's row out (TCatalogDialect::KeyedInsert).
    if (Connection_.Dialect().TakenKeyChangesNoRow() && changed == 0)
        return TInsertResult::IdTaken;
    return TInsertResult::Inserted;
}

std::optional<QVariant> TStatement::NextValue() {
    if (!Query_.next())
        return std::nullopt;
    return Query_.value(0);
}
