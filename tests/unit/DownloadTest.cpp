// The picture download workers against the loopback test server and a real database:
// what each download mode fetches, the files, rows and messages, retries, the bound on
// transfers at once, stops, on-demand downloads and how files are written. Every test runs
// over both kinds of catalog: a file and a database on the tests' own PostgreSQL server.
#include "web/DownloadPicThread.h"

#include "CatalogBackends.h"
#include "DownloadKit.h"
#include "PictureMaker.h"
#include "RecordingSink.h"
#include "TestDatabase.h"
#include "TestServer.h"
#include "core/AppMessage.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "database/PictureStore.h"
#include "web/DownloadPool.h"
#include "web/HttpFetch.h"
#include "web/PictureFileDownload.h"
#include "web/PictureFileSave.h"
#include "web/ReceivedPictureType.h"
#include "web/Sha256.h"

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {
constexpr auto Patience = 20s; // only ever reached when something is wrong

std::string ThumbUrlOf(int n) {
    return "http://thumbs.example.com/t" + std::to_string(n) + ".jpg";
}
std::string SrcUrlOf(int n) {
    return "http://pics.example.com/p" + std::to_string(n) + ".jpg";
}
std::string RouteOf(const std::string& url) {
    return url.substr(std::string("http://").size());
}

// The picture messages posted about one picture, in order (speed reports left out).
std::vector<unsigned> MessagesAbout(const TRecordingSink& sink, int pictureId) {
    std::vector<unsigned> messages;
    for (const auto& m : sink.Messages())
        if (m.Message != WM_DOWNLOADSPEED && m.WParam == pictureId)
            messages.push_back(m.Message);
    return messages;
}

// The pictures whose files were asked for, in the order the requests arrived.
std::vector<std::string> RequestedPaths(const TTestServer& server) {
    std::vector<std::string> paths;
    for (const auto& request : server.Requests())
        paths.push_back(request.Host + request.Path);
    return paths;
}

bool HasPartFile(const std::string& folder) {
    for (const auto& name : FolderEntries(folder))
        if (name.rfind(PartFilePrefix, 0) == 0)
            return true;
    return false;
}

long long FileTimeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_mtime) : -1;
}

// Holds requests at the server until the test lets them through, and counts how many are
// held at once.
class TGate {
public:
    TTestServer::THandler Handler(TTestResponse response) {
        return [this, response](const TTestRequest&) {
            Pass();
            return response;
        };
    }
    void Pass() {
        std::unique_lock lock(Mutex_);
        ++Arrived_;
        ++Held_;
        MostHeld_ = std::max(MostHeld_, Held_);
        Changed_.notify_all();
        Changed_.wait(lock, [this] { return Open_ || Permits_ > 0; });
        if (!Open_)
            --Permits_;
        --Held_;
        Changed_.notify_all();
    }
    void Allow(int requests) {
        std::lock_guard lock(Mutex_);
        Permits_ += requests;
        Changed_.notify_all();
    }
    void Open() {
        std::lock_guard lock(Mutex_);
        Open_ = true;
        Changed_.notify_all();
    }
    // Waits until arrived requests in all have come and held of them are held now.
    bool WaitHeld(int held, int arrived = 0) {
        std::unique_lock lock(Mutex_);
        return Changed_.wait_for(
            lock, Patience, [&] { return Held_ == held && Arrived_ >= std::max(held, arrived); });
    }
    int MostHeld() const {
        std::lock_guard lock(Mutex_);
        return MostHeld_;
    }

private:
    mutable std::mutex Mutex_;
    std::condition_variable Changed_;
    int Arrived_ = 0, Held_ = 0, MostHeld_ = 0, Permits_ = 0;
    bool Open_ = false;
};

class Download : public TCatalogBackendTest {
protected:
    void SetUp() override {
        TCatalogBackendTest::SetUp();
        if (IsSkipped())
            return;
        Db = std::make_unique<TTestDatabase>(GetParam());
        SetDownloadOptions(Server, 2, 5);
        DownloadPool.SetPoolSize(4);
    }
    void TearDown() override {
        Gate.Open();
        EXPECT_TRUE(DownloadPool.WaitIdle(Patience));
    }

