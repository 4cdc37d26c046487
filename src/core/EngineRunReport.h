#pragma once
// What one engine did in a search's last run.
#include <string>

struct TEngineRunReport {
    std::string Engine; // the engine's caption
    int PagesFetched = 0;
    int RecordsFound = 0; // valid records read from the pages
    int RecordsKept = 0;  // records that passed the filter and were stored
    std::string LastError;
    int RecordsHeld = 0; // records passed over: the search held their address
};
