#pragma once
// The Google image search engine: queries from the filter's colour, types and domain
// suffixes and the search's safe-search level; 20 results a page. Everything it does is
// given by its definition (engines/google.json).
#include "web/DefinedDownloadThread.h"

class TGoolgeDownloadThread : public TDefinedDownloadThread {
public:
    // The crawl of the loaded definition named "google".
    TGoolgeDownloadThread(TSearchInfoPtr search, TFilterPtr filter);
};
