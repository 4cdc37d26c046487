// Each engine adapter's ParseNext over one large result page, until the page holds no
// further result: throughput in MB/s for pages of 1,000 and 10,000 results. The time must
// grow linearly with the number of results.
#include "EnginePages.h"
#include "engines/EngineCatalog.h"
#include "web/SearchControl.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {
// Ordinary markup between two results, as the engines' pages carry (about 300 bytes).
const std::string Filler = "<div class=\"meta\" style=\"margin:0;padding:2px\"><span>" +
                           std::string(220, '.') + "</span></div>\n";

// Builds result n in the named engine's markup; n goes into each URL and id, so no two results on
// a page are alike.
std::string Result(const std::string& engine, int n) {
    const std::string id = std::to_string(n);
    if (engine == "google")
        return GoogleCell("http://pics.example.com/p" + id + ".jpg",
                          "http%3A%2F%2Fsite.example.com%2Fpage" + id + ".html", "480", "640", "52",
                          "/images?q=tbn:" + id);
    if (engine == "picsearch")
        return PicSearchCell("http://www.picsearch.com/thumb.cgi?" + id, " 640", "480", " 52");
    if (engine == "yahoo")
        return YahooResult("pics.example.com/p" + id + ".jpg",
                           "http%3A%2F%2Fsite.example.com%2Fpage" + id + ".html",
                           "http://ts.yimg.example/t?id=" + id, "640 x 480 pixels - 54.3kB");
    if (engine == "ditto")
        return DittoRow("http://site.example.com/page" + id + ".html",
                        ThumbPrefix("ditto") + "p" + id + ".jpg", "52");
    // Any engine name not matched above, "clipart" included, gets a clipart cell.
    return ClipartCell(ThumbPrefix("clipart") + "animals/p" + id + ".gif");
}

// Each result is followed by Filler, so the page grows linearly: 1,000 results give 1,000 cells
// and 1,001 fillers between the head and the closing tags.
std::string ResultPage(const std::string& engine, int results) {
    std::string page = "<html><head><title>results</title></head><body>" + Filler;
    // Only the clipart page gets the table start ahead of its cells.
    if (engine == "clipart")
        page += ClipartTableStart();
    for (int n = 0; n < results; ++n)
        page += Result(engine, n) + Filler;
    return page + "</body></html>";
}

void ParseWholePage(benchmark::State& state, const std::string& engine) {
    const int results = int(state.range(0));
    // The page and the adapter are built once, outside the timed loop.
    const std::string page = ResultPage(engine, results);
    auto search = std::make_shared<TSearchInfo>();
    search->SearchKeyword = "cat";
    TCrawlThreadPtr adapter = CreateCrawlThread(FindEngine(engine), search, nullptr);
    int found = 0;
    for (auto _ : state) {
        // A new TPageText for each pass gives ParseNext the whole page again; building it from
        // page is inside the timing.
        TPageText text(page);
        adapter->PreparePage(text);
        found = 0;
        // Counts results until ParseNext returns one that is not valid.
        while (adapter->ParseNext(text)->IsValid())
            ++found;
        benchmark::DoNotOptimize(found);
    }
    // Checks only the last pass's count; a page that yields fewer or more results than it holds
    // marks the run as failed.
    if (found != results)
        state.SkipWithError("the page did not yield every result");
    // Every pass reads the whole page, so the reported rate is iterations times page size over the
    // time.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
    state.counters["results"] = found;
    state.counters["page_KB"] = double(page.size()) / 1024;
}

void Google(benchmark::State& state) {
    ParseWholePage(state, "google");
}
void PicSearch(benchmark::State& state) {
    ParseWholePage(state, "picsearch");
}
void Yahoo(benchmark::State& state) {
    ParseWholePage(state, "yahoo");
}
void Ditto(benchmark::State& state) {
    ParseWholePage(state, "ditto");
}
void Clipart(benchmark::State& state) {
    ParseWholePage(state, "clipart");
}
} // namespace

// Each adapter runs at 1,000 and 10,000 results, reported in milliseconds.
BENCHMARK(Google)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(PicSearch)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Yahoo)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Ditto)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Clipart)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
