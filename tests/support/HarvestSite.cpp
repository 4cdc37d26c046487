/*
 * Builds the site in two phases. Add collects pictures, with generated thumbnail and source bytes,
 * into Pictures_, and HoldPage and PaceSources record how routes will answer. Publish then turns
 * all of it into routes on the TTestServer, asking each engine's crawl adapter for its query and
 * page addresses so the routes match what a crawl requests. It also records the first query's page
 * addresses in FirstQueryPages_, which RequestedPages matches against the server's request log.
 * Held pages block in the shared TGate until ReleaseHeldPages, which the destructor also calls.
 */
#include "HarvestSite.h"

#include "EnginePages.h"
#include "PictureMaker.h"
#include "engines/EngineCatalog.h"

#include <stdexcept>

namespace {
// All sources come from this one host, so SourceRequest finds a source by host and "/name" alone.
const std::string PictureHost = "pics.example.com";
// Answers every page that lists no picture: the page after LastPage and every page of the later
// queries.
const std::string NoResults = "<html><body>No more results.</body></html>";
// Thresholds of the early check: a JPEG is probed past 3 KB, a GIF past 1 KB.
constexpr size_t JpegProbeBytes = 3 * 1024;
constexpr size_t GifProbeBytes = 1024;

std::string WithoutScheme(const std::string& url) {
    size_t scheme = url.find("://");
    return scheme == std::string::npos ? url : url.substr(scheme + 3);
}

std::string Stem(const std::string& name) {
    // For example, "g1.jpg" gives "g1"; a name without a dot gives npos, and substr then returns
    // the whole name.
    return name.substr(0, name.rfind('.'));
}

std::string Extension(const std::string& name) {
    size_t dot = name.rfind('.');
    // No dot gives an empty extension, which SourceBytes rejects.
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// "%3A" and "%2F" for ":" and "/": how PicSearch writes addresses into its links.
std::string Escaped(const std::string& url) {
    std::string escaped;
    for (char c : url) {
        if (c == ':')
            escaped += "%3A";
        else if (c == '/')
            escaped += "%2F";
        else
            escaped += c;
    }
    return escaped;
}

std::string ReferrerOf(const TSitePicture& picture) {
    return "http://site.example.com/" + Stem(picture.Name) + ".html";
}

bool HasSource(const std::string& engine) {
    // The other engines list thumbnails only and get no source address.
    return engine == "google" || engine == "picsearch" || engine == "yahoo";
}

std::string ThumbUrlOf(const std::string& engine, const std::string& name) {
    if (engine == "google")
        return "http://" + EngineHost("google") + "/images?q=tbn:" + Stem(name);
    if (engine == "picsearch")
        return "http://" + EngineHost("picsearch") + "/thumb.cgi?" + Stem(name);
    if (engine == "yahoo")
        return "http://ts.yimg.example/" + Stem(name);
    // Ditto and Clipart read their thumbnails by the prefix of their addresses.
    return ThumbPrefix(engine) + name;
}

// The source file a picture of that fate and format needs; sizes vary with index, so no
// two pictures share their bytes.
std::string SourceBytes(const std::string& extension, TPictureFate fate, int index) {
    std::string bytes;
    if (extension == "jpg") {
        // For example, index 3 makes a 163x120 JPEG; it must pass JpegProbeBytes, or a Saved JPEG
        // would never be probed and accepted.
        bytes = MakeJpeg(160 + index, 120);
        if (bytes.size() <= JpegProbeBytes)
            throw std::runtime_error("a test JPEG is too small to be probed");
    } else if (extension == "png") {
        bytes = MakePng(64 + index, 48, 24);
    } else if (extension == "gif" && fate == TPictureFate::Rejected) {
        // A rejected GIF must pass GifProbeBytes, or the early check would never see it.
        bytes = MakeGif(160 + index, 120, 8);
        if (bytes.size() <= GifProbeBytes)
            throw std::runtime_error("a rejected test GIF is too small to be probed");
    } else if (extension == "gif") {
        // Widths stay between 12 and 19 pixels at depth 2 to keep a saved GIF under the threshold;
        // the size check throws if it ever grows past.
        bytes = MakeGif(12 + index % 8, 12, 2);
        if (bytes.size() > GifProbeBytes)
            throw std::runtime_error("a saved test GIF is large enough to be probed");
    } else {
        throw std::runtime_error("no test picture of type " + extension);
    }
    return bytes;
}
} // namespace

// Only a reference is kept, so the server must outlive the site.
THarvestSite::THarvestSite(TTestServer& server) : Server_(server) {}

THarvestSite::~THarvestSite() {
    // Any server thread still waiting at the gate gets its answer.
    ReleaseHeldPages();
}

const std::vector<std::string>& THarvestSite::Engines() {
    // Publish routes the engines in this order.
    static const std::vector<std::string> engines = {"google", "picsearch", "yahoo", "ditto",
                                                     "clipart"};
    return engines;
}

const TSitePicture& THarvestSite::Add(const std::string& engine, int page, const std::string& name,
                                      TPictureFate fate) {
    // The index is the picture's position before it is added, and it varies the size, thumbnail
    // and source dimensions.
    const int index = int(Pictures_.size());
    TSitePicture picture;
    picture.Engine = engine;
    picture.Page = page;
    picture.Name = name;
    picture.Fate = fate;
    // Distinct sizes, so that a sort by size has one answer.
    picture.SizeKb = engine == "clipart" ? 0 : 20 + 3 * index;
    picture.ThumbUrl = ThumbUrlOf(engine, name);
    // Clipart thumbnails are GIF files; every other engine's are JPEGs.
    picture.ThumbBytes =
        engine == "clipart" ? MakeGif(60 + index, 45, 8) : MakeJpeg(64 + index % 16, 48);
    if (HasSource(engine)) {
        picture.SrcUrl = "http://" + PictureHost + "/" + name;
        picture.SrcBytes = SourceBytes(Extension(name), fate, index);
    } else if (fate != TPictureFate::ThumbOnly) {
        // The throw comes before push_back, so Pictures_ stays unchanged.
        throw std::runtime_error(name + ": Ditto and Clipart list thumbnails only");
    }
    Pictures_.push_back(std::move(picture));
    // The reference holds only until the next Add, which may reallocate Pictures_.
    return Pictures_.back();
}

void THarvestSite::HoldPage(int page) {
    // Only one page can be held, and a later call replaces it; the default -1 matches no page.
    HeldPage_ = page;
}

void THarvestSite::PaceSources(size_t chunkBytes, int pauseMs) {
    // A chunk of 0 turns pacing off, since SourceResponse paces only when it is above 0.
    PaceChunk_ = chunkBytes;
    PacePauseMs_ = pauseMs;
}

int THarvestSite::LastPage() const {
    // An empty site gives 0, so Publish still routes pages 0 and 1.
    int last = 0;
    for (const TSitePicture& picture : Pictures_)
        last = std::max(last, picture.Page);
    return last;
}

std::string THarvestSite::Cell(const TSitePicture& p) const {
    const std::string kb = std::to_string(p.SizeKb);
    // GoogleCell takes the thumbnail as a path, e.g. "/images?q=tbn:g1"; every engine reports
    // 640x480.
    if (p.Engine == "google")
        return GoogleCell(
            p.SrcUrl, ReferrerOf(p), "480", "640", kb,
            p.ThumbUrl.substr(std::string("http://").size() + EngineHost("google").size()));
    if (p.Engine == "picsearch")
        return PicSearchCell(p.ThumbUrl, "640", "480", kb);
    if (p.Engine == "yahoo")
        return YahooResult(WithoutScheme(p.SrcUrl), ReferrerOf(p), p.ThumbUrl,
                           "640 x 480 pixels - " + kb + ".5kB");
    if (p.Engine == "ditto")
        return DittoRow(ReferrerOf(p), p.ThumbUrl, kb);
    // Any engine not matched above is written as Clipart.
    return ClipartCell(p.ThumbUrl);
}

std::string THarvestSite::PageText(const std::string& engine, int page) const {
    std::string cells;
    for (const TSitePicture& picture : Pictures_)
        if (picture.Engine == engine && picture.Page == page)
            cells += Cell(picture);
    if (cells.empty())
        return NoResults;
    if (engine == "clipart")
        return "<html>" + ClipartTableStart() + cells + "</TABLE></html>";
    return "<html><body>" + cells + "</body></html>";
}

TTestResponse THarvestSite::TGate::Pass(std::string body) {
    // Waiting is counted under the lock for HeldCount. The predicate keeps a request waiting
    // through spurious wakeups, and a request that arrives after the release passes at once.
    std::unique_lock lock(Mutex);
    ++Waiting;
    Released.wait(lock, [this] { return !Holding; });
    --Waiting;
    // The body is built only after the release, so the client gets no byte while held.
    return TTestResponse::Ok(std::move(body));
}

TTestResponse THarvestSite::SourceResponse(const TSitePicture& picture) const {
    // A rejected picture comes slowly enough that the early check, reading its first
    // kilobyte, closes the transfer long before the last piece, also on a busy machine;
    // the pauses after the close cost nothing.
    if (picture.Fate == TPictureFate::Rejected)
        return TTestResponse::Slow(picture.SrcBytes, 512, 60);
    // Rejected is checked first, so pacing never changes a rejected picture's rate.
    if (PaceChunk_ > 0)
        return TTestResponse::Slow(picture.SrcBytes, PaceChunk_, PacePauseMs_);
    // For example, "g2.gif" gives "image/gif"; paced responses get no type here.
    std::string type = Extension(picture.Name) == "jpg" ? "jpeg" : Extension(picture.Name);
    return TTestResponse::Ok(picture.SrcBytes, "image/" + type);
}

void THarvestSite::RoutePicture(const TSitePicture& picture) {
    // Every thumbnail is labelled image/jpeg, the Clipart GIFs included.
    Server_.Route(WithoutScheme(picture.ThumbUrl),
                  TTestResponse::Ok(picture.ThumbBytes, "image/jpeg"));
    // Thumbnail-only engines stop here.
    if (picture.SrcUrl.empty())
        return;
    if (picture.Fate == TPictureFate::SourceMissing)
        Server_.Route(WithoutScheme(picture.SrcUrl), TTestResponse::Error(404));
    else
        Server_.Route(WithoutScheme(picture.SrcUrl), SourceResponse(picture));
    // For example, "p1.png" gives "<picsearch host>/info.cgi?cid=p1", with the addresses escaped
    // as PicSearch writes them.
    if (picture.Engine == "picsearch")
        Server_.Route(EngineHost("picsearch") + "/info.cgi?cid=" + Stem(picture.Name),
                      TTestResponse::Ok(
                          PicSearchInfo(Escaped(picture.SrcUrl), Escaped(ReferrerOf(picture)))));
}

void THarvestSite::Publish(const TSearchInfo& search, const TFilterPtr& filter) {
    auto record = std::make_shared<TSearchInfo>(search);
    for (const std::string& engine : Engines()) {
        // The real adapter supplies the exact query and page addresses a crawl will request.
        TCrawlThreadPtr adapter = CreateCrawlThread(FindEngine(engine), record, filter);
        const std::vector<std::string> queries = adapter->QueryUrls();
        for (size_t query = 0; query < queries.size(); ++query)
            for (int page = 0; page <= LastPage() + 1; ++page) {
                const std::string key = WithoutScheme(adapter->PageUrl(queries[query], page));
                // Later queries answer NoResults and stay out of FirstQueryPages_, so
                // RequestedPages ignores them.
                if (query != 0) {
                    Server_.Route(key, TTestResponse::Ok(NoResults));
                    continue;
                }
                FirstQueryPages_[key] = {engine, page};
                std::string text = PageText(engine, page);
                if (page == HeldPage_)
                    Server_.RouteHandler(key, [gate = Gate_, text](const TTestRequest&) {
                        return gate->Pass(text);
                    });
                else
                    Server_.Route(key, TTestResponse::Ok(text));
            }
    }
    // Pictures added after Publish get no routes.
    for (const TSitePicture& picture : Pictures_)
        RoutePicture(picture);
}

void THarvestSite::ReleaseHeldPages() {
    // Holding turns false under the mutex before notify_all, so no waiter misses it, and nothing
    // sets it true again.
    std::lock_guard lock(Gate_->Mutex);
    Gate_->Holding = false;
    Gate_->Released.notify_all();
}

int THarvestSite::HeldCount() const {
    std::lock_guard lock(Gate_->Mutex);
    return Gate_->Waiting;
}

void THarvestSite::ServeMissingSource(const std::string& name) {
    const TSitePicture& picture = Picture(name);
    // Replaces the 404 route; it is always labelled image/jpeg and never paced.
    Server_.Route(WithoutScheme(picture.SrcUrl), TTestResponse::Ok(picture.SrcBytes, "image/jpeg"));
}

const TSitePicture& THarvestSite::Picture(const std::string& name) const {
    // Picture throws on an unknown name, where Find returns nullptr.
    if (const TSitePicture* picture = Find(name))
        return *picture;
    throw std::runtime_error("no picture " + name + " on the site");
}

const TSitePicture* THarvestSite::Find(const std::string& name) const {
    for (const TSitePicture& picture : Pictures_)
        if (picture.Name == name)
            return &picture;
    return nullptr;
}

const TSitePicture* THarvestSite::ByThumbUrl(const std::string& url) const {
    for (const TSitePicture& picture : Pictures_)
        if (picture.ThumbUrl == url)
            return &picture;
    return nullptr;
}

std::vector<int> THarvestSite::RequestedPages(const std::string& engine) const {
    std::vector<int> pages;
    // The request log is in arrival order, so a page requested twice appears twice.
    for (const TTestRequest& request : Server_.Requests()) {
        auto found = FirstQueryPages_.find(request.Host + request.Path);
        if (found != FirstQueryPages_.end() && found->second.Engine == engine)
            pages.push_back(found->second.Page);
    }
    return pages;
}

TTestRequest THarvestSite::SourceRequest(const std::string& name) const {
    const std::string path = "/" + name;
    for (const TTestRequest& request : Server_.Requests())
        if (request.Host == PictureHost && request.Path == path)
            return request;
    // No matching request gives a default TTestRequest.
    return {};
}
