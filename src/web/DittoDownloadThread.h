#pragma once
// The Ditto picture search adapter: thumbnails with their referring page and file size;
// 9 results a page. Not run for searches of source pictures only.
#include "web/BaseDownloadThread.h"

class TDittoDownloadThread : public TBaseDownloadThread {
public:
    using TBaseDownloadThread::TBaseDownloadThread;

    int PageSize() const override { return 9; }
    std::vector<std::string> QueryUrls() const override;
    std::string PageUrl(const std::string& queryUrl, int pageNum) const override;
    std::string PageNumKey() const override { return "DittoPageNum"; }
    TPictureInfoPtr ParseNext(TPageText& page) const override;

    // "http://" + the Ditto thumbnail host + "/GI/": every thumbnail address begins so.
    static std::string ThumbPrefix();
};
