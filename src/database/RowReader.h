#pragma once
// Reads the columns of a result row by name, resolving each name to its position once per
// statement. Columns that must never be Null throw EDatabaseError when they are, which ends
// the reading of a list at that row.
#include <QSqlQuery>
#include <initializer_list>
#include <string>
#include <vector>

class TRowReader {
public:
    // columns: the names, in the order the caller refers to them by position.
    TRowReader(const QSqlQuery& query, std::initializer_list<const char*> columns);

    bool IsNull(int column) const;
    // Never-Null reads: throw EDatabaseError on Null.
    int Int(int column) const;
    bool Bool(int column) const;
    double Real(int column) const;
    std::string Text(int column) const;
    // Nullable reads: Null gives fallback.
    double RealOr(int column, double fallback) const;
    std::string TextOr(int column, const std::string& fallback) const;

private:
    QVariant Value(int column) const;

    const QSqlQuery& Query_;
    std::vector<const char*> Names_;
    std::vector<int> Index_;
};
