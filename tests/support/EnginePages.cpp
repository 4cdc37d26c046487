/*
 * Writes one result's HTML per engine by pasting the arguments into fixed markup, with no
 * escaping, so callers pass each value in the form the adapter should read. EngineHost and
 * ThumbPrefix instead read the loaded engine definitions through FindEngine, so tests follow the
 * definitions rather than fixed hosts and prefixes. Both throw when the engine catalog has no such
 * engine, which means the engines must be loaded before they are called.
 */
#include "EnginePages.h"

#include "engines/EngineCatalog.h"
#include "web/UrlHost.h"

#include <stdexcept>

std::string GoogleCell(const std::string& src, const std::string& refer, const std::string& h,
                       const std::string& w, const std::string& sz, const std::string& thumb) {
    // The href is unquoted, so src, refer and thumb must hold no spaces or '>', and an '&' inside
    // src or refer would start a new parameter.
    return "<td align=center valign=middle width=23%><a href=/imgres?imgurl=" + src +
           "&imgrefurl=" + refer + "&h=" + h + "&w=" + w + "&sz=" + sz +
           "&tbnid=Xy1:&start=0 target=_blank><img src=" + thumb +
           " width=120 height=90></a><br>some text</td>\n";
}

std::string PicSearchCell(const std::string& thumb, const std::string& w, const std::string& h,
                          const std::string& kb) {
    // For example, w "640", h "480" and kb "23" read "640&nbsp;x&nbsp;480&nbsp;&nbsp; 23&nbsp;kb".
    return "<td><a href=\"info.cgi?q=cat&id=1\"><img width=100 height=75 src=\"" + thumb +
           "\" border=0></a><br><font face=\"arial,sans-serif\" size=-1>" + w + "&nbsp;x&nbsp;" +
           h + "&nbsp;&nbsp; " + kb + "&nbsp;kb</font></td>\n";
}

std::string PicSearchInfo(const std::string& src, const std::string& refer) {
    // src and refer go in as given; HarvestSite passes them already percent-escaped.
    return "<html><a href=\"/go?&iurl=" + src + "&purl=" + refer + "&fs=52\">full size</a></html>";
}

std::string YahooResult(const std::string& src, const std::string& refer, const std::string& thumb,
                        const std::string& dims) {
    // The source address after imgurl= goes in as given; HarvestSite passes it without its scheme.
    return "<li><a href=\"/r?&imgurl=" + src + "&size=12k&rurl=" + refer + "&p=cat\"><img src=\"" +
           thumb + "\" width=\"110\" height=\"80\"></a><cite>site</cite><em>" + dims +
           "</em></li>\n";
}

std::string DittoRow(const std::string& refer, const std::string& thumb, const std::string& kb) {
    return "<tr><td><A HREF=\"" + refer + "\" target=\"_blank\"><img src=\"" + thumb +
           "\" border=0></a></td><td><font size=\"1\">site.example.com</font></td>"
           "<td><font size=\"1\">" +
           kb + " KB</font></td></tr>\n";
}

std::string ClipartCell(const std::string& thumb) {
    return "<td><img src=\"" + thumb + "\" alt=\"clip\"></td>\n";
}

std::string ClipartTableStart() {
    return "<TABLE CELLSPACING=\"2\" CELLPADDING=\"2\" BORDER=\"0\">";
}

namespace {
// Throws instead of returning null, so a test fails with the engine's name when the catalog lacks
// it.
const TEngineDefinition& LoadedEngine(const std::string& name) {
    TEngineDefinitionPtr engine = FindEngine(name);
    if (!engine)
        throw std::runtime_error("no engine " + name + " is loaded");
    return *engine;
}
} // namespace

std::string EngineHost(const std::string& name) {
    return UrlHostName(LoadedEngine(name).Address);
}

std::string ThumbPrefix(const std::string& name) {
    // The first step whose Field is "thumbnail" decides, and its Prepend is returned even when
    // empty.
    for (const TFieldRule& step : LoadedEngine(name).Steps)
        if (step.Field == "thumbnail")
            return step.Prepend;
    throw std::runtime_error("engine " + name + " reads no thumbnail");
}
