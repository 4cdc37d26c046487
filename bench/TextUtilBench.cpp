// Cutting every record out of a result page with ExtractBetween: throughput in MB/s for
// pages of 0.5 MB and 5 MB. The time must grow linearly with the page size.
#include "engines/PageText.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {
// A result page like the engines send: some markup before the results, then records of
// about 600 bytes, each with three fields among ordinary markup.
std::string MakeResultPage(size_t bytes) {
    std::string page = "<html><head><title>results</title></head><body>";
    page += std::string(2000, ' ');
    for (int n = 0; page.size() < bytes; ++n) {
        std::string id = std::to_string(n);
        page += "<div class=\"result\"><a href=\"/imgres?imgurl=http://pics.example/p" + id +
                ".jpg&imgrefurl=http://site.example/page" + id +
                ".html&h=480&w=640\"><img src=\"/thumb?q=" + id +
                "\" width=\"80\" height=\"60\"></a><br><span class=\"meta\">640 x 480 - 52k "
                "- jpg</span><br><font color=\"#008000\">site.example</font>"
                "<p style=\"margin:0;padding:0;border:0\">" +
                std::string(300, '.') + "</p></div>\n";
    }
    page += "</body></html>";
    return page;
}

// Walks the page as an adapter does: the record marker, then the fields within.
template <typename TText> int CutAllRecords(TText& text) {
    int records = 0;
    std::string url, referrer, size;
    while (ExtractBetween(text, "imgurl=", "&imgrefurl=", url)) {
        ExtractBetween(text, "&imgrefurl=", "&h=", referrer);
        ExtractBetween(text, "<span class=\"meta\">", "</span>", size);
        ++records;
    }
    return records;
}

void CutPageText(benchmark::State& state) {
    const std::string page = MakeResultPage(state.range(0));
    int records = 0;
    for (auto _ : state) {
        TPageText text(page);
        records = CutAllRecords(text);
        benchmark::DoNotOptimize(records);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
    state.counters["records"] = records;
}
BENCHMARK(CutPageText)->Arg(512 * 1024)->Arg(5 * 1024 * 1024)->Unit(benchmark::kMillisecond);

// The same walk on a plain std::string, which moves the rest of the page at every cut;
// shown for comparison at the smaller size only.
void CutPlainString(benchmark::State& state) {
    const std::string page = MakeResultPage(state.range(0));
    for (auto _ : state) {
        std::string text = page;
        benchmark::DoNotOptimize(CutAllRecords(text));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
}
BENCHMARK(CutPlainString)->Arg(512 * 1024)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
