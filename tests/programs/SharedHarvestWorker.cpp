// A real process for the shared-catalog harvest tests: one Kestra harvesting one search, with
// the program's own crawl threads and download workers, from the tests' loopback site (the
// test server as its proxy, the Google engine alone) into a catalog on the tests' PostgreSQL
// server, its files in a storage folder of its own. It starts the search as the window's
// Start does, lease and all, services it as the window's watch does, and ends when the
// search's crawl and downloads have ended.
//
//     SharedHarvestWorker <postgresql://... address> <search id> <proxy port>
//                         <storage folder> <lease seconds>
//
// Prints "started" once the search runs. Exits 0 at the end, 3 when the search runs in
// another program (the refusal on standard output), 2 on wrong arguments or a catalog that
// cannot be used.
#include "DownloadKit.h"
#include "core/CatalogLocation.h"
#include "core/Globals.h"
#include "database/SearchStore.h"
#include "web/DownloadPool.h"
#include "web/SearchControl.h"
#include "web/SearchLeases.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {
bool Busy(int searchId) {
    return IsSearchRunning(searchId) || DownloadPool.ActiveJobsOf(searchId) > 0;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s <address> <search> <proxy port> <storage> <lease s>\n",
                     argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    SeedRandom();
    std::string problem;
    const std::optional<TCatalogLocation> catalog = ParseCatalogAddress(argv[1], problem);
    if (!catalog)
        return 2;
    SetCurrentCatalog(*catalog);
    const int searchId = std::stoi(argv[2]);
    SetGoogleHarvestOptions(std::stoi(argv[3]), 1, 30);
    IniOptions.Dir = argv[4];
    SearchLeases.SetSeconds(std::stod(argv[5]));
    const TSearchInfoPtr search = GetSearchById(searchId).ValueOr(nullptr);
    if (!search)
        return 2;
    if (StartSearch(*search).empty()) {
        std::printf("%s\n", SearchStartRefusal(searchId).c_str());
        return 3;
    }
    std::printf("started\n");
    std::fflush(stdout);
    while (Busy(searchId)) {
        ServiceSearches();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ServiceSearches();
    SearchLeases.ReleaseAll();
    DownloadPool.Shutdown();
    return 0;
}
