#pragma once
// What the writers do while the catalog's server cannot be reached.
//
// A server may go away during a harvest: stopped, restarted, its network cut. The writers
// that must not lose what they hold - the group committer with the download workers' row
// updates, a crawl with the records of its page - run their work again with growing pauses
// until the server answers or the outage has lasted CatalogRetryBound. Their callers wait
// meanwhile, so the workers pause and what is held stays bounded by their number. Nothing
// is ever written elsewhere (never to the data folder's Kestra.mdb).
//
// The window hears of it through WM_CATALOGSERVER (AppMessage.h): the server does not
// answer (retrying), answers again, or stayed away past the bound (the writers gave up;
// the window stops the searches). After giving up, a failing write is not retried until one
// has succeeded again, so nothing waits out a second bound for an outage already reported.
//
// Which failures count: TConnection notes on its thread when a statement failed because its
// server connection was lost, or when a server could not be reached at all
// (NoteCatalogUnreachable); any other failure is given back at once.
#include <atomic>
#include <chrono>
#include <functional>

// How long the writers keep trying a server that does not answer.
inline constexpr std::chrono::milliseconds CatalogRetryBound = std::chrono::seconds(60);

// The states WM_CATALOGSERVER carries in its wParam.
enum TCatalogServerState : int {
    CatalogServerAnswers = 0,
    CatalogServerAway = 1, // the writers wait and try again
    CatalogServerLost = 2, // the bound passed: the writers gave up
};

// Marks that the calling thread's last catalog failure was a server out of reach.
void NoteCatalogUnreachable();
// Whether the last attempt RetryWhileCatalogAway ran on this thread failed with the server
// out of reach (and not another way).
bool LastCatalogFailureUnreachable();

// Runs attempt (true when it succeeded) and, while it fails with the server out of reach,
// runs it again after growing pauses until it succeeds, fails another way, the outage has
// lasted the bound, or *stop becomes true. What the last attempt returned.
bool RetryWhileCatalogAway(const std::function<bool()>& attempt,
                           const std::atomic<bool>* stop = nullptr);

// Tests only: a shorter bound; zero restores CatalogRetryBound. Also forgets an outage
// under way.
void SetCatalogRetryBoundForTests(std::chrono::milliseconds bound);