    // A picture of the search, stored, with both files served.
    TPictureInfoPtr ServedPicture(int pictureId, int searchId, bool thumb = true, bool src = true) {
        if (thumb)
            Server.Route(RouteOf(ThumbUrlOf(pictureId)), TTestResponse::Ok(Thumb, "image/jpeg"));
        if (src)
            Server.Route(RouteOf(SrcUrlOf(pictureId)), TTestResponse::Ok(Source, "image/jpeg"));
        return StorePicture(pictureId, searchId, thumb ? ThumbUrlOf(pictureId) : "",
                            src ? SrcUrlOf(pictureId) : "");
    }
    std::string Row(const std::string& column, int pictureId) const {
        return "select " + column + " from Picture where PictureId = " + std::to_string(pictureId);
    }
    bool IsNull(const std::string& column, int pictureId) const {
        return Db->QueryIsNull(Row(column, pictureId));
    }
    long long Int(const std::string& column, int pictureId) const {
        return Db->QueryInt(Row(column, pictureId));
    }

    // The catalog of the kind the test runs on (a file or a server's database).
    std::unique_ptr<TTestDatabase> Db;
    TTestServer Server;
    TRecordingSink Sink;
    TGate Gate;
    const std::string Thumb = MakeJpeg(40, 30);
    const std::string Source = MakeJpeg(160, 120);
};
} // namespace

TEST_P(Download, EachModeFetchesWhatItAsksFor) {
    // Every fetch that would make attempts pauses 30 s between them: a case that waited
    // for a missing URL would not end within the patience.
    SetDownloadOptions(Server, 3, 30);
    struct TCase {
        int Mode;
        bool Thumb, Src;
        bool Started;
        std::vector<unsigned> Messages;
    };
    const TCase cases[] = {
        {DownloadThumbAndSrc, true, true, true, {WM_THUMBDOWNLOADED, WM_SRCPICDOWNLOADED}},
        {DownloadThumbAndSrc, false, true, true, {WM_THUMBFAILED, WM_SRCPICDOWNLOADED}},
        {DownloadThumbAndSrc, true, false, true, {WM_THUMBDOWNLOADED, WM_SRCPICFAILED}},
        {DownloadThumb, true, true, true, {WM_THUMBDOWNLOADED}},
        {DownloadThumb, false, true, false, {}},
        {DownloadSrc, true, true, true, {WM_SRCPICDOWNLOADED}},
        {DownloadSrc, true, false, false, {}},
    };
    int id = 100;
    for (const TCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.Mode) + " thumb " + std::to_string(c.Thumb) +
                     " src " + std::to_string(c.Src));
        ++id;
        Server.ClearRequests();
        TSearchInfoPtr search = StoreSearch(id, c.Mode);
        TPictureInfoPtr picture = ServedPicture(id, id, c.Thumb, c.Src);
        EXPECT_EQ(StartPictureDownload(picture, search, nullptr), c.Started);
        ASSERT_TRUE(DownloadPool.WaitIdle(Patience));

        std::vector<unsigned> messages = MessagesAbout(Sink, id);
        EXPECT_EQ(messages, c.Messages);
        for (const auto& m : Sink.Messages())
            EXPECT_TRUE(m.WParam != id || m.LParam == id) << "lParam is the SearchId";
        auto posted = [&](unsigned message) {
            return std::count(messages.begin(), messages.end(), message) == 1;
        };
        bool thumbSaved = posted(WM_THUMBDOWNLOADED), srcSaved = posted(WM_SRCPICDOWNLOADED);
        EXPECT_EQ(std::filesystem::exists(picture->ThumbPath()), thumbSaved);
        EXPECT_EQ(Int("ThumbDownloadDate", id) > 0, thumbSaved);
        EXPECT_EQ(Int("SrcPicDownloadDate", id) > 0, srcSaved);
        if (srcSaved) {
            EXPECT_EQ(ReadWholeFile(picture->SrcPicPath()), Source);
        }
        // Only the files the mode asks for, and never an attempt at a missing URL.
        EXPECT_EQ(Server.RequestCount(), static_cast<size_t>(thumbSaved + srcSaved));
    }
}

