// The early colour-depth check: the probe's decisions on prefixes of real pictures, and
// whole transfers from the loopback server that the probe stops or lets through.
#include "web/EventUnit.h"

#include "DownloadKit.h"
#include "PictureMaker.h"
#include "RecordingSink.h"
#include "TestDatabase.h"
#include "TestServer.h"
#include "core/AppMessage.h"
#include "core/Globals.h"
#include "imaging/Graphic.h"
#include "web/DownloadPicThread.h"
#include "web/DownloadPool.h"
#include "web/HttpClient.h"
#include "web/PictureFileDownload.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
constexpr auto Patience = 20s;
const std::string SrcUrl = "http://pics.example.com/picture";

TFilterPtr DepthFilter(int minBpp, int maxBpp) {
    auto filter = std::make_shared<TFilter>();
    filter->MinBPP = minBpp;
    filter->MaxBPP = maxBpp;
    return filter;
}

// A JPEG whose first segment has a length shorter than its own length field.
std::string DamagedJpeg() {
    std::string jpeg = MakeJpeg(320, 240);
    return jpeg.substr(0, 2) + std::string("\xFF\xE1\x00\x01", 4) + jpeg.substr(2);
}

// A camera photo: an EXIF block (with its preview) of exifBytes right after the start.
std::string CameraJpeg(int width, int height, size_t exifBytes) {
    std::string jpeg = MakeJpeg(width, height);
    std::string block = std::string("Exif\0\0", 6) + std::string(exifBytes - 6, 'e');
    const size_t length = block.size() + 2;
    std::string segment = "\xFF\xE1";
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    return jpeg.substr(0, 2) + segment + block + jpeg.substr(2);
}

class EventUnit : public ::testing::Test {
protected:
    void SetUp() override {
        SetDownloadOptions(Server, 3, 30);
        SetScreenColorDepth(24);
    }
    void TearDown() override {
        SetScreenColorDepth(24);
        EXPECT_TRUE(DownloadPool.WaitIdle(Patience));
    }
    std::string StoredDims(int pictureId) const { return StoredPictureDims(Db, pictureId); }
    bool RowExists(int pictureId) const { return PictureRowExists(Db, pictureId); }

    TTestDatabase Db;
    TTestServer Server;
    TRecordingSink Sink;
};
} // namespace

TEST_F(EventUnit, DecidesOnPrefixesAsTheyArrive) {
    const std::string gif8 = MakeGif(120, 90, 8, 4096);
    const std::string jpeg = MakeJpeg(320, 240);
    const std::string jpegLateHeader = MakeJpeg(320, 240, 8192); // a large block first
    const std::string notAGif(4096, 'x');
    const std::string jpegPastLimit = MakeJpeg(320, 240, 300 * 1024);
    const std::string damagedJpeg = DamagedJpeg();
    struct TCase {
        const char* Name;
        const std::string& Bytes;
        std::string Type;
        size_t Arrived;
        int MinBpp, MaxBpp, ScreenDepth;
        bool GoesOn, Decided;
        std::string Dims; // stored for the picture; "0x0x0" when untouched
    };
    const TCase cases[] = {
        {"GIF at its threshold", gif8, "GIF", 1024, 16, 0, 24, true, false, "0x0x0"},
        {"GIF of 8 bits under MinBPP 16", gif8, "GIF", 1025, 16, 0, 24, false, false, "0x0x0"},
        {"GIF of 8 bits under MinBPP 8", gif8, "GIF", 1025, 8, 0, 24, true, true, "120x90x8"},
        {"JPEG at its threshold", jpeg, "JPG", 3072, 0, 8, 24, true, false, "0x0x0"},
        {"JPEG under MaxBPP 8", jpeg, "JPG", 3073, 0, 8, 24, false, false, "0x0x0"},
        {"JPEG under MaxBPP 8, 8-bit screen", jpeg, "JPG", 3073, 0, 8, 8, true, true, "320x240x8"},
        {"JPEG under MinBPP 8", jpeg, "JPG", 3073, 8, 0, 24, true, true, "320x240x24"},
        // A header longer than the threshold is waited for; a damaged one is not.
        {"JPEG header not arrived", jpegLateHeader, "JPG", 3073, 8, 0, 24, true, false, "0x0x0"},
        {"JPEG header arrived late", jpegLateHeader, "JPG", 9000, 8, 0, 24, true, true,
         "320x240x24"},
        {"JPEG header incomplete at the limit", jpegPastLimit, "JPG", ProbeHeaderLimit, 8, 0, 24,
         true, true, "0x0x0"},
        {"damaged JPEG", damagedJpeg, "JPG", 4096, 8, 0, 24, false, false, "0x0x0"},
        {"damaged GIF", notAGif, "GIF", 2048, 1, 0, 24, false, false, "0x0x0"},
    };
    int id = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_GT(c.Bytes.size(), c.Arrived);
        StorePicture(++id, 7, "", SrcUrl);
        SetScreenColorDepth(c.ScreenDepth);
        std::string buffer = c.Bytes.substr(0, c.Arrived);
        THttpClient client(SrcUrl, 1000);
        TEventUnit probe(DepthFilter(c.MinBpp, c.MaxBpp), buffer, id, c.Type);

        EXPECT_EQ(probe.WorkProgress(client, buffer.size()), c.GoesOn);
        EXPECT_EQ(probe.Decided, c.Decided);
        EXPECT_EQ(client.AbortMark(), c.GoesOn ? 0 : ProbeRejectedMark);
        EXPECT_EQ(StoredDims(id), c.Dims);
        if (c.Decided) { // once accepted, later progress changes nothing
            Db.Exec("update Picture set SrcPicWidth = 1 where PictureId = " + std::to_string(id));
            buffer = c.Bytes;
            EXPECT_TRUE(probe.WorkProgress(client, buffer.size()));
            EXPECT_EQ(Db.QueryInt("select SrcPicWidth from Picture where PictureId = " +
                                  std::to_string(id)),
                      1);
        }
    }
}

