#include "database/PictureLookup.h"

#include "core/DebugTrace.h"
#include "database/Connection.h"

bool IsPictureStored(int searchId, const std::string& thumbUrl, const std::string& srcUrl) {
    try {
        TConnection connection;
        // The (SearchId, SrcPicUrl) index finds the candidates.
        QSqlQuery query =
            connection.Prepare("select 1 from Picture where SearchId = :SearchId and "
                               "SrcPicUrl = :SrcPicUrl and ThumbUrl = :ThumbUrl limit 1");
        query.bindValue(":SearchId", searchId);
        query.bindValue(":SrcPicUrl", TextValue(srcUrl));
        query.bindValue(":ThumbUrl", TextValue(thumbUrl));
        connection.Run(query);
        return query.next();
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
        return false;
    }
}
