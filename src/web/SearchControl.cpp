#include "web/SearchControl.h"

#include "core/DebugTrace.h"
#include "core/EngineSwitches.h"
#include "core/Globals.h"
#include "database/FilterStore.h"
#include "database/ProvenanceStore.h"
#include "database/SearchStore.h"
#include "engines/EngineCatalog.h"
#include "web/DefinedDownloadThread.h"
#include "web/DownloadPool.h"
#include "web/EnginePageCounter.h"
#include "web/EngineReports.h"
#include "web/PicSearchDownloadThread.h"
#include "web/SearchLeases.h"
#include "web/SearchRequeue.h"

#include <atomic>
#include <filesystem>
#include <system_error>

std::unordered_map<std::string, std::shared_ptr<TCrawlThreadList>> RunningSearches;

namespace {
// The five switches that have fields of their own in the options record, by option key:
// the options file keeps them there, every further engine's in EngineSwitches.
std::atomic<bool>* OwnSwitch(const std::string& key) {
    if (key == "UseGoogle")
        return &IniOptions.UseGoogle;
    if (key == "UsePicSearch")
        return &IniOptions.UsePicSearch;
    if (key == "UseYahoo")
        return &IniOptions.UseYahoo;
    if (key == "UseDitto")
        return &IniOptions.UseDitto;
    if (key == "UseClipart")
        return &IniOptions.UseClipart;
    return nullptr;
}

bool RuledOut(const TEngineDefinition& engine, const TSearchInfo& search, const TFilter* filter) {
    for (const TEngineCondition& condition : engine.SkipWhen)
        if (condition.Holds(search, filter))
            return true;
    return false;
}

// The list of the search, made and entered on its first start.
TCrawlThreadList& ThreadListOf(int searchId) {
    std::shared_ptr<TCrawlThreadList>& list = RunningSearches[std::to_string(searchId)];
    if (!list)
        list = std::make_shared<TCrawlThreadList>();
    return *list;
}

TCrawlThreadList* FindThreadList(int searchId) {
    auto found = RunningSearches.find(std::to_string(searchId));
    return found == RunningSearches.end() ? nullptr : found->second.get();
}

// A resumed search continues from the counters its crawl stored, not from those its
// record held when it was read.
void RefreshPageCounters(TSearchInfo& search) {
    TSearchInfoPtr stored = GetSearchById(search.SearchId).ValueOr(nullptr);
    if (!stored)
        return;
    search.GooglePageNum = stored->GooglePageNum;
    search.PicSearchPageNum = stored->PicSearchPageNum;
    search.YahooPageNum = stored->YahooPageNum;
    search.DittoPageNum = stored->DittoPageNum;
    search.ClipartPageNum = stored->ClipartPageNum;
    search.CorbisPageNum = stored->CorbisPageNum;
}

void MakeSearchFolders(int searchId) {
    std::string folder = GetStorageDir() + std::to_string(searchId) + "/thumbnails/";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        KESTRA_TRACE("cannot create " + folder + ": " + error.message());
}
} // namespace

bool IsEngineOn(const TEngineDefinition& engine) {
    std::atomic<bool>* own = OwnSwitch(engine.OptionKey);
    return own ? own->load() : IsEngineSwitchedOn(engine.OptionKey, engine.OnByDefault);
}

void SwitchEngine(const TEngineDefinition& engine, bool on) {
    if (std::atomic<bool>* own = OwnSwitch(engine.OptionKey))
        *own = on;
    else
        SetEngineSwitch(engine.OptionKey, on);
}

std::vector<TEngineDefinitionPtr> DefinitionsToStart(const TSearchInfo& search,
                                                     const TFilter* filter) {
    std::vector<TEngineDefinitionPtr> engines;
    for (const TEngineDefinitionPtr& engine : CurrentEngines()->Engines) {
        if (!IsEngineOn(*engine) || RuledOut(*engine, search, filter))
            continue;
        // A further engine runs only for the searches it was offered to: those made
        // while it was loaded (see OfferEngines), never one stored before it came.
        if (!ReadPageCounter(search, PageCounterKey(*engine)))
            continue;
        engines.push_back(engine);
    }
    return engines;
}

TCrawlThreadPtr CreateCrawlThread(const TEngineDefinitionPtr& engine, TSearchInfoPtr search,
                                  TFilterPtr filter) {
    // PicSearch keeps a compiled step: its information pages.
    if (engine && engine->Name == TPicSearchDownloadThread::Name)
        return std::make_shared<TPicSearchDownloadThread>(engine, std::move(search),
                                                          std::move(filter));
    return std::make_shared<TDefinedDownloadThread>(engine, std::move(search), std::move(filter));
}

void OfferLoadedEngines(int searchId) {
    std::vector<std::string> names;
    for (const TEngineDefinitionPtr& engine : CurrentEngines()->Engines)
        if (engine->IsFurther())
            names.push_back(engine->Name);
    OfferEngines(searchId, names);
}

