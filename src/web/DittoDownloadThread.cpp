/*
 * Binds the definition-driven crawl to the loaded engine named "ditto", and builds the fixed
 * thumbnail address prefix from DittoThumbHost.
 */
#include "web/DittoDownloadThread.h"

#include "engines/EngineCatalog.h"
#include "web/EngineHosts.h"

TDittoDownloadThread::TDittoDownloadThread(TSearchInfoPtr search, TFilterPtr filter)
    : TDefinedDownloadThread(FindEngine("ditto"), std::move(search), std::move(filter)) {}

std::string TDittoDownloadThread::ThumbPrefix() {
    return std::string("http://") + DittoThumbHost + "/GI/";
}
