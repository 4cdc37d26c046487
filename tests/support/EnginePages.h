#pragma once
// Pieces of the engines' result pages, written with the exact markers the adapters cut
// records by: one result each. The tests and the adapter benchmark put pages together
// from them.
#include <string>

// A Google result cell; the thumbnail is a path on the engine's host.
std::string GoogleCell(const std::string& src, const std::string& refer, const std::string& h,
                       const std::string& w, const std::string& sz, const std::string& thumb);
// A PicSearch result cell: thumbnail, width, height and size in KB.
std::string PicSearchCell(const std::string& thumb, const std::string& w, const std::string& h,
                          const std::string& kb);
// A PicSearch information page for one picture.
std::string PicSearchInfo(const std::string& src, const std::string& refer);
// A Yahoo result; dims reads like "640 x 480 pixels - 54.3kB".
std::string YahooResult(const std::string& src, const std::string& refer, const std::string& thumb,
                        const std::string& dims);
// A Ditto result row: the referring link, the thumbnail, a site cell and the size cell.
std::string DittoRow(const std::string& refer, const std::string& thumb, const std::string& kb);
// A Clipart result cell, and the result table's opening marker.
std::string ClipartCell(const std::string& thumb);
std::string ClipartTableStart();

// The server of the loaded engine's result pages ("images.google.com"): the host of its
// definition's query address. The test site serves the engine's pages under it.
std::string EngineHost(const std::string& name);
// What the loaded engine's definition puts before every thumbnail address it reads.
std::string ThumbPrefix(const std::string& name);
