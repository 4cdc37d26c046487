/*
 * Runs one engine's first result page through the crawl's own operations, on a search record used
 * only for this test that holds just the keyword and strict mature filtering, and reports the
 * status, the record count, the error and the time taken. Any exception, including the one for a
 * definition that gives no query, ends as status "failed" instead of leaving the function, and so
 * does an empty body.
 */
#include "web/EngineProbe.h"

#include "core/Globals.h"
#include "web/EngineReports.h"
#include "web/PolitePageFetch.h"
#include "web/SearchControl.h"

#include <chrono>

TEngineProbe ProbeEngine(const TEngineDefinitionPtr& engine, const std::string& keyword) {
    TEngineProbe probe;
    probe.Engine = engine->Caption;
    auto search = std::make_shared<TSearchInfo>();
    search->SearchKeyword = keyword;
    search->MatureType = MatureStrict;
    // The crawl's own operations, on a thread object that is never started.
    TCrawlThreadPtr crawl = CreateCrawlThread(engine, search, nullptr);
    const auto start = std::chrono::steady_clock::now();
    try {
        std::vector<std::string> queries = crawl->QueryUrls();
        if (queries.empty())
            throw std::runtime_error("the definition gives no query for this keyword");
        // Paced and counted like the crawl's own requests, so a test never overruns an
        // engine's limits.
        TPolitePageFetch fetch(crawl->EngineName(), crawl->Politeness());
        fetch.SetHeaders(crawl->RequestHeaders());
        // Only the first query is tried, at page 0, which is the first result page.
        std::string body = fetch.Get(crawl->PageUrl(queries.front(), 0));
        if (body.empty()) {
            probe.Status = "failed";
            probe.Error = fetch.LastError().empty() ? "the page was empty" : fetch.LastError();
        } else {
            TPageText page(std::move(body));
            crawl->PreparePage(page);
            TPageRecords parsed = crawl->ParseRecords(page);
            probe.Records = int(parsed.Records.size());
            probe.Status = probe.Records > 0 ? "OK" : "no records";
            // An error from ParseRecords is reported as it is; when there is none, a page with
            // zero records gets the shared out-of-date text.
            if (!parsed.Error.empty())
                probe.Error = parsed.Error;
            else if (probe.Records == 0)
                probe.Error = NoRecordsError;
        }
    } catch (const std::exception& error) {
        probe.Status = "failed";
        probe.Error = error.what();
    }
    // The time covers the whole attempt, failures included, and uses the steady clock so that
    // changes to the wall clock do not skew it.
    probe.Milliseconds = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count());
    return probe;
}
