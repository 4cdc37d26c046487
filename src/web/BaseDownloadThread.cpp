#include "web/BaseDownloadThread.h"

#include "core/AppMessage.h"
#include "core/DebugTrace.h"
#include "core/Globals.h"
#include "database/CatalogOutage.h"
#include "database/NewPictureStore.h"
#include "database/PictureLookup.h"
#include "database/PictureStore.h"
#include "database/SearchStore.h"
#include "web/DownloadPicThread.h"
#include "web/EnginePageCounter.h"
#include "web/EngineReports.h"
#include "web/HttpFetch.h"
#include "web/PolitePageFetch.h"
#include "web/ThreadPriority.h"
#include "web/UrlHost.h"

#include <algorithm>
#include <thread>

namespace {
std::mutex IdSourceMutex;
std::function<int32_t()> IdSource;

bool IsFailed(TNewPictureOutcome outcome) {
    return outcome == TNewPictureOutcome::Failed;
}

std::function<int32_t()> TestIdSource() {
    std::lock_guard lock(IdSourceMutex);
    return IdSource;
}
} // namespace

TBaseDownloadThread::TBaseDownloadThread(TSearchInfoPtr search, TFilterPtr filter)
    : SearchRec(std::move(search)), FilterRec(std::move(filter)) {}

void TBaseDownloadThread::Start() {
    // The run keeps the object alive until it has ended, whoever else lets go of it.
    // Normal priority, see ThreadPriority.h.
    std::thread([self = shared_from_this()] {
        NameThread("kestra-crawl");
        self->Execute();
    }).detach();
}

bool TBaseDownloadThread::WaitForEnd(std::chrono::milliseconds timeout) {
    std::unique_lock lock(EndMutex_);
    return EndChanged_.wait_for(lock, timeout, [this] { return Ended_; });
}

void TBaseDownloadThread::SetPictureIdSourceForTests(std::function<int32_t()> source) {
    std::lock_guard lock(IdSourceMutex);
    IdSource = std::move(source);
}

bool TBaseDownloadThread::ExtraStep(TPictureInfo&) {
    return false;
}

void TBaseDownloadThread::PreparePage(TPageText&) {}

TPageRecords TBaseDownloadThread::ParseRecords(TPageText& page) const {
    TPageRecords result;
    for (int attempt = 0; attempt <= PageSize(); ++attempt) {
        try {
            TPictureInfoPtr record = ParseNext(page);
            if (record && record->IsValid())
                result.Records.push_back(std::move(record));
        } catch (const std::exception& error) {
            // A field that fails to decode drops its record; the page goes on.
            KESTRA_ERROR_TRACE(error);
        }
    }
    return result;
}

void TBaseDownloadThread::Execute() {
    try {
        if (Requeue_)
            Requeue_->Run();
        std::vector<std::string> urls = QueryUrls();
        int pageNum = ReadPageCounter(*SearchRec, PageNumKey()).value_or(0);
        const int limit = PageLimit();
        // A cut pass ends the crawl of this run without storing its page number.
        while (!Terminated_ && !urls.empty() && (limit <= 0 || pageNum < limit) &&
               RunPass(urls, pageNum)) {
            RepeatedPass_ = false;
            ++pageNum;
            StorePageNum(pageNum);
        }
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
    } catch (...) {
        KESTRA_TRACE("unknown error in a crawl thread");
    }
    // What the engine did in this run outlives the session (the search's tip shows it).
    StoreEngineReport(SearchRec->SearchId, EngineCaption());
    Finished_ = true;
    PostAppMessage(WM_SEARCHFINISHED, -1, SearchRec->SearchId);
    MarkEnded();
}

std::optional<std::string> TBaseDownloadThread::FetchResultPage(TPolitePageFetch& fetch,
                                                                const std::string& url) {
    std::string body = fetch.Get(url);
    if (!fetch.Arrived())
        return std::nullopt;
    return body;
}

std::string TBaseDownloadThread::GetExtraPage(const std::string& url) {
    std::string body;
    FetchPage(url, body, &Terminated_);
    return body;
}

void TBaseDownloadThread::MarkEnded() {
    std::lock_guard lock(EndMutex_);
    Ended_ = true;
    EndChanged_.notify_all();
}

bool TBaseDownloadThread::RunPass(std::vector<std::string>& urls, int pageNum) {
    for (size_t index = urls.size(); index-- > 0;) {
        TPageOutcome outcome = TPageOutcome::Empty;
        try {
            outcome = CrawlPage(urls[index], pageNum);
        } catch (const std::exception& error) {
            // A page that cannot be handled counts like a page without results.
            KESTRA_ERROR_TRACE(error);
        } catch (...) {
            KESTRA_TRACE("unknown error while crawling " + urls[index]);
        }
        if (outcome == TPageOutcome::Cut)
            return false;
        if (outcome == TPageOutcome::Empty)
            urls.erase(urls.begin() + static_cast<std::ptrdiff_t>(index));
    }
    return true;
}