TEST_P(Download, HarvestedPictureLeavesItsFilesRowsAndMessages) {
    const long long lastModified = 1'000'000'000; // 9 Sep 2001
    TSearchInfoPtr search = StoreSearch(7, DownloadThumbAndSrc, PicNameUnique, true);
    auto filter = std::make_shared<TFilter>();
    TPictureInfoPtr picture = ServedPicture(-42, 7);
    TTestResponse source = TTestResponse::Ok(Source, "image/jpeg");
    source.LastModifiedUnix = lastModified;
    Server.Route(RouteOf(SrcUrlOf(-42)), source);
    uint64_t bytesBefore = BytesDownloaded();

    ASSERT_TRUE(StartPictureDownload(picture, search, filter));
    picture.reset(); // the worker has taken the record over
    ASSERT_TRUE(DownloadPool.WaitIdle(Patience));

    std::string root = GetStorageDir() + "7/";
    EXPECT_EQ(ReadWholeFile(root + "thumbnails/-42.JPG"), Thumb);
    EXPECT_EQ(ReadWholeFile(root + "-42.JPG"), Source);
    EXPECT_EQ(Db->QueryText("select SaveAs from Picture where PictureId = -42"), "-42.JPG");
    EXPECT_GT(Int("ThumbDownloadDate", -42), 0);
    EXPECT_GT(Int("SrcPicDownloadDate", -42), 0);
    EXPECT_EQ(Int("IsSrcPicDownloading", -42), 0);
    EXPECT_NEAR(
        Db->QueryInt("select SrcPicCreationDate * 86400 from Picture where PictureId = -42"),
        DateTimeFromUnix(lastModified) * 86400, 1);
    EXPECT_EQ(FileTimeOf(root + "-42.JPG"), lastModified);
    EXPECT_EQ(MessagesAbout(Sink, -42),
              (std::vector<unsigned>{WM_THUMBDOWNLOADED, WM_SRCPICDOWNLOADED}));
    EXPECT_EQ(BytesDownloaded() - bytesBefore, Thumb.size() + Source.size());
    EXPECT_FALSE(HasPartFile(root));
    EXPECT_FALSE(HasPartFile(root + "thumbnails/"));
    // The worker has let go of the shared records.
    EXPECT_EQ(search.use_count(), 1);
    EXPECT_EQ(filter.use_count(), 1);
}

TEST_P(Download, KeepTimeSetsTheFileTimeOnlyFromALastModifiedDate) {
    const long long lastModified = 1'000'000'000;
    struct TCase {
        bool KeepTime, HasLastModified, TimeKept;
    };
    const TCase cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    int id = 200;
    for (const TCase& c : cases) {
        SCOPED_TRACE("KeepTime " + std::to_string(c.KeepTime) + " Last-Modified " +
                     std::to_string(c.HasLastModified));
        ++id;
        TSearchInfoPtr search = StoreSearch(id, DownloadSrc, PicNameUnique, c.KeepTime);
        TPictureInfoPtr picture = ServedPicture(id, id, false, true);
        TTestResponse source = TTestResponse::Ok(Source, "image/jpeg");
        if (c.HasLastModified)
            source.LastModifiedUnix = lastModified;
        Server.Route(RouteOf(SrcUrlOf(id)), source);

        ASSERT_TRUE(DownloadPictureFile(picture, search, nullptr, false));
        EXPECT_EQ(FileTimeOf(picture->SrcPicPath()) == lastModified, c.TimeKept);
        EXPECT_EQ(IsNull("SrcPicCreationDate", id), !c.HasLastModified);
    }
}

TEST_P(Download, FailedAttemptsAreCountedAndRetriedUpToTheLimit) {
    SetDownloadOptions(Server, 3, 0); // no pause, so the test does not wait
    TSearchInfoPtr search = StoreSearch(7, DownloadSrc);
    TPictureInfoPtr picture = StorePicture(1, 7, "", SrcUrlOf(1));
    Server.Route(RouteOf(SrcUrlOf(1)), TTestResponse::Truncated(std::string(5000, 'x'), 100));
    uint64_t bytesBefore = BytesDownloaded();

    EXPECT_FALSE(DownloadPictureFile(picture, search, nullptr, false));
    EXPECT_EQ(Server.RequestCount(), 3u);
    // What arrived before each break counts, and every attempt starts empty.
    EXPECT_EQ(BytesDownloaded() - bytesBefore, 3u * 5000u);
    EXPECT_FALSE(std::filesystem::exists(picture->SrcPicPath()));
    EXPECT_FALSE(HasPartFile(GetStorageDir() + "7/"));
    // A failed source is no longer under way: without its mark it shows as not downloaded
    // and "Download Source Picture" can ask for it again, without waiting for a restart.
    EXPECT_EQ(Int("IsSrcPicDownloading", 1), 0);
    EXPECT_TRUE(IsNull("SrcPicDownloadDate", 1));
}

