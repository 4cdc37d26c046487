#pragma once
// What other programs changed in a shared catalog, as one cheap mark: it differs from the
// mark read before when another program wrote a search or a picture (each program's count
// of its writes in table CatalogChange, kept by the server's triggers), or took, gave back
// or lost a lease (the live leases of other programs). A program's own writes leave it
// as it is. A search's own mark tells when its pictures changed, whoever wrote them. A
// catalog file has one writer: its marks never change.
#include "database/StoreResult.h"

#include <string>

struct TChangeMark {
    std::string Catalog; // the others' writes and leases
    std::string Search;  // the pictures of one search: how many, the latest downloads
    bool operator==(const TChangeMark&) const = default;
};
// searchId: the search whose pictures the window shows; 0: none.
TStoreResult<TChangeMark> ReadChangeMark(int searchId);