TBaseDownloadThread::TPageOutcome TBaseDownloadThread::CrawlPage(const std::string& queryUrl,
                                                                 int pageNum) {
    const std::string url = PageUrl(queryUrl, pageNum);
    TPolitePageFetch fetch(EngineName(), Politeness(), &Terminated_);
    fetch.SetHeaders(RequestHeaders());
    std::optional<std::string> body = FetchResultPage(fetch, url);
    // Every attempt failed, the daily cap was reached or a stop came: the page was not
    // fetched, which is not the same as a page without results.
    if (!body) {
        if (!fetch.LastError().empty())
            SetEngineError(SearchRec->SearchId, EngineCaption(), fetch.LastError());
        return TPageOutcome::Cut;
    }
    if (body->empty())
        return TPageOutcome::Empty;
    CurrentPageNum_ = pageNum;
    TPageText page(std::move(*body));
    PreparePage(page);
    TPageRecords parsed = ParseRecords(page);
    ReportPage(url, parsed);
    std::vector<TPictureInfoPtr> chosen;
    for (const TPictureInfoPtr& record : parsed.Records) {
        // The records of the page not stored yet are found again when the page is.
        if (Terminated_)
            return TPageOutcome::Cut;
        try {
            if (ChooseRecord(record))
                chosen.push_back(record);
        } catch (const std::exception& error) {
            KESTRA_ERROR_TRACE(error);
        }
    }
    if (Terminated_ || !KeepRecords(chosen))
        return TPageOutcome::Cut;
    // A stop during the hand-off cuts the pass: its stored pictures not handed off yet are
    // queued again at the next start, which asks for the page again.
    if (Terminated_)
        return TPageOutcome::Cut;
    return !parsed.Records.empty() && parsed.More ? TPageOutcome::Found : TPageOutcome::Empty;
}

void TBaseDownloadThread::ReportPage(const std::string& url, const TPageRecords& parsed) {
    const int searchId = SearchRec->SearchId;
    const std::string engine = EngineCaption();
    AddToEngineReport(searchId, engine, 1, int(parsed.Records.size()), 0);
    if (!parsed.Error.empty())
        SetEngineError(searchId, engine, parsed.Error + " (" + UrlHostName(url) + ")");
    else if (parsed.Records.empty() && FoundInRun_ == 0)
        SetEngineError(searchId, engine, NoRecordsError);
    FoundInRun_ += int(parsed.Records.size());
}

bool TBaseDownloadThread::ChooseRecord(const TPictureInfoPtr& record) {
    const TFilter* filter = FilterRec.get();
    if (!record->IsAccepted(filter))
        return false;
    if (ExtraStep(*record) && !record->IsAccepted(filter))
        return false;
    if (!record->IsValid() || Terminated_)
        return false;
    // Storing every result, the first pass still passes over what a cut pass stored; otherwise
    // the store passes over every address the search holds (KeepRecords).
    if (IniOptions.KeepEveryResult && RepeatedPass_ &&
        IsPictureStored(SearchRec->SearchId, record->ThumbUrl, record->SrcPicUrl))
        return false;
    if (SearchRec->DownloadType == DownloadSrc)
        record->SetThumbType(record->GetSrcPicType());
    record->SearchId = SearchRec->SearchId;
    record->SettleStoredValues();
    return true;
}

bool TBaseDownloadThread::KeepRecords(const std::vector<TPictureInfoPtr>& chosen) {
    // Each row is committed before its picture is handed off, so the window finds it when
    // the first message about it arrives.
    const TDateTime foundAt = Now();
    for (const TPictureInfoPtr& record : chosen) {
        record->Provenance.Engine = EngineName();
        record->Provenance.FoundDate = foundAt;
    }
    // While the catalog's server is away the page's records wait here and are stored again.
    std::vector<TNewPictureOutcome> outcome;
    bool stored = chosen.empty() ||
                  RetryWhileCatalogAway(
                      [&] {
                          outcome = StoreNewPictures(chosen, foundAt, !IniOptions.KeepEveryResult,
                                                     TestIdSource());
                          return !std::ranges::all_of(outcome, IsFailed);
                      },
                      &Terminated_);
    // On a server a refused statement ends its transaction, so one record the server
    // refuses fails the whole page, each time the page comes (on a file it fails alone).
    // Stored one at a time, the others go in; not when the server is away.
    if (!stored && chosen.size() > 1 && !Terminated_ && !LastCatalogFailureUnreachable()) {
        for (size_t i = 0; i < chosen.size(); ++i)
            outcome[i] =
                StoreNewPictures({chosen[i]}, foundAt, !IniOptions.KeepEveryResult, TestIdSource())
                    .front();
        stored = !std::ranges::all_of(outcome, IsFailed);
    }
    if (!stored)
        return false;
    int kept = 0, held = 0;
    for (size_t i = 0; i < chosen.size(); ++i) {
        if (outcome[i] == TNewPictureOutcome::Held)
            ++held;
        if (outcome[i] != TNewPictureOutcome::Stored)
            continue;
        ++kept;
        if (!Terminated_)
            StartPictureDownload(chosen[i], SearchRec, FilterRec, Definition());
    }
    if (kept > 0 || held > 0)
        AddToEngineReport(SearchRec->SearchId, EngineCaption(), 0, 0, kept, held);
    return true;
}

void TBaseDownloadThread::StorePageNum(int pageNum) {
    if (!RetryWhileCatalogAway(
            [&] { return StorePageCounter(SearchRec->SearchId, PageNumKey(), pageNum); },
            &Terminated_))
        KESTRA_TRACE("cannot store " + PageNumKey() + " = " + std::to_string(pageNum) +
                     " of search " + std::to_string(SearchRec->SearchId));
}
