#pragma once
// The crawl thread of one engine for one started search (SearchControl.h starts and stops
// them).
//
// A crawl walks its engine's result pages pass by pass: every query URL of the engine
// fetches the same page number in one pass, its adapter cuts picture records out of the
// page, the records that pass the filter are stored and handed to the download workers,
// and after each pass the engine's page counter is stored (EnginePageCounter.h). What
// differs between engines sits behind the seven virtual operations that each adapter
// supplies.
//
// Threads: each crawl runs on a std::thread of its own at normal priority. The thread
// object stays alive while its run goes on (the run holds a reference to it) and while a
// list of RunningSearches holds it.
#include "core/Filter.h"
#include "core/PictureInfo.h"
#include "core/SearchInfo.h"
#include "engines/EngineDefinition.h"
#include "engines/EnginePoliteness.h"
#include "engines/PageText.h"
#include "web/SearchRequeue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The valid records of one result page, and whether the engine has pages after it.
struct TPageRecords {
    std::vector<TPictureInfoPtr> Records;
    bool More = true;
    std::string Error; // the page could not be read at all (not JSON, ...)
};

class TPolitePageFetch;

class TBaseDownloadThread : public std::enable_shared_from_this<TBaseDownloadThread> {
public:
    // search: the search being run, read-only for the crawl. filter: the search's filter,
    // or nullptr when every picture passes. The thread runs only once Start is called.
    TBaseDownloadThread(TSearchInfoPtr search, TFilterPtr filter);
    virtual ~TBaseDownloadThread() = default;
    TBaseDownloadThread(const TBaseDownloadThread&) = delete;
    TBaseDownloadThread& operator=(const TBaseDownloadThread&) = delete;

    // Starts the crawl on a new thread at normal priority; call once.
    void Start();
    // Asks the crawl to stop: the result page under way is cut (its transfer watches the
    // request), no further record is stored or handed off, and the pass that was cut is not
    // counted, so the next start asks for its page again.
    void Terminate() { Terminated_ = true; }
    bool IsTerminated() const { return Terminated_; }
    // True once the crawl has stored its last page counter, just before it posts
    // WM_SEARCHFINISHED.
    bool IsFinished() const { return Finished_; }
    // The requeue of this start of the search, run before the first page is asked for;
    // set before Start. nullptr: none.
    void SetRequeue(std::shared_ptr<TSearchRequeue> requeue) { Requeue_ = std::move(requeue); }
    // Waits until the run has ended (its message posted); false on time-out. For tests and
    // for shutting down; never called on the window thread for a running search.
    bool WaitForEnd(std::chrono::milliseconds timeout);

    const TSearchInfoPtr SearchRec;
    const TFilterPtr FilterRec;

    // The seven operations of an engine adapter.
    //
    // Completes a parsed record with a further request; true when it changed the record,
    // so that the record is judged again. Default: nothing, false.
    virtual bool ExtraStep(TPictureInfo& record);
    // Trims the page text before it is parsed. Default: nothing.
    virtual void PreparePage(TPageText& page);
    // The engine's page step; each page is parsed for one record more than this.
    virtual int PageSize() const = 0;
    // The query URLs of this search, in the order the engine lists them.
    virtual std::vector<std::string> QueryUrls() const = 0;
    // The URL of page pageNum (counted from 0) of one query.
    virtual std::string PageUrl(const std::string& queryUrl, int pageNum) const = 0;
    // The key this engine's page counter is kept under (EnginePageCounter.h).
    virtual std::string PageNumKey() const = 0;
    // Cuts the next result out of the page, consuming it. The record is empty (not
    // IsValid) when nothing is found. Throws EUrlDecodeError when a field of the result
    // fails to decode; the result is consumed all the same.
    virtual TPictureInfoPtr ParseNext(TPageText& page) const = 0;

