#pragma once
// The PicSearch adapter: its result pages give the thumbnail and the dimensions; the
// source address and the referring page come from each picture's information page.
// 16 results a page.
#include "web/BaseDownloadThread.h"

class TPicSearchDownloadThread : public TBaseDownloadThread {
public:
    using TBaseDownloadThread::TBaseDownloadThread;

    // Reads the picture's information page for its source and referrer; always true.
    bool ExtraStep(TPictureInfo& record) override;
    int PageSize() const override { return 16; }
    std::vector<std::string> QueryUrls() const override;
    std::string PageUrl(const std::string& queryUrl, int pageNum) const override;
    std::string PageNumKey() const override { return "PicSearchPageNum"; }
    TPictureInfoPtr ParseNext(TPageText& page) const override;

    // The address of the information page of the picture with the thumbnail thumbUrl.
    static std::string InfoPageUrl(const std::string& thumbUrl);
    // Fills SrcPicUrl and SrcPicReferUrl from an information page; a field whose markers
    // are missing becomes empty. Throws EUrlDecodeError.
    static void ReadInfoPage(std::string info, TPictureInfo& record);
};
