#pragma once
// Starting, stopping and watching searches: the crawl threads of every started search.
//
// Threads: everything here runs on the window thread, which alone touches RunningSearches;
// nothing ever waits for a crawl thread on the window thread.
#include "core/Filter.h"
#include "core/SearchInfo.h"
#include "engines/EngineDefinition.h"
#include "web/BaseDownloadThread.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// The crawl threads of one search. Every walk over it holds its lock.
struct TCrawlThreadList {
    std::mutex Mutex;
    // Kept until they have ended, stopped or not.
    std::vector<TCrawlThreadPtr> Threads;
    // The search was asked to stop and has not been started since.
    bool StopAsked = false;
    // Jobs handed over by the stopped crawl after its stop have been cancelled too.
    bool LateJobsCancelled = false;
    // A start asked for while the stopped run was still ending; made once it has ended.
    std::optional<TSearchInfo> WaitingStart;
    // Why the last start did not happen (the search runs in another program); empty when
    // it started.
    std::string Refusal;
};

// SearchId in decimal -> that search's crawl threads. An entry is made on the first start
// of a search and kept. Window thread only.
extern std::unordered_map<std::string, std::shared_ptr<TCrawlThreadList>> RunningSearches;

// Every loaded engine that a start of the search runs, in catalog order: those switched
// on in the options (section Search) whose definitions' conditions (skipWhen) do not rule
// them out for the search and its filter (Ditto never for a search of source pictures
// only); a further engine only when it was offered to the search (see
// OfferLoadedEngines). filter may be nullptr.
std::vector<TEngineDefinitionPtr> DefinitionsToStart(const TSearchInfo& search,
                                                     const TFilter* filter);
// Whether the engine's option switch is on, and setting it. The five engines the program
// was made with keep their switches in the options record (UseGoogle, ...), every further
// engine in EngineSwitches; both are written to section Search of the options file.
bool IsEngineOn(const TEngineDefinition& engine);
void SwitchEngine(const TEngineDefinition& engine, bool on);
// Offers every loaded further engine to a new search (table SearchEngine).
void OfferLoadedEngines(int searchId);

// The crawl thread of the engine, not yet started: every engine's crawl is made here, from
// its definition alone (PicSearch adds its compiled information-page step). engine may be
// nullptr (a definition that did not load): the crawl then has no query.
TCrawlThreadPtr CreateCrawlThread(const TEngineDefinitionPtr& engine, TSearchInfoPtr search,
                                  TFilterPtr filter);

// How far a search is from running. Window thread.
enum class TSearchRunState {
    Stopped,  // nothing of the search runs
    Running,  // crawl threads work
    Stopping, // asked to stop: crawl threads or cancelled download jobs are still ending
    Waiting,  // a start waits for the stopped run to end
};
TSearchRunState SearchRunState(int searchId);

// Starts the crawl threads of a search, once it has taken the search's lease in the catalog
// (SearchLeases.h): a search another program runs (on this machine or another) does not
// start, and SearchStartRefusal tells why. The search's page counters are first refreshed
// from table Search, so that a search stopped and started again continues where its crawl
// stopped. Creates the search's folder and its "thumbnails" folder. The first crawl thread
// queues again the stored pictures that lack their files (SearchRequeue.h) before any page
// is asked for. Returns the threads started (also appended to the search's list in
// RunningSearches). When the search's stopped run is still ending (Stopping), nothing is
// started now: the start waits (Waiting) and ServiceSearches makes it once the run has
// ended; the result is then empty. Window thread.
std::vector<TCrawlThreadPtr> StartSearch(TSearchInfo& search);
// Why the search's last start was refused, in plain words; empty when it started.
std::string SearchStartRefusal(int searchId);
// Asks every crawl thread of the search to stop (the request under way is cut) and cancels
// its download jobs (transfers under way are aborted; the files are fetched at the next
// start). A waiting start is dropped. Waits for nothing: the search counts as running until
// its crawl threads have ended.
void StopSearch(int searchId);
// Forgets the search's finished crawl threads and answers whether the search runs: a crawl
// thread of it has not ended (stopped or not), or a start waits.
bool IsSearchRunning(int searchId);
// True when a start of the search is in order now: it is Stopped or Stopping.
bool SearchMayStart(int searchId);
// True when some search has a crawl thread that has not finished.
bool AnySearchRunning();
// True when some search is Running or Waiting: a stopped run still ending does not count.
bool AnySearchActive();
// Window thread, from time to time while something waits (and on WM_SEARCHFINISHED):
// cancels the download jobs that stopped crawls handed over in their last moments, and
// makes the waiting starts whose stopped runs have ended; gives back the leases of the
// searches that have stopped and stops those whose leases other programs took. True while a
// stop or a start still waits.
bool ServiceSearches();
// Gives back the leases of stopped searches whose downloads have ended and stops the searches whose leases another
// program took (ServiceSearches does it too). Window thread.
void ServiceLeases();
