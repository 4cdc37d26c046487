#pragma once
// A small web of the five delivered engines (named as their definitions: "google", ...) on
// the loopback test server, for tests that harvest through the whole program: the result
// pages of one search, PicSearch's information pages, and real thumbnail and source
// picture files. Each picture is given a fate that
// its files bring about under a filter that asks for 16 bits per pixel or more:
//
//     THarvestSite site(server);
//     site.Add("google", 0, "g1.jpg", TPictureFate::Saved);
//     site.Add("google", 0, "g2.gif", TPictureFate::Rejected);
//     site.HoldPage(1);              // page 1 of every engine waits for ReleaseHeldPages()
//     site.Publish(search, filter);  // once the search's keyword and filter are known
//
// Pictures stand on their engine's first query; every other query of the search finds
// nothing, and so does the page after the last page that lists a picture. Names are unique
// across the site: they are the last part of the picture's address, so they are also the
// names the picture list shows.
#include "TestServer.h"
#include "core/Filter.h"
#include "core/SearchInfo.h"
#include "web/SearchControl.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum class TPictureFate {
    // Thumbnail and source picture saved: a JPEG large enough to be probed and accepted, a
    // PNG (never probed) or a GIF smaller than the probe's threshold.
    Saved,
    // Ditto and Clipart list thumbnails only.
    ThumbOnly,
    // The source address answers 404 until ServeMissingSource.
    SourceMissing,
    // An 8-bit GIF beyond the probe's threshold: the early check stops it and the picture's
    // row goes. It is sent slowly, so the cut shows at the server.
    Rejected,
};

struct TSitePicture {
    std::string Engine = "google";
    int Page = 0; // the result page that lists it, counted from 0
    std::string Name;
    TPictureFate Fate = TPictureFate::Saved;
    int SizeKb = 0; // as the engine reports it; 0 for Clipart, which reports none
    std::string ThumbUrl;
    std::string SrcUrl; // empty for thumbnail-only engines
    std::string ThumbBytes;
    std::string SrcBytes;
};

class THarvestSite {
public:
    explicit THarvestSite(TTestServer& server);
    ~THarvestSite(); // releases held pages
    THarvestSite(const THarvestSite&) = delete;
    THarvestSite& operator=(const THarvestSite&) = delete;

    // Adds a picture to result page `page` of its engine. The name's extension decides the
    // source picture's format (".jpg", ".png", ".gif").
    const TSitePicture& Add(const std::string& engine, int page, const std::string& name,
                            TPictureFate fate);
    // Result page `page` of every engine's first query waits, without a byte sent, until
    // ReleaseHeldPages. Call before Publish.
    void HoldPage(int page);
    // Sources of Saved pictures are sent in pieces of chunkBytes with pauseMs between them.
    // Call before Publish.
    void PaceSources(size_t chunkBytes, int pauseMs);
    // Routes everything for the search; filter is the search's filter (nullptr for none).
    void Publish(const TSearchInfo& search, const TFilterPtr& filter);

    void ReleaseHeldPages();
    // Result-page requests waiting at the hold now.
    int HeldCount() const;
    // From now on the source of a SourceMissing picture is there.
    void ServeMissingSource(const std::string& name);

    const std::vector<TSitePicture>& Pictures() const { return Pictures_; }
    const TSitePicture& Picture(const std::string& name) const;
    // The picture of that name, or nullptr.
    const TSitePicture* Find(const std::string& name) const;
    // The picture with that thumbnail address, or nullptr.
    const TSitePicture* ByThumbUrl(const std::string& url) const;
    // The page numbers of the engine's first-query result pages requested so far, in order
    // of arrival.
    std::vector<int> RequestedPages(const std::string& engine) const;
    // The server's request for the picture's source, or an empty request (Method empty)
    // when none came.
    TTestRequest SourceRequest(const std::string& name) const;

    static const std::vector<std::string>& Engines();

private:
    struct TPageKey {
        std::string Engine;
        int Page;
    };
    std::string PageText(const std::string& engine, int page) const;
    std::string Cell(const TSitePicture& picture) const;
    int LastPage() const;
    void RoutePicture(const TSitePicture& picture);
    TTestResponse SourceResponse(const TSitePicture& picture) const;

    TTestServer& Server_;
    std::vector<TSitePicture> Pictures_;
    std::map<std::string, TPageKey> FirstQueryPages_; // host + path -> page
    int HeldPage_ = -1;
    size_t PaceChunk_ = 0;
    int PacePauseMs_ = 0;

    // Where held requests wait. The server's threads share it with the site, so a request
    // let go as the site goes never touches the site itself.
    struct TGate {
        std::mutex Mutex;
        std::condition_variable Released;
        bool Holding = true;
        int Waiting = 0;
        TTestResponse Pass(std::string body);
    };
    std::shared_ptr<TGate> Gate_ = std::make_shared<TGate>();
};
