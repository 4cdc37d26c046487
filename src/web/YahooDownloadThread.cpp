/*
 * Builds a defined-engine crawl from the catalog entry named "yahoo".
 */
#include "web/YahooDownloadThread.h"

#include "engines/EngineCatalog.h"

TYahooDownloadThread::TYahooDownloadThread(TSearchInfoPtr search, TFilterPtr filter)
    : TDefinedDownloadThread(FindEngine("yahoo"), std::move(search), std::move(filter)) {}