    // Further operations, with defaults that keep an adapter as it was.
    //
    // The valid records of a prepared page. Default: ParseNext page size + 1 times; a
    // record whose field fails to decode is dropped and the page goes on.
    virtual TPageRecords ParseRecords(TPageText& page) const;
    // How many pages a query may go to; 0: no limit.
    virtual int PageLimit() const { return 0; }
    // Request headers of the engine's own for its result pages (a User-Agent replaces the
    // option's). Default: none.
    virtual std::vector<std::pair<std::string, std::string>> RequestHeaders() const { return {}; }
    // The engine's name in reports. Default: PageNumKey.
    virtual std::string EngineCaption() const { return PageNumKey(); }
    // How gently the engine's servers are treated: its result pages are paced and capped,
    // its pictures' hosts limited (TPolitePageFetch, THostTransferGate). Default: no limit.
    virtual TEnginePoliteness Politeness() const { return {}; }
    // The name the engine's pace and daily count are kept under. Default: PageNumKey().
    virtual std::string EngineName() const { return PageNumKey(); }
    // The engine's definition, for the rules of its pictures' hosts. Default: none.
    virtual TEngineDefinitionPtr Definition() const { return nullptr; }
    // The body of a result page, or nothing when it did not arrive (fetch then says why).
    // Default: fetch.Get(url).
    virtual std::optional<std::string> FetchResultPage(TPolitePageFetch& fetch,
                                                       const std::string& url);

    // Tests only: where the crawl draws new PictureIds from before it looks below the window
    // (StoreNewPicture); an empty function restores NewPictureId's draw.
    static void SetPictureIdSourceForTests(std::function<int32_t()> source);

protected:
    // The crawl, run on the thread: always ends by storing its state and posting
    // WM_SEARCHFINISHED, whatever an adapter operation throws.
    void Execute();
    // A further page an adapter reads (GetPage), cut short when the crawl is asked to stop.
    std::string GetExtraPage(const std::string& url);
    // The page being crawled (counted from 0), for the adapter's ParseRecords.
    int CurrentPageNum() const { return CurrentPageNum_; }
    // True once the crawl was asked to stop; ends the waits and transfers of its requests.
    const std::atomic<bool>* StopFlag() const { return &Terminated_; }

private:
    enum class TPageOutcome {
        Found, // at least one valid record
        Empty, // no valid record: the query has run out
        Cut,   // every attempt failed, or the crawl was asked to stop
    };
    // One pass over the queries, from the last to the first; drops the queries that have
    // run out. False when a page was cut: the pass is then not done.
    bool RunPass(std::vector<std::string>& urls, int pageNum);
    // Fetches and parses one page.
    TPageOutcome CrawlPage(const std::string& queryUrl, int pageNum);
    // Notes what the page gave in the engine's report of this run.
    void ReportPage(const std::string& url, const TPageRecords& parsed);
    // Judges one valid record (the filter, the adapter's extra step, a repeated pass when
    // every result is kept) and makes it ready to store; true when it is to be stored.
    bool ChooseRecord(const TPictureInfoPtr& record);
    // Stores the chosen records of a page in one transaction under new PictureIds
    // (StoreNewPictures), passing over the addresses the search holds unless every result
    // is kept, and hands the stored ones to the download workers. False when the page
    // could not be stored (the catalog's server stayed away, or a stop came meanwhile).
    bool KeepRecords(const std::vector<TPictureInfoPtr>& chosen);
    void StorePageNum(int pageNum);
    void MarkEnded();

    std::atomic<bool> Terminated_{false};
    std::atomic<bool> Finished_{false};
    std::shared_ptr<TSearchRequeue> Requeue_;
    // The first pass of a run may repeat a pass that an earlier run had cut: its records
    // already stored are passed over.
    bool RepeatedPass_ = true;
    // Records found by this run, for telling an empty first page from the end of results.
    int FoundInRun_ = 0;
    int CurrentPageNum_ = 0;
    std::mutex EndMutex_;
    std::condition_variable EndChanged_;
    bool Ended_ = false;
};

using TCrawlThreadPtr = std::shared_ptr<TBaseDownloadThread>;
