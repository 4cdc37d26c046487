#pragma once
// The Google image search adapter: queries from the filter's colour, types and domain
// suffixes and the search's safe-search level; 20 results a page.
#include "web/BaseDownloadThread.h"

class TGoolgeDownloadThread : public TBaseDownloadThread {
public:
    using TBaseDownloadThread::TBaseDownloadThread;

    int PageSize() const override { return 20; }
    std::vector<std::string> QueryUrls() const override;
    std::string PageUrl(const std::string& queryUrl, int pageNum) const override;
    std::string PageNumKey() const override { return "GooglePageNum"; }
    TPictureInfoPtr ParseNext(TPageText& page) const override;
};