namespace {
// Forgets the list's finished threads; true when a thread is left. Holds the list's lock.
bool HasLiveThreads(TCrawlThreadList& list) {
    std::lock_guard lock(list.Mutex);
    std::erase_if(list.Threads,
                  [](const TCrawlThreadPtr& thread) { return !thread || thread->IsFinished(); });
    return !list.Threads.empty();
}

// The stopped run of the search has not ended: a crawl thread or a cancelled job is left.
bool StoppedRunEnding(TCrawlThreadList& list, int searchId) {
    return HasLiveThreads(list) || DownloadPool.EndingJobsOf(searchId) > 0;
}

std::vector<TCrawlThreadPtr> StartNow(TSearchInfo& search, TCrawlThreadList& list) {
    // A filter that cannot be read is not "no filter": the search would store every picture
    // its filter keeps out. It does not start (the store traced why).
    TStoreResult<TFilterPtr> read = GetFilterById(search.FilterId);
    if (!read.Ok())
        return {};
    TFilterPtr filter = *read;
    MakeSearchFolders(search.SearchId);
    RefreshPageCounters(search);
    list.StopAsked = false;
    list.LateJobsCancelled = false;
    // The crawl threads share one copy of the record, so later edits in the window never
    // reach a running crawl.
    auto shared = std::make_shared<TSearchInfo>(search);
    auto requeue = std::make_shared<TSearchRequeue>(shared, filter);
    std::vector<TCrawlThreadPtr> started;
    StartEngineReports(search.SearchId);
    for (const TEngineDefinitionPtr& engine : DefinitionsToStart(search, filter.get())) {
        TCrawlThreadPtr thread = CreateCrawlThread(engine, shared, filter);
        thread->SetRequeue(requeue);
        {
            std::lock_guard lock(list.Mutex);
            list.Threads.push_back(thread);
        }
        thread->Start();
        started.push_back(thread);
    }
    // Without a crawl the pictures still get their files.
    if (started.empty())
        requeue->Run();
    return started;
}
} // namespace

std::vector<TCrawlThreadPtr> StartSearch(TSearchInfo& search) {
    TCrawlThreadList& list = ThreadListOf(search.SearchId);
    if (list.WaitingStart)
        return {};
    // Taken again when this program holds it already: a restart renews it.
    std::optional<std::string> refused = SearchLeases.Take(search.SearchId, search.SearchName);
    list.Refusal = refused.value_or("");
    if (refused) {
        KESTRA_TRACE(*refused);
        return {};
    }
    // A second crawl beside one still ending would ask for the same pages again.
    if (list.StopAsked && StoppedRunEnding(list, search.SearchId)) {
        list.WaitingStart = search;
        return {};
    }
    return StartNow(search, list);
}

std::string SearchStartRefusal(int searchId) {
    TCrawlThreadList* list = FindThreadList(searchId);
    return list ? list->Refusal : std::string();
}

void StopSearch(int searchId) {
    TCrawlThreadList* list = FindThreadList(searchId);
    if (!list)
        return;
    list->WaitingStart.reset();
    list->StopAsked = true;
    list->LateJobsCancelled = false;
    {
        std::lock_guard lock(list->Mutex);
        for (const TCrawlThreadPtr& thread : list->Threads)
            if (thread)
                thread->Terminate();
    }
    DownloadPool.CancelSearchJobs(searchId);
}

TSearchRunState SearchRunState(int searchId) {
    if (searchId <= 0)
        return TSearchRunState::Stopped;
    TCrawlThreadList* list = FindThreadList(searchId);
    if (!list)
        return TSearchRunState::Stopped;
    if (list->WaitingStart)
        return TSearchRunState::Waiting;
    if (!list->StopAsked)
        return HasLiveThreads(*list) ? TSearchRunState::Running : TSearchRunState::Stopped;
    return StoppedRunEnding(*list, searchId) ? TSearchRunState::Stopping : TSearchRunState::Stopped;
}

bool IsSearchRunning(int searchId) {
    if (searchId <= 0)
        return false;
    TCrawlThreadList* list = FindThreadList(searchId);
    if (!list)
        return false;
    return list->WaitingStart || HasLiveThreads(*list);
}

bool SearchMayStart(int searchId) {
    TSearchRunState state = SearchRunState(searchId);
    return state == TSearchRunState::Stopped || state == TSearchRunState::Stopping;
}

bool AnySearchRunning() {
    for (auto& [key, list] : RunningSearches) {
        std::lock_guard lock(list->Mutex);
        for (const TCrawlThreadPtr& thread : list->Threads)
            if (thread && !thread->IsFinished())
                return true;
    }
    return false;
}

bool AnySearchActive() {
    for (auto& [key, list] : RunningSearches) {
        TSearchRunState state = SearchRunState(std::stoi(key));
        if (state == TSearchRunState::Running || state == TSearchRunState::Waiting)
            return true;
    }
    return false;
}

void ServiceLeases() {
    for (int searchId : SearchLeases.TakeLost()) {
        KESTRA_TRACE("search " + std::to_string(searchId) +
                     " stops: another program took its lease after it expired here");
        StopSearch(searchId);
    }
    // A crawl that has ended may have handed over downloads that still run: the lease is
    // kept until they end, or another program resuming the search would fetch them again.
    for (int searchId : SearchLeases.Held())
        if (SearchRunState(searchId) == TSearchRunState::Stopped &&
            DownloadPool.ActiveJobsOf(searchId) == 0)
            SearchLeases.Release(searchId);
}

bool ServiceSearches() {
    ServiceLeases();
    bool waiting = false;
    for (auto& [key, entry] : RunningSearches) {
        TCrawlThreadList& list = *entry;
        if (!list.StopAsked)
            continue;
        const int searchId = std::stoi(key);
        if (HasLiveThreads(list)) {
            waiting = true;
            continue;
        }
        if (!list.LateJobsCancelled) {
            DownloadPool.CancelSearchJobs(searchId);
            list.LateJobsCancelled = true;
        }
        if (DownloadPool.EndingJobsOf(searchId) > 0) {
            waiting = true;
            continue;
        }
        if (!list.WaitingStart)
            continue;
        TSearchInfo search = std::move(*list.WaitingStart);
        list.WaitingStart.reset();
        StartNow(search, list);
    }
    return waiting;
}
