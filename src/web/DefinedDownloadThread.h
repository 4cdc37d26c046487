#pragma once
// The crawl of an engine given as data: its queries, pages and records come from its
// definition. Every engine runs on it (CreateCrawlThread makes the crawls); PicSearch adds a
// compiled step, its information pages (TPicSearchDownloadThread).
#include "engines/EngineDefinition.h"
#include "web/BaseDownloadThread.h"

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
    std::vector<std::pair<std::string, std::string>> RequestHeaders() const override;
    std::string EngineCaption() const override;
    TEnginePoliteness Politeness() const override;
    std::string EngineName() const override;
    TEngineDefinitionPtr Definition() const override { return Engine; }
    std::optional<std::string> FetchResultPage(TPolitePageFetch& fetch,
                                               const std::string& url) override;

private:
    // The records of a JSON page: read from it, or fetched from each result's detail.
    TPageRecords JsonRecords(const std::string& text) const;
    // Fetches each detail address in turn, as politely as the engine's pages; stops when
    // the crawl is asked to. error: the last failure when no detail arrived.
    std::vector<TPictureInfoPtr> FetchDetails(const std::vector<std::string>& urls,
                                              std::string& error) const;

    // A whole list's answer, fetched once a run (WholeList).
    std::string WholeUrl_, WholeBody_;
};
