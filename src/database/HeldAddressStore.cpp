/*
 * Keeps the addresses each search holds in HeldAddress. Every address passes through AddressKey
 * before it is bound, so holding, checking and forgetting all match on the same key form.
 */
#include "database/HeldAddressStore.h"

#include "core/AddressKey.h"
#include "database/Statement.h"
#include "database/StoreCall.h"

namespace {
TBindings Address(int searchId, const std::string& srcUrl) {
    return {{":SearchId", searchId}, {":Address", QString::fromStdString(AddressKey(srcUrl))}};
}
} // namespace

bool HoldAddress(TConnection& connection, int searchId, const std::string& srcUrl) {
    if (srcUrl.empty())
        return true;
    // InsertIgnoring makes an address already held insert nothing. ChangedRows is then 0 and the
    // result is false, not an error.
    return TStatement(connection,
                      connection.Dialect().InsertIgnoring(
                          "HeldAddress (SearchId, Address) values (:SearchId, :Address)"))
               .Run(Address(searchId, srcUrl))
               .ChangedRows() > 0;
}

bool IsAddressHeld(int searchId, const std::string& srcUrl) {
    return StoreCall([&](TConnection& connection) {
               return TStatement(connection, "select 1 from HeldAddress where SearchId = "
                                             ":SearchId and Address = :Address")
                   .Run(Address(searchId, srcUrl))
                   .Next();
           })
        .ValueOr(false);
}

void ForgetAddress(TConnection& connection, int searchId, const std::string& srcUrl) {
    TStatement(connection,
               "delete from HeldAddress where SearchId = :SearchId and Address = :Address")
        .Run(Address(searchId, srcUrl));
}
