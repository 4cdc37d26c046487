/*
 * Reads and writes fields of one row of the filter model by field name, and posts all of the
 * model's pending changes in one submit.
 */
#include "ui/FilterRow.h"

#include "core/DebugTrace.h"

#include <QSqlError>
#include <QSqlTableModel>

bool TFilterRow::Valid() const {
    // False while the model is closed, while Row is -1, or when Row lies past the model's last
    // row.
    return Model && Row >= 0 && Row < Model->rowCount();
}

QVariant TFilterRow::Value(const QString& field) const {
    if (!Valid())
        return {};
    return Model->data(Model->index(Row, Model->fieldIndex(field)));
}

int TFilterRow::IntValue(const QString& field) const {
    return Value(field).toInt();
}

bool TFilterRow::SetValue(const QString& field, const QVariant& value) {
    if (!Valid())
        return false;
    const int column = Model->fieldIndex(field);
    if (column < 0)
        return false;
    // An unchanged value leaves the row clean, so nothing is posted for it.
    const QModelIndex cell = Model->index(Row, column);
    if (Model->data(cell) == value)
        return true;
    return Model->setData(cell, value);
}

bool TFilterRow::Post() {
    if (!Model || !Model->isDirty())
        return true;
    if (Model->submitAll())
        return true;
    KESTRA_TRACE(Model->lastError().text().toStdString());
    // Discards every pending change of the model, not only this row's.
    Model->revertAll();
    return false;
}