TEST_P(Download, AnAttemptAfterThePauseCanSucceed) {
    SetDownloadOptions(Server, 2, 1);
    TSearchInfoPtr search = StoreSearch(7, DownloadThumb);
    TPictureInfoPtr picture = StorePicture(1, 7, ThumbUrlOf(1), "");
    std::atomic<int> calls{0};
    Server.RouteHandler(RouteOf(ThumbUrlOf(1)), [&](const TTestRequest&) {
        return ++calls == 1 ? TTestResponse::Error(503) : TTestResponse::Ok(Thumb, "image/jpeg");
    });

    ASSERT_TRUE(StartPictureDownload(picture, search, nullptr));
    ASSERT_TRUE(DownloadPool.WaitIdle(Patience));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(MessagesAbout(Sink, 1), std::vector<unsigned>{WM_THUMBDOWNLOADED});
    EXPECT_EQ(ReadWholeFile(picture->ThumbPath()), Thumb);
}

TEST_P(Download, APausingWorkerHoldsNoPlaceAndAStopEndsItsPause) {
    // One place, and a failing picture that would pause 30 s before its next attempt.
    DownloadPool.SetPoolSize(1);
    SetDownloadOptions(Server, 0, 30);
    TSearchInfoPtr failing = StoreSearch(1, DownloadThumb);
    TSearchInfoPtr other = StoreSearch(2, DownloadThumb);
    Server.Route(RouteOf(ThumbUrlOf(10)), TTestResponse::Error(404));
    ASSERT_TRUE(StartPictureDownload(StorePicture(10, 1, ThumbUrlOf(10), ""), failing, nullptr));
    ASSERT_TRUE(Server.WaitUntilServed(1, Patience));
    for (int id = 20; id < 23; ++id)
        ASSERT_TRUE(StartPictureDownload(ServedPicture(id, 2), other, nullptr));

    // The others get through while the failing one waits for its next attempt.
    ASSERT_TRUE(Sink.WaitFor(WM_THUMBDOWNLOADED, 3, Patience));
    EXPECT_EQ(DownloadPool.Counts().Pausing, 1);
    EXPECT_EQ(RequestedPaths(Server),
              (std::vector<std::string>{RouteOf(ThumbUrlOf(10)), RouteOf(ThumbUrlOf(20)),
                                        RouteOf(ThumbUrlOf(21)), RouteOf(ThumbUrlOf(22))}));
    EXPECT_TRUE(MessagesAbout(Sink, 10).empty());

    // Stopping its search ends the pause at once: the file fails without another attempt.
    DownloadPool.StopSearchJobs(1);
    ASSERT_TRUE(DownloadPool.WaitIdle(Patience));
    EXPECT_EQ(MessagesAbout(Sink, 10), std::vector<unsigned>{WM_THUMBFAILED});
    EXPECT_EQ(Server.RequestCount(), 4u);
}

