/*
 * Fits the base crawl thread to an engine described by a data definition. Each override forwards
 * to a helper that reads Engine, and falls back to an empty list, zero or the query URL unchanged
 * when Engine is null. HTML engines are cut record by record through PrepareHtmlPage and
 * CutHtmlRecord. JSON engines are read whole in ParseRecords, which may fetch one detail page per
 * result through FetchDetails, using the engine's politeness and headers. For a whole-list engine,
 * FetchResultPage keeps the last URL and body, so a repeated URL reuses that answer.
 */
#include "web/DefinedDownloadThread.h"

#include "engines/EngineHeaders.h"
#include "engines/EngineQuery.h"
#include "engines/HtmlRecordCutter.h"
#include "engines/JsonRecordReader.h"
#include "web/EnginePageCounter.h"
#include "web/HttpFetch.h"
#include "web/PolitePageFetch.h"

TDefinedDownloadThread::TDefinedDownloadThread(TEngineDefinitionPtr engine, TSearchInfoPtr search,
                                               TFilterPtr filter)
    : TBaseDownloadThread(std::move(search), std::move(filter)), Engine(std::move(engine)) {}

void TDefinedDownloadThread::PreparePage(TPageText& page) {
    if (Engine && Engine->Kind == TEngineDefinition::TKind::Html)
        PrepareHtmlPage(*Engine, page);
}

int TDefinedDownloadThread::PageSize() const {
    return Engine ? Engine->PageSize : 0;
}

std::vector<std::string> TDefinedDownloadThread::QueryUrls() const {
    if (!Engine)
        return {};
    return EngineQueryUrls(*Engine, *SearchRec, FilterRec.get());
}

std::string TDefinedDownloadThread::PageUrl(const std::string& queryUrl, int pageNum) const {
    return Engine ? EnginePageUrl(*Engine, queryUrl, pageNum) : queryUrl;
}

std::string TDefinedDownloadThread::PageNumKey() const {
    if (!Engine)
        return "";
    return PageCounterKey(*Engine);
}

TPictureInfoPtr TDefinedDownloadThread::ParseNext(TPageText& page) const {
    if (!Engine || Engine->Kind != TEngineDefinition::TKind::Html) {
        // Erasing all of the text leaves nothing for a further call to cut; the returned default
        // record carries no data.
        page.EraseFront(page.Size()); // a JSON page is read whole by ParseRecords
        return std::make_shared<TPictureInfo>();
    }
    return CutHtmlRecord(*Engine, page);
}

TPageRecords TDefinedDownloadThread::ParseRecords(TPageText& page) const {
    // HTML engines, and a crawl with no definition, keep the base class's record-by-record
    // reading.
    if (!Engine || Engine->Kind != TEngineDefinition::TKind::Json)
        return TBaseDownloadThread::ParseRecords(page);
    TPageRecords result = JsonRecords(page.Text());
    for (TPictureInfoPtr& record : result.Records) {
        // A thumbnail address without an extension (Openverse's ".../thumb/") says no type:
        // the definition's, else the source's. The file decides in the end.
        if (TPictureInfo::FileTypeFromUrl(record->ThumbUrl).empty())
            record->SetThumbType(Engine->ThumbType.empty() ? record->GetSrcPicType()
                                                           : Engine->ThumbType);
    }
    return result;
}

TPageRecords TDefinedDownloadThread::JsonRecords(const std::string& text) const {
    TJsonPage json = ReadJsonRecords(*Engine, text, CurrentPageNum());
    TPageRecords result;
    result.More = json.More;
    result.Error = json.Error;
    if (!json.DetailUrls.empty()) {
        std::string error;
        json.Records = FetchDetails(json.DetailUrls, error);
        // A detail failure replaces the page's own error only when no detail record arrived at
        // all; partial success keeps json.Error.
        if (json.Records.empty() && !error.empty())
            result.Error = error;
    }
    // Null and invalid records are dropped here, so callers see only records that pass IsValid.
    for (TPictureInfoPtr& record : json.Records)
        if (record && record->IsValid())
            result.Records.push_back(std::move(record));
    return result;
}

std::vector<TPictureInfoPtr>
TDefinedDownloadThread::FetchDetails(const std::vector<std::string>& urls,
                                     std::string& error) const {
    std::vector<TPictureInfoPtr> records;
    // The fetcher gets the crawl's StopFlag, so a stop can interrupt a long run of detail
    // requests.
    TPolitePageFetch fetch(EngineName(), Politeness(), StopFlag());
    fetch.SetHeaders(RequestHeaders());
    for (const std::string& url : urls) {
        std::string body = fetch.Get(url);
        // On a stop, the records gathered so far are returned as they are.
        if (fetch.Interrupted())
            break;
        // A result without its detail (gone since the search, a failed request) is passed
        // over; the others still count.
        if (!fetch.Arrived()) {
            // Each failure overwrites error, so only the last one is kept.
            error = fetch.LastError();
            continue;
        }
        if (TPictureInfoPtr record = ReadJsonDetail(*Engine, body))
            records.push_back(std::move(record));
    }
    return records;
}

std::optional<std::string> TDefinedDownloadThread::FetchResultPage(TPolitePageFetch& fetch,
                                                                   const std::string& url) {
    if (!Engine || !Engine->WholeList)
        return TBaseDownloadThread::FetchResultPage(fetch, url);
    // Every page of a whole list is a slice of one answer: it is asked for once.
    if (url == WholeUrl_)
        return WholeBody_;
    std::optional<std::string> body = TBaseDownloadThread::FetchResultPage(fetch, url);
    if (body) {
        WholeUrl_ = url;
        WholeBody_ = *body;
    }
    return body;
}

int TDefinedDownloadThread::PageLimit() const {
    return Engine ? Engine->MaxPages : 0;
}

std::vector<std::pair<std::string, std::string>> TDefinedDownloadThread::RequestHeaders() const {
    return Engine ? EngineHeaders(*Engine) : std::vector<std::pair<std::string, std::string>>();
}

std::string TDefinedDownloadThread::EngineCaption() const {
    // With no definition PageNumKey answers "", so the caption is then empty.
    return Engine ? Engine->Caption : PageNumKey();
}

TEnginePoliteness TDefinedDownloadThread::Politeness() const {
    return Engine ? Engine->Politeness : TEnginePoliteness();
}

std::string TDefinedDownloadThread::EngineName() const {
    // As with the caption, this is empty when there is no definition.
    return Engine ? Engine->Name : PageNumKey();
}
