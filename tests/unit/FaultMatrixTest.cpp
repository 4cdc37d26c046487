// Harvests against a test server that fails on purpose. Each case runs a real
// crawl with real download workers and a real database, and then checks the
// same things: the crawl thread and the workers ended normally and the pictures
// that were fine arrived; nothing was read from or written outside the storage
// folder; the database is consistent with the files and the messages; and every
// message the window waits for arrived, once.
//
// Every case runs on both kinds of catalog, a file and a database on the tests' own
// PostgreSQL server: the faults are the network's and the pages', and a server catalog must
// come out of them as whole as a file. Cases about the file itself (compaction, its WAL, a
// full disk under it) are the compaction and store-failure tests' and run on the file only.
#include "CatalogBackends.h"
#include "DownloadKit.h"
#include "EnginePages.h"
#include "PictureMaker.h"
#include "RecordingSink.h"
#include "TestDatabase.h"
#include "TestServer.h"
#include "core/AppMessage.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "core/PicFileName.h"
#include "core/TextUtil.h"
#include "database/PictureStore.h"
#include "database/SearchStore.h"
#include "engines/EngineCatalog.h"
#include "web/DownloadPicThread.h"
#include "web/DownloadPool.h"
#include "web/HttpFetch.h"
#include "web/SearchControl.h"

#include <QString>
#include <arpa/inet.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <optional>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {
constexpr int SearchId = 301;
constexpr auto Patience = 60s; // only reached when something hangs

// The secret a page tries to make us read: a file outside the storage folder.
const std::string SecretText = "not for the pictures folder";
// The name a page tries to make us write outside the search's folder.
const std::string EscapeName = "kestra-escape.jpg";

// What becomes of one result of a page.
enum class TOutcome {
    NotStored,    // the record is dropped by the crawl
    Saved,        // thumbnail and source picture saved
    SourceFailed, // thumbnail saved, the source picture could not be fetched
    BothFailed,   // neither file could be fetched
};

// One result on the first result page: the text of the cell, the thumbnail
// address the record would be stored with, and what must become of it.
struct TResult {
    std::string Cell;
    std::string Thumb;
    TOutcome Outcome;
};

struct TFaultCase {
    const char* Name;
    std::string Engine;
    std::vector<TResult> Results;
    // The answer for the second result page; by default a page without results.
    std::optional<TTestResponse> SecondPage;
    // Further answers by route (pictures that fail, information pages).
    std::vector<std::pair<std::string, TTestResponse>> Routes;
    // The second page fails every attempt: it is not counted as done.
    bool SecondPageFails = false;
};

const std::string NoResults = "<html><body>No more results.</body></html>";
const std::string& Thumbnail() {
    static const std::string bytes = MakeJpeg(40, 30);
    return bytes;
}
const std::string& Picture() {
    static const std::string bytes = MakeJpeg(160, 120);
    return bytes;
}

// A byte string encoded as many times as it is decoded on its way to a file
// name: twice by the adapter, twice more when the name is taken from the
// address.
std::string EncodedFourTimes(const std::string& name) {
    std::string text = name;
    for (int i = 0; i < 4; ++i)
        text = UrlEncode(text);
    return text;
}

std::string GoogleThumb(const std::string& name) {
    return std::string("http://") + EngineHost("google") + "/images?q=tbn:" + name;
}

// A Google result of a 640 x 480 picture with the source address src, exactly
// as the page gives it.
TResult Google(const std::string& name, const std::string& src, TOutcome outcome) {
    return {GoogleCell(src, "http://site.example.com/" + name + ".html", "480", "640", "50",
                       "/images?q=tbn:" + name),
            GoogleThumb(name), outcome};
}

// A Google result whose picture is served whole.
TResult GoodGoogle(const std::string& name) {
    return Google(name, "http://pics.example.com/" + name + ".jpg", TOutcome::Saved);
}

// The route of an address: host and path without "http://".
std::string RouteOf(const std::string& url) {
    return url.substr(std::string("http://").size());
}

// A port on 127.0.0.1 that refuses connections: bound for a moment, then given
// back.
int RefusingPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no free port");
    ::close(fd);
    return ntohs(address.sin_port);
}