TEST_P(Download, AtMostPoolSizeTransfersRunAndTheSizeAppliesToTheNextJob) {
    TSearchInfoPtr search = StoreSearch(7, DownloadThumb);
    Server.RoutePrefixHandler("thumbs.example.com/", Gate.Handler(TTestResponse::Ok(Thumb)));
    DownloadPool.SetPoolSize(3);
    for (int id = 1; id <= 8; ++id)
        ASSERT_TRUE(StartPictureDownload(StorePicture(id, 7, ThumbUrlOf(id), ""), search, nullptr));

    ASSERT_TRUE(Gate.WaitHeld(3));
    TDownloadPool::TCounts counts = DownloadPool.Counts();
    EXPECT_EQ(counts.Running, 3);
    EXPECT_EQ(counts.Queued, 5);
    EXPECT_LE(counts.Threads, 3);
    // Jobs start in arrival order.
    std::vector<std::string> first = RequestedPaths(Server);
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<std::string>{RouteOf(ThumbUrlOf(1)), RouteOf(ThumbUrlOf(2)),
                                               RouteOf(ThumbUrlOf(3))}));

    // A larger size starts waiting jobs at once.
    DownloadPool.SetPoolSize(5);
    ASSERT_TRUE(Gate.WaitHeld(5));
    EXPECT_EQ(DownloadPool.Counts().Queued, 3);

    // A smaller size lets running transfers finish and holds the next jobs back.
    DownloadPool.SetPoolSize(1);
    Gate.Allow(5);
    ASSERT_TRUE(Gate.WaitHeld(1, 6));
    counts = DownloadPool.Counts();
    EXPECT_EQ(counts.Running, 1);
    EXPECT_EQ(counts.Queued, 2);

    Gate.Open();
    ASSERT_TRUE(DownloadPool.WaitIdle(Patience));
    EXPECT_EQ(Gate.MostHeld(), 5);
    EXPECT_EQ(Sink.Count(WM_THUMBDOWNLOADED), 8);
    EXPECT_LE(DownloadPool.Counts().Threads, 5);
}

TEST_P(Download, JobsOfAStoppedSearchThatHaveNotBegunDoNothing) {
    DownloadPool.SetPoolSize(1);
    TSearchInfoPtr running = StoreSearch(1, DownloadThumbAndSrc);
    TSearchInfoPtr stopped = StoreSearch(2, DownloadThumbAndSrc);
    Server.RouteHandler(RouteOf(ThumbUrlOf(10)), Gate.Handler(TTestResponse::Ok(Thumb)));
    Server.Route(RouteOf(SrcUrlOf(10)), TTestResponse::Ok(Source));
    ASSERT_TRUE(
        StartPictureDownload(StorePicture(10, 1, ThumbUrlOf(10), SrcUrlOf(10)), running, nullptr));
    ASSERT_TRUE(Gate.WaitHeld(1));
    ASSERT_TRUE(StartPictureDownload(ServedPicture(20, 2), stopped, nullptr));
    ASSERT_TRUE(StartPictureDownload(ServedPicture(21, 2), stopped, nullptr));

    DownloadPool.StopSearchJobs(2);
    Gate.Open();
    ASSERT_TRUE(DownloadPool.WaitIdle(Patience));

    EXPECT_EQ(MessagesAbout(Sink, 10),
              (std::vector<unsigned>{WM_THUMBDOWNLOADED, WM_SRCPICDOWNLOADED}));
    EXPECT_TRUE(MessagesAbout(Sink, 20).empty());
    EXPECT_TRUE(MessagesAbout(Sink, 21).empty());
    EXPECT_EQ(Server.RequestCount(), 2u);
    EXPECT_EQ(Int("IsSrcPicDownloading", 20), 0);
}

TEST_P(Download, SavePictureFileReplacesWholeFilesOnly) {
    TTempDir dir;
    std::string path = dir.File("a/b/picture.jpg"); // missing folders are made
    SavePictureFile(path, "first");
    // The new file is written beside the old one and takes its name in one step: a
    // reader that had the old file open still reads it whole.
    std::ifstream reader(path, std::ios::binary);
    SavePictureFile(path, "second version");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "first");
    EXPECT_EQ(ReadWholeFile(path), "second version");
    EXPECT_EQ(FolderEntries(dir.File("a/b")), std::vector<std::string>{"picture.jpg"});

    // A folder that cannot be made: the old file and nothing else stays.
    ASSERT_TRUE(WriteWholeFile(dir.File("blocked"), "a file where a folder should be"));
    EXPECT_THROW(SavePictureFile(dir.File("blocked/picture.jpg"), "bytes"), EFileError);
    // A name that is a folder: the write fails and no temporary file is left.
    std::filesystem::create_directory(dir.File("a/b/folder.jpg"));
    EXPECT_THROW(SavePictureFile(dir.File("a/b/folder.jpg"), "bytes"), EFileError);
    EXPECT_EQ(FolderEntries(dir.File("a/b")),
              (std::vector<std::string>{"folder.jpg", "picture.jpg"}));
}

