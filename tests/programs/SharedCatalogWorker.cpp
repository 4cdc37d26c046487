// A real process for the shared-catalog tests: one Kestra's crawl of one search, reduced to
// what the catalog sees. It takes the search's lease as a start does (and keeps renewing it),
// then goes through the search's result pages from its stored page counter: each page's ten
// results are stored in one transaction, as a crawl stores a page, and the counter is
// stored after it. It gives the lease back at the end.
//
//     SharedCatalogWorker <postgresql://... address> <search id> <pages> <lease seconds>
//                         <ms per page>
//
// Prints "page N" after each stored page. Exits 0 at the end, 3 when the search runs in
// another program (the refusal on standard output), 1 when a page could not be stored, 2 on
// wrong arguments.
#include "core/CatalogLocation.h"
#include "core/DateTime.h"
#include "core/PictureInfo.h"
#include "database/NewPictureStore.h"
#include "database/SearchStore.h"
#include "web/SearchLeases.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {
bool StorePage(int searchId, int page) {
    std::vector<TPictureInfoPtr> records;
    for (int n = 0; n < 10; ++n) {
        auto record = std::make_shared<TPictureInfo>();
        record->SearchId = searchId;
        record->SrcPicUrl = "http://127.0.0.1/s" + std::to_string(searchId) + "/p" +
                            std::to_string(page) + "/" + std::to_string(n) + ".jpg";
        record->SettleStoredValues();
        records.push_back(record);
    }
    for (TNewPictureOutcome outcome : StoreNewPictures(records, Now()))
        if (outcome == TNewPictureOutcome::Failed)
            return false;
    return SetSearchPageNum(page + 1, searchId, TSearchPageCounter::Google);
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s <address> <search> <pages> <lease seconds> <ms>\n",
                     argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    std::string problem;
    const std::optional<TCatalogLocation> catalog = ParseCatalogAddress(argv[1], problem);
    if (!catalog)
        return 2;
    SetCurrentCatalog(*catalog);
    const int searchId = std::stoi(argv[2]), pages = std::stoi(argv[3]);
    SearchLeases.SetSeconds(std::stod(argv[4]));
    const auto pause = std::chrono::milliseconds(std::stoi(argv[5]));
    if (std::optional<std::string> refused = SearchLeases.Take(searchId, "worker")) {
        std::printf("%s\n", refused->c_str());
        return 3;
    }
    const TSearchInfoPtr search = GetSearchById(searchId).ValueOr(nullptr);
    for (int page = search ? search->GooglePageNum : 0; page < pages; ++page) {
        if (!StorePage(searchId, page))
            return 1;
        std::printf("page %d\n", page);
        std::fflush(stdout);
        std::this_thread::sleep_for(pause);
    }
    SearchLeases.ReleaseAll();
    return 0;
}