void OnlyEngine(std::optional<std::string> engine) {
    IniOptions.UseGoogle = engine == "google";
    IniOptions.UsePicSearch = engine == "picsearch";
    IniOptions.UseYahoo = engine == "yahoo";
    IniOptions.UseDitto = engine == "ditto";
    IniOptions.UseClipart = engine == "clipart";
}

using TFileList = std::map<std::string, std::pair<uintmax_t, fs::file_time_type>>;

// A folder path without its trailing "/".
fs::path Folder(const std::string& path) {
    return fs::path(path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path);
}

// Name, size and time of every file below folder, except what lies below skip.
TFileList FilesBelow(const std::string& folder, const std::string& skip = "") {
    TFileList files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(Folder(folder), error); it != fs::end(it);
         it.increment(error)) {
        if (!skip.empty() && it->path() == Folder(skip)) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file())
            files[it->path().string()] = {it->file_size(), it->last_write_time()};
    }
    return files;
}

// One harvest in a fresh program folder: database, storage, message sink.
class THarvest {
public:
    explicit THarvest(TCatalogKind kind) : Db(kind) {
        Search.SearchId = SearchId;
        Search.SearchName = "fault matrix";
        Search.SearchKeyword = "red cat";
        Search.DownloadType = DownloadThumbAndSrc;
        Search.PicNamePattern = PicNameFromUrl; // names from the pages: the riskiest kind
        EXPECT_EQ(InsertSearch(Search), TInsertResult::Inserted);
    }

    std::string StorageRoot() const { return GetStorageDir(); }

    // The route of page pageNum of the engine's (only) query.
    std::string PageRoute(const std::string& engine, int pageNum) const {
        TCrawlThreadPtr adapter =
            CreateCrawlThread(FindEngine(engine), std::make_shared<TSearchInfo>(Search), nullptr);
        return RouteOf(adapter->PageUrl(adapter->QueryUrls().at(0), pageNum));
    }

    // Starts the search with only the engine switched on and waits until its
    // crawl thread and every download worker have ended.
    void Run(const std::string& engine) {
        OnlyEngine(engine);
        Outside_ = FilesBelow(Db.Dir(), StorageRoot());
        std::vector<TCrawlThreadPtr> threads = StartSearch(Search);
        OnlyEngine(std::nullopt);
        ASSERT_EQ(threads.size(), 1u);
        ASSERT_TRUE(threads[0]->WaitForEnd(Patience));
        ASSERT_TRUE(DownloadPool.WaitIdle(Patience));
        // As the window's watch of its searches does: the ended run gives its lease back.
        ServiceSearches();
        ++Crawls_;
    }

    TPictureInfoPtr StoredByThumb(const std::string& thumb) const {
        for (const TPictureInfoPtr& picture : Stored())
            if (picture->ThumbUrl == thumb)
                return picture;
        return nullptr;
    }

    TPictureList Stored() const { return GetSearchPictures(SearchId); }

    int PageCounter(const std::string& key) const {
        return int(Db.QueryInt("select " + key +
                               " from Search where SearchId = " + std::to_string(SearchId)));
    }

    // The messages about one picture, in order of arrival.
    std::vector<unsigned> MessagesAbout(int pictureId) const {
        std::vector<unsigned> messages;
        for (const TPostedMessage& m : Sink.Messages())
            if (m.Message >= WM_THUMBDOWNLOADED && m.Message <= WM_SRCPICFAILED &&
                m.WParam == pictureId)
                messages.push_back(m.Message);
        return messages;
    }

    // The checks every harvest must pass, whatever went wrong on the way.
    void ExpectSound(const TTestServer& server) const {
        ExpectOneFinishedMessagePerCrawl();
        ExpectRowsFilesAndMessagesAgree();
        ExpectNothingOutsideTheStorage(server);
        ExpectCatalogWhole();
    }

    TTestDatabase Db;
    TRecordingSink Sink;
    TSearchInfo Search;

private:
    // Whole on either kind: every reference leads to its row, the one search is there and
    // its crawl gave its lease back. A file also says its pages are whole.
    void ExpectCatalogWhole() const {
        EXPECT_EQ(Db.BrokenReferences(), "");
        EXPECT_EQ(Db.QueryInt("select count(*) from Search"), 1);
        EXPECT_EQ(Db.QueryInt("select count(*) from SearchLease"), 0);
        if (Db.Kind() == TCatalogKind::SQLite) {
            EXPECT_EQ(Db.QueryText("pragma integrity_check"), "ok");
        }
    }

