// Pictures written to their files as they arrive: what the storage folder holds while a
// large picture comes in, once it is whole, and after a transfer that was rejected or cut.
#include "DownloadKit.h"
#include "PictureMaker.h"
#include "RecordingSink.h"
#include "TestDatabase.h"
#include "TestServer.h"
#include "core/Globals.h"
#include "imaging/Graphic.h"
#include "web/DownloadPicThread.h"
#include "web/DownloadPool.h"
#include "web/EventUnit.h"
#include "web/PictureFileDownload.h"
#include "web/PictureFileSave.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {
constexpr auto Patience = 20s;

TFilterPtr DepthFilter(int minBpp) {
    auto filter = std::make_shared<TFilter>();
    filter->MinBPP = minBpp;
    return filter;
}

bool IsPartFile(const std::string& name) {
    return name.rfind(PartFilePrefix, 0) == 0 && name.size() > std::string(PartFileSuffix).size() &&
           name.compare(name.size() - std::string(PartFileSuffix).size(), std::string::npos,
                        PartFileSuffix) == 0;
}

// The temporary files in a folder, as paths.
std::vector<std::string> PartFiles(const std::string& folder) {
    std::vector<std::string> paths;
    for (const std::string& name : FolderEntries(folder))
        if (IsPartFile(name))
            paths.push_back(folder + name);
    return paths;
}

// A camera-style photo of a few MB: noisy pixels at a high quality behind a 40 KB block, so
// the early check has to wait for its frame header.
const std::string& LargeJpeg() {
    static const std::string bytes =
        MakePicture({"JPG", 2400, 1600, 24, false, 95, 40 * 1024, true});
    return bytes;
}

class PictureStream : public ::testing::Test {
protected:
    void SetUp() override {
        SetDownloadOptions(Server, 1, 30, 16);
        SetScreenColorDepth(24);
        DownloadPool.SetPoolSize(4);
    }
    void TearDown() override { EXPECT_TRUE(DownloadPool.WaitIdle(Patience)); }

    std::string Folder(int searchId) const {
        return GetStorageDir() + std::to_string(searchId) + "/";
    }

    TTestDatabase Db;
    TTestServer Server;
    TRecordingSink Sink;
};
} // namespace

TEST_F(PictureStream, ALargePictureIsOnDiskWhileItArrivesAndWholeAfterwards) {
    const std::string& jpeg = LargeJpeg();
    ASSERT_GT(jpeg.size(), 2u * 1024 * 1024);
    struct TCase {
        const char* Name;
        TFilterPtr Filter;
        std::string Dims; // stored by the early check
    };
    const TCase cases[] = {
        {"no early check", nullptr, "0x0x0"},
        {"early check reading a late header", DepthFilter(16), "2400x1600x24"},
    };
    int id = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ++id;
        TSearchInfoPtr search = StoreSearch(id, DownloadSrc, PicNameFromUrl);
        const std::string url = "http://pics.example.com/large" + std::to_string(id) + ".jpg";
        // Pieces of 256 KB a tenth of a second apart: about a second in all.
        Server.Route(url.substr(7), TTestResponse::Slow(jpeg, 256 * 1024, 100));
        ASSERT_TRUE(StartPictureDownload(StorePicture(id, id, "", url), search, c.Filter));

        // While it arrives, the bytes so far stand in a temporary file beside the empty file
        // that holds the picture's name.
        const std::string folder = Folder(id);
        const std::string path = folder + "large" + std::to_string(id) + ".jpg";
        uint64_t seen = 0;
        for (auto end = std::chrono::steady_clock::now() + Patience;
             seen == 0 && std::chrono::steady_clock::now() < end;) {
            std::vector<std::string> parts = PartFiles(folder);
            std::error_code error;
            uint64_t size = parts.size() == 1 ? std::filesystem::file_size(parts[0], error) : 0;
            if (!error && size > 0 && size < jpeg.size()) {
                seen = size;
                std::string part = ReadWholeFile(parts[0]);
                EXPECT_EQ(part, jpeg.substr(0, part.size()));
                EXPECT_EQ(std::filesystem::file_size(path, error), 0u);
            }
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_GT(seen, 0u) << "the picture was never seen in part";

        ASSERT_TRUE(DownloadPool.WaitIdle(Patience));
        EXPECT_TRUE(ReadWholeFile(path) == jpeg) << "not the bytes served";
        EXPECT_TRUE(PartFiles(folder).empty());
        EXPECT_EQ(StoredPictureDims(Db, id), c.Dims);
    }
}

TEST_F(PictureStream, ARejectedOrFailedTransferLeavesNoFile) {
    // Larger than the probe's limit, so the whole body would take a while to arrive.
    const std::string gif = MakeGif(300, 200, 8, 400 * 1024);
    const std::string& jpeg = LargeJpeg();
    struct TCase {
        const char* Name;
        const char* Extension;
        TTestResponse Response;
        bool RowKept;
    };
    const TCase cases[] = {
        {"rejected by the early check", ".gif", TTestResponse::Slow(gif, 4096, 5), false},
        {"connection reset half-way", ".jpg", TTestResponse::ResetAfter(jpeg, jpeg.size() / 2),
         true},
        {"body cut short", ".jpg", TTestResponse::Truncated(jpeg, 1000), true},
        {"error status", ".jpg", TTestResponse::Error(503), true},
    };
    int id = 100;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ++id;
        TSearchInfoPtr search = StoreSearch(id, DownloadSrc, PicNameFromUrl);
        const std::string url = "http://pics.example.com/p" + std::to_string(id) + c.Extension;
        Server.Route(url.substr(7), c.Response);
        TPictureInfoPtr picture = StorePicture(id, id, "", url);

        EXPECT_FALSE(DownloadPictureFile(picture, search, DepthFilter(16), false));
        // Neither the name reservation nor a temporary file stays.
        EXPECT_EQ(FolderEntries(Folder(id)), std::vector<std::string>{});
        EXPECT_EQ(PictureRowExists(Db, id), c.RowKept);
    }
}
