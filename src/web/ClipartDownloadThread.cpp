/*
 * Sets up the Clipart crawl from the loaded "clipart" definition and builds the gallery's
 * thumbnail prefix from the Clipart host.
 */
#include "web/ClipartDownloadThread.h"

#include "engines/EngineCatalog.h"
#include "web/EngineHosts.h"

TClipartDownloadThread::TClipartDownloadThread(TSearchInfoPtr search, TFilterPtr filter)
    : TDefinedDownloadThread(FindEngine("clipart"), std::move(search), std::move(filter)) {}

std::string TClipartDownloadThread::ThumbPrefix() {
    return std::string("http://") + ClipartHost + "/gallery/ImageFolio31_files/gallery/";
}