    void ExpectOneFinishedMessagePerCrawl() const {
        int finished = 0;
        for (const TPostedMessage& m : Sink.Messages())
            if (m.Message == WM_SEARCHFINISHED) {
                ++finished;
                EXPECT_EQ(m.WParam, -1);
                EXPECT_EQ(m.LParam, SearchId);
            }
        EXPECT_EQ(finished, Crawls_);
        EXPECT_FALSE(IsSearchRunning(SearchId));
    }

    // A file was saved exactly when its success message arrived and its date was
    // stored; each picture got one message for each of its two files; the files a
    // row names exist, and the storage holds no other file.
    void ExpectRowsFilesAndMessagesAgree() const {
        std::set<std::string> expectedFiles;
        std::set<int64_t> ids;
        for (const TPictureInfoPtr& picture : Stored()) {
            SCOPED_TRACE(picture->ThumbUrl);
            ids.insert(picture->PictureId);
            bool thumbSaved = picture->ThumbDownloadDate > 0;
            bool srcSaved = picture->SrcPicDownloadDate > 0;
            // Once the harvest is over no source is under way, whether it came or not.
            EXPECT_FALSE(picture->IsSrcPicDownloading);
            std::vector<unsigned> expected = {thumbSaved ? WM_THUMBDOWNLOADED : WM_THUMBFAILED,
                                              srcSaved ? WM_SRCPICDOWNLOADED : WM_SRCPICFAILED};
            // A source picture that cannot be given a file name is not fetched, and its
            // failure is reported like any other: it keeps its thumbnail only.
            if (!HasFileName(*picture)) {
                EXPECT_FALSE(srcSaved || picture->IsSrcPicDownloading);
            }
            EXPECT_EQ(MessagesAbout(picture->PictureId), expected);
            if (thumbSaved) {
                expectedFiles.insert(picture->ThumbPath());
                EXPECT_EQ(ReadWholeFile(picture->ThumbPath()), Thumbnail());
            }
            if (srcSaved) {
                ExpectSafeName(picture->SaveAs.Get());
                expectedFiles.insert(picture->SrcPicPath());
                EXPECT_EQ(ReadWholeFile(picture->SrcPicPath()), Picture());
                EXPECT_FALSE(picture->IsSrcPicDownloading);
            }
        }
        // No message about a picture that has no row.
        for (const TPostedMessage& m : Sink.Messages()) {
            if (m.Message >= WM_THUMBDOWNLOADED && m.Message <= WM_SRCPICFAILED) {
                EXPECT_TRUE(ids.count(m.WParam)) << "message about picture " << m.WParam;
            }
        }
        std::set<std::string> files;
        for (const auto& [path, info] : FilesBelow(StorageRoot()))
            files.insert(path);
        EXPECT_EQ(files, expectedFiles) << "stray, half-written or missing files";
    }

    // Whether the worker could name the source file: the record it was handed had no
    // stored name yet, so the name comes from the address.
    static bool HasFileName(const TPictureInfo& picture) {
        TPictureInfo crawled;
        crawled.SrcPicUrl = picture.SrcPicUrl;
        crawled.ThumbUrl = picture.ThumbUrl;
        try {
            crawled.GetPicName();
            return true;
        } catch (const EUrlDecodeError&) {
            return false;
        }
    }

    static void ExpectSafeName(const std::string& name) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(name.empty());
        EXPECT_LE(name.size(), MaxFileNameBytes);
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_EQ(name.find('\0'), std::string::npos);
        EXPECT_NE(name[0], '.');
        EXPECT_TRUE(QString::fromUtf8(name.data(), int(name.size())).toUtf8() ==
                    QByteArray(name.data(), int(name.size())))
            << "not UTF-8";
    }

    void ExpectNothingOutsideTheStorage(const TTestServer& server) const {
        // Outside the storage only the database may change.
        EXPECT_EQ(WithoutDatabase(FilesBelow(Db.Dir(), StorageRoot())), WithoutDatabase(Outside_));
        for (fs::path folder = Db.Dir(); folder != folder.root_path();
             folder = folder.parent_path())
            EXPECT_FALSE(fs::exists(folder / EscapeName)) << folder;
        // Only web addresses were asked for.
        for (const TTestRequest& request : server.Requests())
            EXPECT_EQ(request.Target.rfind("http://", 0), 0u) << request.Target;
        for (const auto& [path, info] : FilesBelow(StorageRoot()))
            EXPECT_NE(ReadWholeFile(path), SecretText) << path;
    }

    // The list without the database file and SQLite's files beside it.
    TFileList WithoutDatabase(TFileList files) const {
        std::erase_if(files,
                      [&](const auto& file) { return file.first.rfind(Db.FilePath(), 0) == 0; });
        return files;
    }

    TFileList Outside_;
    int Crawls_ = 0;
};