TEST_P(Download, AFileThatCannotBeSavedIsAFailure) {
    SetDownloadOptions(Server, 3, 30);
    TSearchInfoPtr search = StoreSearch(7, DownloadThumbAndSrc);
    TPictureInfoPtr picture = ServedPicture(1, 7);
    // A plain file stands where the thumbnails folder belongs.
    std::filesystem::create_directories(GetStorageDir() + "7");
    ASSERT_TRUE(WriteWholeFile(GetStorageDir() + "7/thumbnails", "in the way"));

    ASSERT_TRUE(StartPictureDownload(picture, search, nullptr));
    ASSERT_TRUE(DownloadPool.WaitIdle(Patience));
    // Reported as failed, not retried, not recorded, not even asked for (its file cannot be
    // made); the source still arrives.
    EXPECT_EQ(MessagesAbout(Sink, 1), (std::vector<unsigned>{WM_THUMBFAILED, WM_SRCPICDOWNLOADED}));
    EXPECT_EQ(RequestedPaths(Server), std::vector<std::string>{RouteOf(SrcUrlOf(1))});
    EXPECT_TRUE(IsNull("ThumbDownloadDate", 1));
    EXPECT_EQ(ReadWholeFile(picture->SrcPicPath()), Source);
}

TEST_P(Download, SourceNamesFromTheUrl) {
    SetDownloadOptions(Server, 1, 0);
    TSearchInfoPtr fromUrl = StoreSearch(7, DownloadSrc, PicNameFromUrl);
    std::string folder = GetStorageDir() + "7/";

    TPictureInfoPtr saved = ServedPicture(1, 7, false, true);
    ASSERT_TRUE(DownloadPictureFile(saved, fromUrl, nullptr, false));
    EXPECT_EQ(Db->QueryText("select SaveAs from Picture where PictureId = 1"), "p1.jpg");
    EXPECT_EQ(ReadWholeFile(folder + "p1.jpg"), Source);

    // A failed source gives back the name it had reserved.
    TPictureInfoPtr failed = StorePicture(2, 7, "", SrcUrlOf(2)); // not served: 404
    EXPECT_FALSE(DownloadPictureFile(failed, fromUrl, nullptr, false));
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"p1.jpg"});

    // A naming pattern that names nothing: no transfer, and the source fails like any
    // other, so the window stops waiting for it.
    TSearchInfoPtr unnamed = StoreSearch(8, DownloadThumbAndSrc, "7");
    TPictureInfoPtr picture = ServedPicture(3, 8);
    Server.ClearRequests();
    ASSERT_TRUE(StartPictureDownload(picture, unnamed, nullptr));
    ASSERT_TRUE(DownloadPool.WaitIdle(Patience));
    EXPECT_EQ(MessagesAbout(Sink, 3), (std::vector<unsigned>{WM_THUMBDOWNLOADED, WM_SRCPICFAILED}));
    EXPECT_EQ(RequestedPaths(Server), std::vector<std::string>{RouteOf(ThumbUrlOf(3))});
}

TEST_P(Download, OnDemandSourceDownloads) {
    SetDownloadOptions(Server, 1, 0);
    // The search also asks for thumbnails; on demand only the source is fetched.
    StoreSearch(7, DownloadThumbAndSrc, PicNameUnique, false, 0);
    TPictureInfoPtr shown = ServedPicture(1, 7);
    TPictureInfoPtr missing = StorePicture(2, 7, ThumbUrlOf(2), SrcUrlOf(2)); // 404

    ASSERT_TRUE(StartSourceDownload(*shown, 7));
    ASSERT_TRUE(StartSourceDownload(*missing, 7));
    ASSERT_TRUE(DownloadPool.WaitIdle(Patience));

    EXPECT_EQ(MessagesAbout(Sink, 1), std::vector<unsigned>{WM_SRCPICDOWNLOADED});
    EXPECT_EQ(MessagesAbout(Sink, 2), std::vector<unsigned>{WM_SRCPICFAILED});
    EXPECT_EQ(ReadWholeFile(GetStorageDir() + "7/1.JPG"), Source);
    EXPECT_FALSE(std::filesystem::exists(shown->ThumbPath()));
    // The downloading mark is cleared whatever the outcome; the shown record is untouched.
    EXPECT_EQ(Int("IsSrcPicDownloading", 1), 0);
    EXPECT_EQ(Int("IsSrcPicDownloading", 2), 0);
    EXPECT_FALSE(shown->IsSrcPicDownloading);
    EXPECT_TRUE(shown->SaveAs.Empty());

    // Nothing to start: an unknown search, or a picture without a source.
    EXPECT_FALSE(StartSourceDownload(*shown, 99));
    EXPECT_FALSE(StartSourceDownload(*StorePicture(3, 7, ThumbUrlOf(3), ""), 7));
}

