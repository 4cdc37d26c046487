#include "web/YahooDownloadThread.h"

#include "core/Globals.h"
#include "web/EngineFields.h"
#include "web/EngineHosts.h"

namespace {
std::string ColourParameter(const TFilter& filter) {
    if (filter.IsMono())
        return "&imgc=bw";
    if (filter.IsColor())
        return "&imgc=color";
    return "&imgc=";
}

std::vector<std::string> WithFilter(std::vector<std::string> list, const TFilter& filter) {
    list = CrossAppend(list, {"&imgsz="}); // sent empty: any size
    list = CrossAppend(list, {ColourParameter(filter)});
    // Crossing with an empty list would leave no query at all.
    if (!filter.Postfixs.empty())
        list = CrossAppend(list, EachWithPrefix("&vs=", filter.Postfixs));
    return list;
}
} // namespace

std::vector<std::string> TYahooDownloadThread::QueryUrls() const {
    // The keyword goes out as UTF-8, which the byte strings of the program already are.
    std::vector<std::string> list = {std::string("http://") + YahooHost +
                                     "/search/images?p=" + UrlEncode(SearchRec->SearchKeyword)};
    if (SearchRec->MatureType == MatureNone)
        list = CrossAppend(list, {"&agree_adult=1"});
    if (FilterRec)
        list = WithFilter(std::move(list), *FilterRec);
    return list;
}

std::string TYahooDownloadThread::PageUrl(const std::string& queryUrl, int pageNum) const {
    return queryUrl + "&b=" + std::to_string(pageNum * PageSize() + 1);
}

TPictureInfoPtr TYahooDownloadThread::ParseNext(TPageText& page) const {
    TRawResult raw;
    raw.SrcPicUrl = CutField(page, "&imgurl=", "&size=");
    raw.SrcPicReferUrl = CutField(page, "&rurl=", "&p=");
    raw.ThumbUrl = CutField(page, " src=\"", "\" width=\"");
    raw.Width = CutField(page, "</cite><em>", " x ");
    raw.Height = CutField(page, " x ", " pixels - ");
    // A size such as "54.3kB": its whole part, up to the next ".".
    raw.Size = CutField(page, " pixels - ", ".");
    TPictureInfoPtr record = RecordFromResult(raw);
    // The page gives the source address without its scheme.
    if (record->IsValid() && !record->SrcPicUrl.empty())
        record->SrcPicUrl = "http://" + record->SrcPicUrl;
    return record;
}
