#include "web/DefinedDownloadThread.h"

#include "database/ProvenanceStore.h"
#include "web/EngineQuery.h"
#include "web/HtmlRecordCutter.h"
#include "web/HttpFetch.h"
#include "web/JsonRecordReader.h"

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
    return Engine->IsFurther() ? Engine->Name : Engine->PageColumn;
}

TPictureInfoPtr TDefinedDownloadThread::ParseNext(TPageText& page) const {
    if (!Engine || Engine->Kind != TEngineDefinition::TKind::Html) {
        page.EraseFront(page.Size()); // a JSON page is read whole by ParseRecords
        return std::make_shared<TPictureInfo>();
    }
    return CutHtmlRecord(*Engine, page);
}

TPageRecords TDefinedDownloadThread::ParseRecords(TPageText& page) const {
    if (!Engine || Engine->Kind != TEngineDefinition::TKind::Json)
        return TBaseDownloadThread::ParseRecords(page);
    TJsonPage json = ReadJsonRecords(*Engine, page.Text());
    TPageRecords result;
    for (TPictureInfoPtr& record : json.Records) {
        if (!record->IsValid())
            continue;
        // A thumbnail address without an extension (Openverse's ".../thumb/") says no type:
        // the definition's, else the source's.
        if (record->GetThumbType().empty())
            record->SetThumbType(Engine->ThumbType.empty() ? record->GetSrcPicType()
                                                           : Engine->ThumbType);
        result.Records.push_back(std::move(record));
    }
    result.More = json.More;
    result.Error = json.Error;
    return result;
}

int TDefinedDownloadThread::PageLimit() const {
    return Engine ? Engine->MaxPages : 0;
}

int TDefinedDownloadThread::StoredPageNum() const {
    if (!Engine || !Engine->IsFurther())
        return TBaseDownloadThread::StoredPageNum();
    return GetEnginePageNum(SearchRec->SearchId, Engine->Name).value_or(0);
}

bool TDefinedDownloadThread::SavePageNum(int pageNum) {
    if (!Engine || !Engine->IsFurther())
        return TBaseDownloadThread::SavePageNum(pageNum);
    return SetEnginePageNum(SearchRec->SearchId, Engine->Name, pageNum);
}

std::vector<std::pair<std::string, std::string>> TDefinedDownloadThread::RequestHeaders() const {
    return Engine ? Engine->Headers : std::vector<std::pair<std::string, std::string>>();
}

std::string TDefinedDownloadThread::EngineCaption() const {
    return Engine ? Engine->Caption : PageNumKey();
}

TEnginePoliteness TDefinedDownloadThread::Politeness() const {
    return Engine ? Engine->Politeness : TEnginePoliteness();
}

std::string TDefinedDownloadThread::EngineName() const {
    return Engine ? Engine->Name : PageNumKey();
}