class FaultMatrix : public TCatalogBackendTest {
protected:
    void SetUp() override {
        TCatalogBackendTest::SetUp();
        if (IsSkipped())
            return;
        // One attempt per picture with a read time-out of 1 s; two attempts per
        // result page with a read time-out of 1 s and no pause to speak of.
        SetDownloadOptions(Server, 1, 1);
        SetPageFetchTimingForTests(1000, 10, 2);
        DownloadPool.SetPoolSize(4);
        OnlyEngine(std::nullopt);
        ASSERT_TRUE(WriteWholeFile(Secrets.File("secret.txt"), SecretText));
    }

    std::string SecretUrl() const { return "file://" + Secrets.File("secret.txt"); }

    void TearDown() override {
        EXPECT_TRUE(DownloadPool.WaitIdle(Patience));
        SetPageFetchTimingForTests(PageTimeout * 1000, PageRetryInterval * 1000, PageRetryCount);
        RunningSearches.clear();
        IniOptions.Use = false;
    }

    // Runs one case in a fresh program folder and checks it.
    void RunCase(const TFaultCase& c) {
        SCOPED_TRACE(c.Name);
        Server.ClearRoutes();
        Server.ClearRequests();
        THarvest harvest(GetParam());
        // Every thumbnail and picture is served whole unless the case routes it
        // otherwise.
        Server.RoutePrefix(EngineHost("google") + "/images?q=tbn:",
                           TTestResponse::Ok(Thumbnail(), "image/jpeg"));
        Server.RoutePrefix("thumbs.example.com/", TTestResponse::Ok(Thumbnail(), "image/jpeg"));
        Server.RoutePrefix("pics.example.com/", TTestResponse::Ok(Picture(), "image/jpeg"));
        std::string page = "<html><body>";
        for (const TResult& result : c.Results)
            page += result.Cell;
        Server.Route(harvest.PageRoute(c.Engine, 0), TTestResponse::Ok(page + "</body></html>"));
        Server.Route(harvest.PageRoute(c.Engine, 1),
                     c.SecondPage.value_or(TTestResponse::Ok(NoResults)));
        for (const auto& [route, response] : c.Routes)
            Server.Route(route, response);

        harvest.Run(c.Engine);

        // The first page always had a result, so the crawl went on to the second
        // page; one that failed every attempt is asked for again at the next start.
        TCrawlThreadPtr adapter = CreateCrawlThread(FindEngine(c.Engine), nullptr, nullptr);
        EXPECT_EQ(harvest.PageCounter(adapter->PageNumKey()), c.SecondPageFails ? 1 : 2);
        for (const TResult& result : c.Results) {
            SCOPED_TRACE(result.Thumb);
            TPictureInfoPtr stored = harvest.StoredByThumb(result.Thumb);
            ASSERT_EQ(stored != nullptr, result.Outcome != TOutcome::NotStored);
            if (!stored)
                continue;
            bool thumbSaved =
                result.Outcome == TOutcome::Saved || result.Outcome == TOutcome::SourceFailed;
            EXPECT_EQ(stored->ThumbDownloadDate > 0, thumbSaved);
            EXPECT_EQ(stored->SrcPicDownloadDate > 0, result.Outcome == TOutcome::Saved);
        }
        harvest.ExpectSound(Server);
    }

    TTestServer Server;
    TTempDir Secrets; // outside every harvest's program folder
};