TEST_F(EventUnit, RejectedTransferStopsAfterItsFirstKilobytes) {
    const int bufferKb = 4;
    SetDownloadOptions(Server, 3, 30, bufferKb);
    TSearchInfoPtr search = StoreSearch(7, DownloadSrc);
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::string Url;
        TFilterPtr Filter;
        uint64_t Threshold;
    };
    const size_t chunk = 256;
    // A loaded machine may schedule the worker late; the server can hand a few more pieces
    // to the kernel meanwhile. The transfer still has to stop long before the body ends.
    const size_t lateChunks = 16;
    const TCase cases[] = {
        {"GIF of 8 bits, MinBPP 16", MakeGif(300, 200, 8, 64 * 1024),
         "http://pics.example.com/a.gif", DepthFilter(16, 0), GifProbeThreshold},
        {"JPEG, MaxBPP 8", MakeJpeg(640, 480, 0), "http://pics.example.com/b.jpg",
         DepthFilter(0, 8), JpgProbeThreshold},
    };
    int id = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ++id;
        Server.ClearRequests();
        // Small pieces with pauses, so the kernel's buffers do not take the whole body at once
        // and a worker thread that is slow to be scheduled still stops it early.
        Server.Route(c.Url.substr(7), TTestResponse::Slow(c.Bytes, chunk, 25));
        ASSERT_GT(c.Bytes.size(), c.Threshold + bufferKb * 1024 + 2 * lateChunks * chunk);
        TPictureInfoPtr picture = StorePicture(id, 7, "", c.Url);

        ASSERT_TRUE(StartPictureDownload(picture, search, c.Filter));
        ASSERT_TRUE(DownloadPool.WaitIdle(Patience));
        ASSERT_TRUE(Server.WaitUntilServed(1, Patience));

        std::vector<TTestRequest> requests = Server.Requests();
        ASSERT_EQ(requests.size(), 1u); // rejected pictures are not tried again
        EXPECT_TRUE(requests[0].ClientClosedEarly);
        // Past the threshold by at most one receive buffer and the pieces in flight.
        EXPECT_GT(requests[0].BodyBytesSent, c.Threshold);
        EXPECT_LE(requests[0].BodyBytesSent, c.Threshold + bufferKb * 1024 + lateChunks * chunk);
        EXPECT_FALSE(RowExists(id));
        EXPECT_FALSE(std::filesystem::exists(GetStorageDir() + "7/" + std::to_string(id) + "." +
                                             picture->GetSrcPicType()));
        int failed = 0;
        for (const auto& m : Sink.Messages())
            failed += m.Message == WM_SRCPICFAILED && m.WParam == id && m.LParam == 7;
        EXPECT_EQ(failed, 1);
    }
}

