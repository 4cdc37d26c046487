/*
 * Binds the generic defined-engine crawl to the definition found as "google".
 */
#include "web/GoolgeDownloadThread.h"

#include "engines/EngineCatalog.h"

TGoolgeDownloadThread::TGoolgeDownloadThread(TSearchInfoPtr search, TFilterPtr filter)
    : TDefinedDownloadThread(FindEngine("google"), std::move(search), std::move(filter)) {}
