/*
 * Adds the PicSearch crawl's extra step for each record. InfoPageUrl builds the information page's
 * address from the scheme and authority of the engine's Address and the text after the thumbnail's
 * last "?". GetExtraPage fetches that page, and ReadInfoPage cuts the source and the referrer out
 * of it. Those two fields are cut between the markers "&iurl=", "&purl=" and "&fs=", then decoded.
 */
#include "web/PicSearchDownloadThread.h"

#include "engines/EngineFields.h"
#include "web/HttpFetch.h"
#include "web/UrlHost.h"

TPicSearchDownloadThread::TPicSearchDownloadThread(TEngineDefinitionPtr engine,
                                                   TSearchInfoPtr search, TFilterPtr filter)
    : TDefinedDownloadThread(std::move(engine), std::move(search), std::move(filter)) {}

std::string TPicSearchDownloadThread::InfoPageUrl(const TEngineDefinition& engine,
                                                  const std::string& thumbUrl) {
    const std::string& address = engine.Address;
    // The scheme is the text before "://", so an http or https Address keeps its own scheme.
    const std::string scheme = address.substr(0, address.find("://"));
    return scheme + "://" + UrlAuthority(address) + "/info.cgi?cid=" + TextAfterLast(thumbUrl, "?");
}

void TPicSearchDownloadThread::ReadInfoPage(std::string info, TPictureInfo& record) {
    std::string srcPicUrl = CutField(info, "&iurl=", "&purl=");
    // The referrer's opening marker "&purl=" is also the end marker of the source field.
    std::string referUrl = CutField(info, "&purl=", "&fs=");
    record.SrcPicUrl = DecodeField(srcPicUrl);
    record.SrcPicReferUrl = DecodeField(referUrl);
}

bool TPicSearchDownloadThread::ExtraStep(TPictureInfo& record) {
    // An information page that cannot be fetched leaves the record with its thumbnail only;
    // a crawl without its definition has no server to ask.
    if (Engine)
        ReadInfoPage(GetExtraPage(InfoPageUrl(*Engine, record.ThumbUrl)), record);
    return true;
}
