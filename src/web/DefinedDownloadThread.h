#pragma once
// The crawl of an engine given as data: its queries, pages and records come from its
// definition. The five engines the program was made with run on it too, through the
// subclasses named after them; PicSearch adds a compiled step (its information pages).
#include "web/BaseDownloadThread.h"
#include "web/EngineDefinition.h"

class TDefinedDownloadThread : public TBaseDownloadThread {
public:
    // engine may be nullptr (a definition that did not load): the crawl then has no query.
    TDefinedDownloadThread(TEngineDefinitionPtr engine, TSearchInfoPtr search, TFilterPtr filter);

    const TEngineDefinitionPtr Engine;

    void PreparePage(TPageText& page) override;
    int PageSize() const override;
    std::vector<std::string> QueryUrls() const override;
    std::string PageUrl(const std::string& queryUrl, int pageNum) const override;
    std::string PageNumKey() const override;
    TPictureInfoPtr ParseNext(TPageText& page) const override;
    TPageRecords ParseRecords(TPageText& page) const override;
    int PageLimit() const override;
    int StoredPageNum() const override;
    bool SavePageNum(int pageNum) override;
    std::vector<std::pair<std::string, std::string>> RequestHeaders() const override;
    std::string EngineCaption() const override;
    TEnginePoliteness Politeness() const override;
    std::string EngineName() const override;
};