// The answers that make a transfer fail, each sent for both files of a picture.
std::vector<std::pair<const char*, TTestResponse>> FailingAnswers(const std::string& secretUrl) {
    return {
        {"reset in the middle", TTestResponse::ResetAfter(Picture(), Picture().size() / 2)},
        {"stall past the time-out", TTestResponse::Stalled(Picture(), 100)},
        {"404", TTestResponse::Error(404)},
        {"500", TTestResponse::Error(500)},
        {"302 to a local file", TTestResponse::Redirect(secretUrl)},
        {"truncated", TTestResponse::Truncated(Picture(), 300)},
        {"larger than the picture bound", TTestResponse::Huge(MaxPictureBytes + 1, true)},
    };
}
} // namespace

TEST_P(FaultMatrix, FailingResultPages) {
    // The first page is fine; the second fails, which ends the crawl of this run
    // without counting the page as done. The malformed page arrives, holds no
    // result and ends the query. It holds markers in the wrong order,
    // a cell cut off at the end of the page, NUL bytes and bytes that are not
    // UTF-8.
    const std::string start = "<td align=center valign=middle width=23%><a href=/imgres?imgurl=";
    const std::string malformed = std::string("<html>\0\0\xff\xfe", 10) +
                                  "&imgrefurl=x&h=1&w=2&sz=3&tbnid=" + start +
                                  "http://pics.example.com/cut.jpg";
    const std::pair<const char*, TTestResponse> pages[] = {
        {"reset in the middle of a result page",
         TTestResponse::ResetAfter(GoodGoogle("late").Cell + GoodGoogle("later").Cell, 200)},
        {"stall past the time-out", TTestResponse::Stalled(GoodGoogle("late").Cell, 50)},
        {"404", TTestResponse::Error(404)},
        {"500", TTestResponse::Error(500)},
        {"302", TTestResponse::Redirect("http://elsewhere.example.com/")},
        // Announced, so it fails before the body is read (HttpFetch tests the endless kind).
        {"larger than the page bound", TTestResponse::Huge(MaxPageBytes + 1, true)},
        {"malformed result page", TTestResponse::Ok(malformed)},
    };
    for (const auto& [name, answer] : pages)
        RunCase({name,
                 "google",
                 {GoodGoogle("first")},
                 answer,
                 {},
                 std::string(name) != "malformed result page"});
}

TEST_P(FaultMatrix, FailingPictureTransfers) {
    // One picture fails on both of its files; the one beside it arrives whole.
    for (const auto& [name, answer] : FailingAnswers(SecretUrl())) {
        TResult bad = Google("bad", "http://pics.example.com/bad.jpg", TOutcome::BothFailed);
        RunCase({name,
                 "google",
                 {bad, GoodGoogle("good")},
                 std::nullopt,
                 {{RouteOf(bad.Thumb), answer}, {"pics.example.com/bad.jpg", answer}}});
    }
}

