#include "database/HeldAddressStore.h"

#include "core/AddressKey.h"
#include "core/DebugTrace.h"
#include "database/Connection.h"

namespace {
void BindAddress(QSqlQuery& query, int searchId, const std::string& srcUrl) {
    query.bindValue(":SearchId", searchId);
    query.bindValue(":Address", QString::fromStdString(AddressKey(srcUrl)));
}
} // namespace

bool HoldAddress(TConnection& connection, int searchId, const std::string& srcUrl) {
    if (srcUrl.empty())
        return true;
    QSqlQuery query = connection.Prepare(
        "insert or ignore into HeldAddress (SearchId, Address) values (:SearchId, :Address)");
    BindAddress(query, searchId, srcUrl);
    connection.Run(query);
    return query.numRowsAffected() > 0;
}

bool IsAddressHeld(int searchId, const std::string& srcUrl) {
    try {
        TConnection connection;
        QSqlQuery query = connection.Prepare(
            "select 1 from HeldAddress where SearchId = :SearchId and Address = :Address");
        BindAddress(query, searchId, srcUrl);
        connection.Run(query);
        return query.next();
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
        return false;
    }
}

void ForgetAddress(TConnection& connection, int searchId, const std::string& srcUrl) {
    QSqlQuery query = connection.Prepare(
        "delete from HeldAddress where SearchId = :SearchId and Address = :Address");
    BindAddress(query, searchId, srcUrl);
    connection.Run(query);
}
