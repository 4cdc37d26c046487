// Cutting a result page by an engine definition, as the crawl does, on any page: the first
// byte picks one of the delivered definitions (HTML and JSON kinds), the rest is the page.
// Every record cut is checked as the compiled adapters' are (AdapterFuzz.h), and an HTML
// page is consumed by each cut, never grown.
#include "AdapterFuzz.h"
#include "core/DebugTrace.h"
#include "engines/EngineCatalog.h"
#include "web/DefinedDownloadThread.h"

#include <filesystem>

namespace {
// The definitions delivered beside the fuzz program (fuzz/CMakeLists.txt copies them).
const std::vector<TEngineDefinitionPtr>& Definitions() {
    static const std::vector<TEngineDefinitionPtr> engines = [] {
        // A record dropped for a bad escape is traced; millions of lines would only slow
        // the run.
        SetTraceSink([](const std::string&) {});
        std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
        TEngineCatalog catalog = ReadEngineCatalog({(exe.parent_path() / "engines/").string()});
        FUZZ_CHECK(catalog.Engines.size() >= 7 && catalog.Report.empty());
        return catalog.Engines;
    }();
    return engines;
}

TSearchInfoPtr Search() {
    static const TSearchInfoPtr search = [] {
        auto made = std::make_shared<TSearchInfo>();
        made->SearchId = 1;
        made->SearchKeyword = "cat";
        return made;
    }();
    return search;
}

// The HTML cut one record at a time, as ParseRecords runs it, with the page checked.
void CutEachRecord(const TDefinedDownloadThread& adapter, TPageText& page) {
    for (int i = 0; i <= adapter.PageSize(); ++i) {
        size_t before = page.Size();
        try {
            TPictureInfoPtr record = adapter.ParseNext(page);
            FUZZ_CHECK(record != nullptr);
            fuzz::CheckRecord(*record);
        } catch (const EUrlDecodeError&) {
            // the crawl drops that record and goes on
        }
        FUZZ_CHECK(page.Size() <= before);
    }
}

// A JSON page read whole, as the crawl reads it: only valid records come out.
void ReadAllRecords(const TDefinedDownloadThread& adapter, TPageText& page) {
    TPageRecords records = adapter.ParseRecords(page);
    for (const TPictureInfoPtr& record : records.Records) {
        FUZZ_CHECK(record->IsValid());
        fuzz::CheckRecord(*record);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const auto& engines = Definitions();
    TDefinedDownloadThread adapter(engines[data[0] % engines.size()], Search(), nullptr);
    TPageText page(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    adapter.PreparePage(page);
    if (adapter.Engine->Kind == TEngineDefinition::TKind::Html)
        CutEachRecord(adapter, page);
    else
        ReadAllRecords(adapter, page);
    return 0;
}
