#include "database/Statement.h"

#include "core/Errors.h"

TStatement::TStatement(TConnection& connection, const std::string& sql, int skip)
    : Connection_(connection), Kept_(connection.TakeKept(sql, skip)),
      Query_(Kept_ ? *Kept_ : Own_.emplace(connection.Prepare(sql, skip))) {}

TStatement::~TStatement() {
    if (Kept_)
        Connection_.Release(*Kept_);
}

namespace {
// A server's text cannot hold a NUL character: one in a page's text (a name decoded from an
// address) failed the statement, and with it the page's transaction, each time the page
// came. The character goes on either kind of catalog, so that both keep the same text and a
// lookup finds what was stored.
QVariant WithoutNul(const QVariant& value) {
    if (value.typeId() != QMetaType::QString)
        return value;
    QString text = value.toString();
    if (!text.contains(QChar(0)))
        return value;
    return QVariant(text.remove(QChar(0)));
}
} // namespace

void TStatement::Bind(const TBindings& values) {
    for (const auto& [name, value] : values)
        Query_.bindValue(QString::fromLatin1(name), WithoutNul(value));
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
