/*
 * Resolves each column name to its index once, in the constructor, and throws EDatabaseError for a
 * name the result lacks. Later reads go by the caller's position through Index_, and Query_ is
 * held by reference, so the reader must not outlive the query.
 */
#include "database/RowReader.h"

#include "core/Errors.h"

#include <QSqlRecord>

TRowReader::TRowReader(const QSqlQuery& query, std::initializer_list<const char*> columns)
    : Query_(query), Names_(columns) {
    QSqlRecord record = query.record();
    for (const char* name : Names_) {
        int index = record.indexOf(QString::fromLatin1(name));
        if (index < 0)
            throw EDatabaseError(std::string("no column ") + name);
        Index_.push_back(index);
    }
}

bool TRowReader::IsNull(int column) const {
    // at() throws std::out_of_range for a position beyond the names given to the constructor.
    return Query_.isNull(Index_.at(column));
}

QVariant TRowReader::Value(int column) const {
    if (IsNull(column))
        throw EDatabaseError(std::string("Null in column ") + Names_.at(column));
    // Plain indexing is enough here, since IsNull has already checked the position with at().
    return Query_.value(Index_[column]);
}

int TRowReader::Int(int column) const {
    return Value(column).toInt();
}

bool TRowReader::Bool(int column) const {
    return Value(column).toInt() != 0;
}

double TRowReader::Real(int column) const {
    return Value(column).toDouble();
}

std::string TRowReader::Text(int column) const {
    return Value(column).toString().toStdString();
}

double TRowReader::RealOr(int column, double fallback) const {
    // The fallback reads go around Value, so a Null never throws here.
    return IsNull(column) ? fallback : Query_.value(Index_[column]).toDouble();
}

std::string TRowReader::TextOr(int column, const std::string& fallback) const {
    return IsNull(column) ? fallback : Query_.value(Index_[column]).toString().toStdString();
}
