#pragma once
// The Yahoo image search adapter: queries from the adult switch and the filter's size,
// colour and domain suffixes; 20 results a page.
#include "web/BaseDownloadThread.h"

class TYahooDownloadThread : public TBaseDownloadThread {
public:
    using TBaseDownloadThread::TBaseDownloadThread;

    int PageSize() const override { return 20; }
    std::vector<std::string> QueryUrls() const override;
    std::string PageUrl(const std::string& queryUrl, int pageNum) const override;
    std::string PageNumKey() const override { return "YahooPageNum"; }
    TPictureInfoPtr ParseNext(TPageText& page) const override;
};
