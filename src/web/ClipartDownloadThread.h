#pragma once
// The Clipart gallery engine: thumbnails only, from the result table of the page (what
// follows the last table marker, so that thumbnails above the results are never read);
// 9 results a page. Everything it does is given by its definition (engines/clipart.json).
#include "web/DefinedDownloadThread.h"

class TClipartDownloadThread : public TDefinedDownloadThread {
public:
    // The crawl of the loaded definition named "clipart".
    TClipartDownloadThread(TSearchInfoPtr search, TFilterPtr filter);

    // "http://" + the Clipart host + the gallery's thumbnail folder.
    static std::string ThumbPrefix();
    static constexpr const char* TableMarker =
        "<TABLE CELLSPACING=\"2\" CELLPADDING=\"2\" BORDER=\"0\">";
};