TEST(ReceivedPictureType, TheBytesThenTheContentTypeThenTheAddress) {
    const std::string jpeg = MakeJpeg(16, 12);
    const std::string unknown = std::string("\x01\x02\x03\x04 binary", 11); // no signature
    struct TCase {
        std::string Bytes, ContentType, Url, Type;
    };
    const TCase cases[] = {
        {jpeg, "image/png", "http://h/a.png", "JPG"}, // a JPEG thumbnail of a PNG source
        {MakePng(8, 8), "image/jpeg", "http://h/thumb/", "PNG"},
        {MakeGif(8, 8), "", "http://h/a.jpg", "GIF"},
        {unknown, "image/gif; charset=binary", "http://h/a.jpg", "GIF"},
        {unknown, "", "http://h/a.png", "PNG"},
        {unknown, "application/octet-stream", "http://h/a.jpeg", "JPG"},
        // No picture at all: an error page sent with a good status, whatever it claims.
        {"<!DOCTYPE html><html>Not found</html>", "image/jpeg", "http://h/a.jpg", ""},
        {"  {\"error\": \"gone\"}", "", "http://h/a.jpg", ""},
        {unknown, "text/plain", "http://h/a.jpg", ""},
        {"", "image/jpeg", "http://h/a.jpg", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ReceivedPictureType(reinterpret_cast<const uint8_t*>(c.Bytes.data()),
                                      c.Bytes.size(), c.ContentType, c.Url),
                  c.Type)
            << c.ContentType << " " << c.Url;
}

TEST_P(Download, TheFileDecidesItsTypeAndItsName) {
    SetDownloadOptions(Server, 1, 0);
    const std::string png = MakePng(40, 30);
    // Each picture's thumbnail and source name a type their bytes do not have; the stored
    // type and the file's extension follow the bytes, so the window's decoder takes them.
    struct TCase {
        int Id;
        std::string Pattern, ThumbPath, SrcPath, ThumbBytes, SrcBytes;
        std::string ThumbType, SrcType, SaveAs;
    };
    const TCase cases[] = {
        {1, PicNameUnique, "/1/thumb/", "/1.png", Thumb, Source, "JPG", "JPG", "1.JPG"},
        {2, PicNameUnique, "/2.gif", "/2.jpg", png, png, "PNG", "PNG", "2.PNG"},
        {3, PicNameFromUrl, "/3.png", "/sunset.png", Thumb, Source, "JPG", "JPG", "sunset.jpg"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Id);
        TSearchInfoPtr search = StoreSearch(c.Id, DownloadThumbAndSrc, c.Pattern);
        Server.Route("pics.example.com" + c.ThumbPath,
                     TTestResponse::Ok(c.ThumbBytes, "image/png"));
        Server.Route("pics.example.com" + c.SrcPath, TTestResponse::Ok(c.SrcBytes, "image/png"));
        TPictureInfoPtr picture = StorePicture(c.Id, c.Id, "http://pics.example.com" + c.ThumbPath,
                                               "http://pics.example.com" + c.SrcPath);
        // As an engine's record says: the thumbnail gets the source's type.
        picture->SetThumbType(picture->GetSrcPicType());
        ASSERT_TRUE(StartPictureDownload(picture, search, nullptr));
        ASSERT_TRUE(DownloadPool.WaitIdle(Patience));
        EXPECT_EQ(MessagesAbout(Sink, c.Id),
                  (std::vector<unsigned>{WM_THUMBDOWNLOADED, WM_SRCPICDOWNLOADED}));
        EXPECT_EQ(Db->QueryText(Row("ThumbType", c.Id)), c.ThumbType);
        EXPECT_EQ(Db->QueryText(Row("SrcPicType", c.Id)), c.SrcType);
        EXPECT_EQ(Db->QueryText(Row("SaveAs", c.Id)), c.SaveAs);
        const std::string folder = GetStorageDir() + std::to_string(c.Id) + "/";
        const std::string thumbFile =
            folder + "thumbnails/" + std::to_string(c.Id) + "." + c.ThumbType;
        EXPECT_EQ(ReadWholeFile(thumbFile), c.ThumbBytes);
        EXPECT_EQ(ReadWholeFile(folder + c.SaveAs), c.SrcBytes);
        // Nothing is left under the names the addresses gave.
        EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{c.SaveAs, "thumbnails"}));
        EXPECT_EQ(FolderEntries(folder + "thumbnails"),
                  std::vector<std::string>{std::to_string(c.Id) + "." + c.ThumbType});
    }
    // An error page sent with status 200 is no picture: the transfer failed, nothing is kept.
    TSearchInfoPtr search = StoreSearch(9, DownloadThumbAndSrc);
    Server.Route("pics.example.com/9.jpg",
                 TTestResponse::Ok("<html><body>Image not available</body></html>", "image/jpeg"));
    Server.Route("pics.example.com/9/src.jpg", TTestResponse::Ok("<html>gone</html>"));
    ASSERT_TRUE(StartPictureDownload(
        StorePicture(9, 9, "http://pics.example.com/9.jpg", "http://pics.example.com/9/src.jpg"),
        search, nullptr));
    ASSERT_TRUE(DownloadPool.WaitIdle(Patience));
    EXPECT_EQ(MessagesAbout(Sink, 9), (std::vector<unsigned>{WM_THUMBFAILED, WM_SRCPICFAILED}));
    EXPECT_EQ(Int("ThumbDownloadDate", 9), 0);
    EXPECT_EQ(Int("SrcPicDownloadDate", 9), 0);
    EXPECT_EQ(FolderEntries(GetStorageDir() + "9/thumbnails"), std::vector<std::string>{});
}

