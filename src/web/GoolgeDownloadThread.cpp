#include "web/GoolgeDownloadThread.h"

#include "core/Globals.h"
#include "web/EngineFields.h"
#include "web/EngineHosts.h"

namespace {
// Where a result cell of the page begins, up to the picture's own address.
constexpr const char* ResultCellMarker =
    "<td align=center valign=middle width=23%><a href=/imgres?imgurl=";

std::vector<std::string> TypeParameters(const TFilter& filter) {
    std::vector<std::string> types;
    if (filter.IsGetGif)
        types.push_back("&as_filetype=gif");
    if (filter.IsGetJpg)
        types.push_back("&as_filetype=jpg");
    if (filter.IsGetPng)
        types.push_back("&as_filetype=png");
    return types;
}

std::vector<std::string> WithFilter(std::vector<std::string> list, const TFilter& filter) {
    if (filter.IsMono())
        list = CrossAppend(list, {"&imgc=mono"});
    else if (filter.IsColor())
        list = CrossAppend(list, {"&imgc=color"});
    // A filter that allows no type at all leaves no query.
    if (!filter.IsAllTypes())
        list = CrossAppend(list, TypeParameters(filter));
    // Crossing with an empty list would leave no query at all.
    if (!filter.Postfixs.empty())
        list = CrossAppend(list, EachWithPrefix("&as_sitesearch=.", filter.Postfixs));
    return list;
}

std::string SafeSearchParameter(int matureType) {
    switch (matureType) {
    case MatureModerate:
        return "&safe=images";
    case MatureNone:
        return "&safe=off";
    default: // MatureStrict, and any value the search dialog never stores
        return "&safe=active";
    }
}
} // namespace

std::vector<std::string> TGoolgeDownloadThread::QueryUrls() const {
    // The keyword goes out as UTF-8, which the byte strings of the program already are.
    std::vector<std::string> list = {std::string("http://") + GoogleHost +
                                     "/images?as_q=" + UrlEncode(SearchRec->SearchKeyword) +
                                     "&hl=en&lr=&newwindow=1"};
    if (FilterRec)
        list = WithFilter(std::move(list), *FilterRec);
    return CrossAppend(list, {SafeSearchParameter(SearchRec->MatureType)});
}

std::string TGoolgeDownloadThread::PageUrl(const std::string& queryUrl, int pageNum) const {
    return queryUrl + "&start=" + std::to_string(pageNum * PageSize()) + "&sa=N";
}

TPictureInfoPtr TGoolgeDownloadThread::ParseNext(TPageText& page) const {
    // Every field is cut before any is decoded, so a field that fails to decode still
    // leaves the page after its result.
    TRawResult raw;
    raw.SrcPicUrl = CutField(page, ResultCellMarker, "&imgrefurl=");
    raw.SrcPicReferUrl = CutField(page, "&imgrefurl=", "&h=");
    raw.Height = CutField(page, "&h=", "&w=");
    raw.Width = CutField(page, "&w=", "&sz=");
    raw.Size = CutField(page, "&sz=", "&tbnid=");
    raw.ThumbUrl = CutField(page, "target=_blank><img src=", " width=");
    TPictureInfoPtr record = RecordFromResult(raw);
    // The thumbnail is a path on the engine's host, without a file extension.
    if (record->IsValid() && !record->ThumbUrl.empty())
        record->ThumbUrl = std::string("http://") + GoogleHost + record->ThumbUrl;
    return record;
}
