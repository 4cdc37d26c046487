#include "web/PicSearchDownloadThread.h"

#include "web/EngineFields.h"
#include "web/EngineHosts.h"
#include "web/HttpFetch.h"

namespace {
std::string ColourParameter(const TFilter& filter) {
    if (filter.IsMono())
        return "&color=no";
    if (filter.IsColor())
        return "&color=yes";
    return "&color=both";
}

// Animated pictures are GIFs: asking for JPEG only or GIF only narrows the results.
std::string AnimationParameter(const TFilter& filter) {
    if (filter.IsGetJpg && !filter.IsGetGif)
        return "&anim=no";
    if (!filter.IsGetJpg && filter.IsGetGif)
        return "&anim=yes";
    return "&anim=both";
}
} // namespace

std::vector<std::string> TPicSearchDownloadThread::QueryUrls() const {
    std::vector<std::string> list = {std::string("http://") + PicSearchHost +
                                     "/search.cgi?q=" + UrlEncode(SearchRec->SearchKeyword)};
    if (FilterRec) {
        list = CrossAppend(list, {"&size=1p"});
        list = CrossAppend(list, {ColourParameter(*FilterRec)});
        list = CrossAppend(list, {AnimationParameter(*FilterRec)});
    }
    return list;
}

std::string TPicSearchDownloadThread::PageUrl(const std::string& queryUrl, int pageNum) const {
    return queryUrl + "&start=" + std::to_string(pageNum * PageSize() + 1) + "&aui=1";
}

TPictureInfoPtr TPicSearchDownloadThread::ParseNext(TPageText& page) const {
    CutField(page, "a href=\"info.cgi?q=", "<img width="); // only moves past the link
    TRawResult raw;
    raw.ThumbUrl = CutField(page, "src=\"", "\" border=0");
    raw.Width =
        TrimField(CutField(page, "<font face=\"arial,sans-serif\" size=-1>", "&nbsp;x&nbsp;"));
    raw.Height = TrimField(CutField(page, "&nbsp;x&nbsp;", "&nbsp;&nbsp; "));
    raw.Size = TrimField(CutField(page, "&nbsp;&nbsp; ", "&nbsp;kb"));
    // No source address and no referrer here: ExtraStep reads them.
    return RecordFromResult(raw);
}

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