TEST_P(Download, TwoAddressesOfTheSameContentKeepOneFile) {
    TSearchInfoPtr search = StoreSearch(9, DownloadSrc);
    TPictureInfoPtr first = ServedPicture(201, 9, false), second = ServedPicture(202, 9, false);
    for (const TPictureInfoPtr& picture : {first, second}) {
        ASSERT_TRUE(StartPictureDownload(picture, search, nullptr));
        ASSERT_TRUE(DownloadPool.WaitIdle(Patience));
    }
    const std::string sha = FileSha256(first->SrcPicPath());
    ASSERT_EQ(sha.size(), 64u);
    EXPECT_EQ(Db->QueryText(Row("SrcPicSha256", 202)), sha);
    EXPECT_EQ(Int("DuplicateOf", 202), 201);
    EXPECT_TRUE(IsNull("SaveAs", 202));
    EXPECT_EQ(FolderEntries(GetStorageDir() + "9"), std::vector<std::string>{"201.JPG"});
    EXPECT_EQ(MessagesAbout(Sink, 202), std::vector<unsigned>{WM_SRCPICDOWNLOADED});

    // "Keep every result" keeps the third copy's file.
    IniOptions.KeepEveryResult = true;
    TPictureInfoPtr third = ServedPicture(203, 9, false);
    ASSERT_TRUE(StartPictureDownload(third, search, nullptr));
    ASSERT_TRUE(DownloadPool.WaitIdle(Patience));
    IniOptions.KeepEveryResult = false;
    EXPECT_EQ(Int("DuplicateOf", 203), 0);
    EXPECT_EQ(ReadWholeFile(third->SrcPicPath()), Source);

    // The user deletes the picture that holds the content: its duplicate is fetched again.
    DeletePictureByUser(*first);
    EXPECT_EQ(Int("DuplicateOf", 202), 0);
    EXPECT_EQ(Int("SrcPicDownloadDate", 202), 0);
}

KESTRA_CATALOG_BACKENDS(Download);
