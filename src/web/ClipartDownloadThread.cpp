#include "web/ClipartDownloadThread.h"

#include "web/EngineFields.h"
#include "web/EngineHosts.h"

std::string TClipartDownloadThread::ThumbPrefix() {
    return std::string("http://") + ClipartHost + "/gallery/ImageFolio31_files/gallery/";
}

void TClipartDownloadThread::PreparePage(TPageText& page) {
    if (page.Contains(TableMarker))
        page.Assign(TextAfterLast(page.View(), TableMarker));
}

std::vector<std::string> TClipartDownloadThread::QueryUrls() const {
    return {std::string("http://") + ClipartHost +
            "/gallery/cgi-bin/imageFolio.cgi?search=" + UrlEncode(SearchRec->SearchKeyword)};
}

std::string TClipartDownloadThread::PageUrl(const std::string& queryUrl, int pageNum) const {
    return queryUrl + "&img=" + std::to_string(pageNum * PageSize());
}

TPictureInfoPtr TClipartDownloadThread::ParseNext(TPageText& page) const {
    const std::string prefix = ThumbPrefix();
    auto record = std::make_shared<TPictureInfo>();
    std::string thumb = CutField(page, prefix, "\"");
    if (!thumb.empty())
        record->ThumbUrl = prefix + thumb; // as it stands, not decoded
    return record;
}
