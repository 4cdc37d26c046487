#pragma once
// The current row of the filter data set (adsFilter) as the filter editors see it. The
// editors write their fields into the row; the row reaches the table when it is posted:
// when the current row changes, or when an editor posts it at once (the suffixes).
#include <QString>
#include <QVariant>

class QSqlTableModel;

class TFilterRow {
public:
    // The data set, or null while it is closed.
    QSqlTableModel* Model = nullptr;
    // The current row, or -1 when there is none.
    int Row = -1;

    bool Valid() const;
    // The field of the current row (pending changes included); an invalid value without a
    // current row.
    QVariant Value(const QString& field) const;
    int IntValue(const QString& field) const;
    // Writes the field into the current row without posting it; false without a row or
    // when the data set refuses the value.
    bool SetValue(const QString& field, const QVariant& value);
    // Posts the pending changes of the data set. A refusal is written to the debug trace
    // and the changes are cancelled, so the editors show what the table holds.
    bool Post();
};
