#include "web/PicSearchDownloadThread.h"

#include "engines/EngineCatalog.h"
#include "engines/EngineFields.h"
#include "web/EngineHosts.h"
#include "web/HttpFetch.h"

TPicSearchDownloadThread::TPicSearchDownloadThread(TSearchInfoPtr search, TFilterPtr filter)
    : TDefinedDownloadThread(FindEngine("picsearch"), std::move(search), std::move(filter)) {}

std::string TPicSearchDownloadThread::InfoPageUrl(const std::string& thumbUrl) {
    return std::string("http://") + PicSearchHost + "/info.cgi?cid=" + TextAfterLast(thumbUrl, "?");
}

void TPicSearchDownloadThread::ReadInfoPage(std::string info, TPictureInfo& record) {
    std::string srcPicUrl = CutField(info, "&iurl=", "&purl=");
    std::string referUrl = CutField(info, "&purl=", "&fs=");
    record.SrcPicUrl = DecodeField(srcPicUrl);
    record.SrcPicReferUrl = DecodeField(referUrl);
}

bool TPicSearchDownloadThread::ExtraStep(TPictureInfo& record) {
    // An information page that cannot be fetched leaves the record with its thumbnail only.
    ReadInfoPage(GetExtraPage(InfoPageUrl(record.ThumbUrl)), record);
    return true;
}