TEST_F(EventUnit, LongHeadersArrivingSlowlyAreWaitedFor) {
    TSearchInfoPtr search = StoreSearch(7, DownloadSrc);
    const std::string camera = CameraJpeg(400, 300, 40 * 1024);
    const std::string damaged = DamagedJpeg();
    struct TCase {
        const char* Name;
        std::string Bytes;
        bool Kept;
        std::string Dims; // stored for a kept picture
    };
    const TCase cases[] = {
        {"camera JPEG with a 40 KB EXIF block", camera, true, "400x300x24"},
        {"frame header 300 KB in: accepted, measured whole", MakeJpeg(320, 240, 300 * 1024), true,
         "320x240x24"},
        {"damaged header", damaged, false, ""},
        {"ends inside its EXIF block", camera.substr(0, 20 * 1024), false, ""},
    };
    int id = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string url = "http://pics.example.com/long" + std::to_string(++id) + ".jpg";
        // Small pieces: the probe sees the header arrive bit by bit.
        Server.Route(url.substr(7), TTestResponse::Slow(c.Bytes, 512, 1));
        TPictureInfoPtr picture = StorePicture(id, 7, "", url);

        EXPECT_EQ(DownloadPictureFile(picture, search, DepthFilter(16, 0), false), c.Kept);
        EXPECT_EQ(RowExists(id), c.Kept);
        EXPECT_EQ(std::filesystem::exists(picture->SrcPicPath()), c.Kept);
        if (c.Kept) {
            EXPECT_EQ(ReadWholeFile(picture->SrcPicPath()), c.Bytes);
            EXPECT_EQ(StoredDims(id), c.Dims);
        }
    }
}

TEST_F(EventUnit, AcceptedAndUnprobedPicturesArriveWhole) {
    // Several cases serve the same bytes under other addresses: every file is kept here.
    IniOptions.KeepEveryResult = true;
    struct TRestore {
        ~TRestore() { IniOptions.KeepEveryResult = false; }
    } restore;
    TSearchInfoPtr search = StoreSearch(7, DownloadSrc);
    auto noDepthLimit = std::make_shared<TFilter>();
    noDepthLimit->MinWidth = 10;
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::string Url;
        TFilterPtr Filter;
        std::string Dims;
    };
    const TCase cases[] = {
        {"JPEG within MinBPP 8", MakeJpeg(320, 240), "http://pics.example.com/a.jpg",
         DepthFilter(8, 0), "320x240x24"},
        {"JPEG below the threshold", MakePicture({"JPG", 16, 16, 24, false, 50, 0, false}),
         "http://pics.example.com/b.jpg", DepthFilter(0, 8), "0x0x0"},
        {"PNG is never probed", MakePng(200, 150, 8, 8192), "http://pics.example.com/c.png",
         DepthFilter(16, 0), "0x0x0"},
        {"no depth limit", MakeGif(200, 150, 8, 8192), "http://pics.example.com/d.gif",
         noDepthLimit, "0x0x0"},
        {"GIF within MinBPP 8", MakeGif(200, 150, 8, 8192), "http://pics.example.com/e.gif",
         DepthFilter(8, 0), "200x150x8"},
    };
    int id = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ++id;
        Server.Route(c.Url.substr(7), TTestResponse::Slow(c.Bytes, 1024, 1));
        TPictureInfoPtr picture = StorePicture(id, 7, "", c.Url);

        ASSERT_TRUE(DownloadPictureFile(picture, search, c.Filter, false));
        EXPECT_EQ(ReadWholeFile(picture->SrcPicPath()), c.Bytes);
        EXPECT_EQ(StoredDims(id), c.Dims);
    }
    EXPECT_LT(MakePicture({"JPG", 16, 16, 24, false, 50, 0, false}).size(), JpgProbeThreshold);
}
