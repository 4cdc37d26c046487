#pragma once
// The Ditto picture search engine: thumbnails with their referring page and file size;
// 9 results a page; not run for searches of source pictures only. Everything it does is
// given by its definition (engines/ditto.json).
#include "web/DefinedDownloadThread.h"

class TDittoDownloadThread : public TDefinedDownloadThread {
public:
    // The crawl of the loaded definition named "ditto".
    TDittoDownloadThread(TSearchInfoPtr search, TFilterPtr filter);

    // "http://" + the Ditto thumbnail host + "/GI/": every thumbnail address begins so.
    static std::string ThumbPrefix();
};
