#pragma once
// The Clipart gallery adapter: thumbnails only, from the result table of the page;
// 9 results a page.
#include "web/BaseDownloadThread.h"

class TClipartDownloadThread : public TBaseDownloadThread {
public:
    using TBaseDownloadThread::TBaseDownloadThread;

    // Keeps only what follows the last result table marker, so that thumbnails above the
    // results (navigation, advertising) are never read.
    void PreparePage(TPageText& page) override;
    int PageSize() const override { return 9; }
    std::vector<std::string> QueryUrls() const override;
    std::string PageUrl(const std::string& queryUrl, int pageNum) const override;
    std::string PageNumKey() const override { return "ClipartPageNum"; }
    TPictureInfoPtr ParseNext(TPageText& page) const override;

    // "http://" + the Clipart host + the gallery's thumbnail folder.
    static std::string ThumbPrefix();
    static constexpr const char* TableMarker =
        "<TABLE CELLSPACING=\"2\" CELLPADDING=\"2\" BORDER=\"0\">";
};
