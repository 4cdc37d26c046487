#pragma once
// The Yahoo image search engine: queries from the adult switch and the filter's size,
// colour and domain suffixes; 20 results a page. Everything it does is given by its
// definition (engines/yahoo.json).
#include "web/DefinedDownloadThread.h"

class TYahooDownloadThread : public TDefinedDownloadThread {
public:
    // The crawl of the loaded definition named "yahoo".
    TYahooDownloadThread(TSearchInfoPtr search, TFilterPtr filter);
};
