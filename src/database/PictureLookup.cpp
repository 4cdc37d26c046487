/*
 * Answers whether a search already holds a picture row with the given thumbnail and source
 * addresses, with one keyed read through StoreCall.
 */
#include "database/PictureLookup.h"

#include "database/Statement.h"
#include "database/StoreCall.h"

bool IsPictureStored(int searchId, const std::string& thumbUrl, const std::string& srcUrl) {
    // A failed store gives false through ValueOr, and limit 1 stops at the first matching row.
    return StoreCall([&](TConnection& connection) {
               // The (SearchId, SrcPicUrl) index finds the candidates.
               return TStatement(connection,
                                 "select 1 from Picture where SearchId = :SearchId and "
                                 "SrcPicUrl = :SrcPicUrl and ThumbUrl = :ThumbUrl limit 1")
                   .Run({{":SearchId", searchId},
                         {":SrcPicUrl", TextValue(srcUrl)},
                         {":ThumbUrl", TextValue(thumbUrl)}})
                   .Next();
           })
        .ValueOr(false);
}