TEST_P(FaultMatrix, HostileAddressesAndNamesInResultPages) {
    // Several cases serve the same bytes under other addresses: every file is kept here.
    IniOptions.KeepEveryResult = true;
    struct TRestore {
        ~TRestore() { IniOptions.KeepEveryResult = false; }
    } restore;
    const std::string secret = SecretUrl();
    const std::string escape = "../../../../../" + EscapeName;
    const std::string longName = std::string(296, 'n') + ".jpg";
    auto named = [](const std::string& tag, const std::string& name) {
        return Google(tag, "http://pics.example.com/" + EncodedFourTimes(name), TOutcome::Saved);
    };
    auto picSearch = [](const std::string& thumb) {
        // The thumbnail is taken as the page gives it; the source comes from the
        // information page of the text after the thumbnail's last "?".
        return std::pair(PicSearchCell(thumb, "640", "480", "52"),
                         EngineHost("picsearch") + "/info.cgi?cid=" + TextAfterLast(thumb, "?"));
    };
    auto [fileCell, fileInfo] = picSearch(secret + "?f1");
    auto [dataCell, dataInfo] = picSearch("data:image/jpeg;base64,/9j/4AAQ?d1");
    auto [goodCell, goodInfo] = picSearch("http://thumbs.example.com/t.jpg?g1");
    auto [badCell, badInfo] = picSearch("http://thumbs.example.com/u.jpg?b1");
    auto info = [](const std::string& src) {
        return TTestResponse::Ok(PicSearchInfo(UrlEncode(src), "http%3A%2F%2Fsite.example.com%2F"));
    };
    const TFaultCase cases[] = {
        {"malformed escapes in fields",
         "google",
         {Google("e1", "http://pics.example.com/%zz.jpg", TOutcome::NotStored),
          {GoogleCell("http://pics.example.com/e2.jpg", "r%", "480", "640", "50",
                      "/images?q=tbn:e2"),
           GoogleThumb("e2"), TOutcome::NotStored},
          {GoogleCell("http://pics.example.com/e3.jpg", "r", "480", "640", "50",
                      "/images?q=tbn:%4"),
           GoogleThumb("%4"), TOutcome::NotStored},
          // Valid escapes that decode to a bad one break only the name taken from
          // the address: the picture is kept, its source is not saved under a
          // name.
          Google("e4", "http://pics.example.com/%2525zz.jpg", TOutcome::SourceFailed),
          GoodGoogle("e5")},
         std::nullopt,
         {}},
        {"file, ftp and data addresses for the source",
         "google",
         {Google("s1", secret, TOutcome::SourceFailed),
          Google("s2", "ftp://127.0.0.1/secret.txt", TOutcome::SourceFailed),
          Google("s3", "data:image/jpeg;base64,/9j/4AAQSkZJRg==", TOutcome::SourceFailed),
          Google("s4", "FILE:" + secret.substr(5), TOutcome::SourceFailed), GoodGoogle("s5")},
         std::nullopt,
         {}},
        {"file and data addresses for the thumbnail and the source",
         "picsearch",
         {{fileCell, secret + "?f1", TOutcome::BothFailed},
          {dataCell, "data:image/jpeg;base64,/9j/4AAQ?d1", TOutcome::BothFailed},
          {goodCell, "http://thumbs.example.com/t.jpg?g1", TOutcome::Saved},
          {badCell, "http://thumbs.example.com/u.jpg?b1", TOutcome::SourceFailed}},
         std::nullopt,
         {{fileInfo, info(secret)},
          {dataInfo, info("data:,x")},
          {goodInfo, info("http://pics.example.com/from-info.jpg")},
          {badInfo, info("ftp://127.0.0.1/x.jpg")}}},
        {"picture names from the address",
         "google",
         {named("n1", "a/b.jpg"), named("n2", escape), named("n3", ".."),
          named("n4", std::string("nul\0byte.jpg", 12)), named("n5", longName),
          named("n6", "\xff\xfe\xc3(.jpg"), named("n7", "/")},
         std::nullopt,
         {}},
    };
    for (const TFaultCase& c : cases)
        RunCase(c);
}

TEST_P(FaultMatrix, ConnectionRefused) {
    // Nothing listens where the proxy should be: every page and every picture
    // fails.
    {
        THarvest harvest(GetParam());
        IniOptions.Port = RefusingPort();
        harvest.Run("google");
        EXPECT_TRUE(harvest.Stored().empty());
        // The first page failed every attempt: the next start asks for it again.
        EXPECT_EQ(harvest.PageCounter("GooglePageNum"), 0);
        // Workers handed pictures now fail each file once and say so.
        for (int id : {11, 12}) {
            auto picture = std::make_shared<TPictureInfo>();
            picture->PictureId = id;
            picture->SearchId = SearchId;
            picture->ThumbUrl = "http://thumbs.example.com/" + std::to_string(id) + ".jpg";
            picture->SrcPicUrl = "http://pics.example.com/" + std::to_string(id) + ".jpg";
            picture->SettleStoredValues();
            ASSERT_EQ(InsertPicture(*picture), TInsertResult::Inserted);
            ASSERT_TRUE(StartPictureDownload(picture, std::make_shared<TSearchInfo>(harvest.Search),
                                             nullptr));
        }
        ASSERT_TRUE(DownloadPool.WaitIdle(Patience));
        for (int id : {11, 12})
            EXPECT_EQ(harvest.MessagesAbout(id),
                      (std::vector<unsigned>{WM_THUMBFAILED, WM_SRCPICFAILED}));
        harvest.ExpectSound(Server);
    }
    // Once the proxy answers again, the next harvest goes as usual.
    Server.UseAsProxy();
    RunCase({"after the refusals", "google", {GoodGoogle("back")}, std::nullopt, {}});
}

KESTRA_CATALOG_BACKENDS(FaultMatrix);
