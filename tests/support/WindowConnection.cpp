/*
 * Holds the search connection open while the object lives, reading Filter once.
 */
#include "WindowConnection.h"

#include "database/Database.h"

#include <QSqlQuery>

TWindowConnection::TWindowConnection() {
    QSqlQuery filters(OpenSearchConnection());
    filters.exec("select count(*) from Filter");
    filters.next();
}

TWindowConnection::~TWindowConnection() {
    CloseSearchConnection();
}
