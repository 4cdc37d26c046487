// Start-up clearing of what downloads cut by a kill left: empty name reservations and
// stale temporary files, and nothing else.
#include "web/DownloadLeftovers.h"
#include "TestDatabase.h"
#include "core/DebugTrace.h"
#include "core/Globals.h"
#include "core/IniOption.h"
#include "database/PictureStore.h"
#include "database/SearchStore.h"

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
namespace fs = std::filesystem;

void InsertSearchNamed(int searchId, const char* pattern) {
    TSearchInfo search;
    search.SearchId = searchId;
    search.SearchKeyword = "cat";
    search.SearchName = "Cats " + std::to_string(searchId);
    search.PicNamePattern = pattern;
    ASSERT_EQ(InsertSearch(search), TInsertResult::Inserted);
}

void InsertPictureOf(int pictureId, int searchId, const std::string& url) {
    TPictureInfo info;
    info.PictureId = pictureId;
    info.SearchId = searchId;
    info.SrcPicUrl = url;
    info.ThumbUrl = "http://thumbs.example.com/t?id=" + std::to_string(pictureId);
    info.SettleStoredValues();
    ASSERT_EQ(InsertPicture(info), TInsertResult::Inserted);
}

void SetMtime(const std::string& path, timespec when) {
    timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class DownloadLeftovers : public ::testing::Test {
protected:
    void SetUp() override {
        IniOptions.Dir = "";
        SetTraceSink([](const std::string&) {});
    }
    void TearDown() override { SetTraceSink({}); }

    std::string Folder(int searchId) const {
        std::string folder = GetStorageDir() + std::to_string(searchId) + "/";
        fs::create_directories(folder + "thumbnails");
        return folder;
    }

    TTestDatabase Db_;
};
} // namespace

// Pictures 1 and 2 were saved as cat.jpg and (1)cat.jpg (an empty body, but a picture's
// file); pictures 3 and 4 were cut while holding (2)cat.jpg and (3)cat.jpg; (5)cat.jpg lies
// past a gap the user made, so no reservation can reach it.
TEST_F(DownloadLeftovers, CutReservationsGoStoredFilesStay) {
    InsertSearchNamed(10, PicNameFromUrl);
    const std::string url = "http://pics.example.com/a/cat.jpg";
    for (int id = 1; id <= 4; ++id)
        InsertPictureOf(id, 10, url);
    ASSERT_TRUE(SetSrcPicDownloaded(1, "cat.jpg", 0));
    ASSERT_TRUE(SetSrcPicDownloaded(2, "(1)cat.jpg", 0));
    ASSERT_TRUE(SetSrcPicDownloading(3, true));
    ASSERT_TRUE(SetSrcPicDownloading(4, true));
    const std::string folder = Folder(10);
    ASSERT_TRUE(WriteWholeFile(folder + "cat.jpg", "JFIF"));
    for (const char* name : {"(1)cat.jpg", "(2)cat.jpg", "(3)cat.jpg", "(5)cat.jpg"})
        ASSERT_TRUE(WriteWholeFile(folder + name, ""));

    EXPECT_EQ(RemoveCutNameReservations(), 2);
    EXPECT_EQ(ReadWholeFile(folder + "cat.jpg"), "JFIF");
    EXPECT_TRUE(fs::exists(folder + "(1)cat.jpg"));
    EXPECT_FALSE(fs::exists(folder + "(2)cat.jpg"));
    EXPECT_FALSE(fs::exists(folder + "(3)cat.jpg"));
    EXPECT_TRUE(fs::exists(folder + "(5)cat.jpg"));
}

// Only names from the address are reserved: under unique names, with a stored name, or
// when the file has content, nothing is removed.
TEST_F(DownloadLeftovers, NothingElseIsTouched) {
    InsertSearchNamed(20, PicNameUnique);
    InsertSearchNamed(21, PicNameFromUrl);
    InsertPictureOf(1, 20, "http://pics.example.com/a/dog.jpg");
    InsertPictureOf(2, 21, "http://pics.example.com/a/owl.png");
    InsertPictureOf(3, 21, "http://pics.example.com/a/bad%zz.png");
    ASSERT_TRUE(SetSrcPicDownloaded(2, "owl.png", 0));
    for (int id = 1; id <= 3; ++id)
        ASSERT_TRUE(SetSrcPicDownloading(id, true));
    const std::string unique = Folder(20), named = Folder(21);
    for (const std::string& path : {unique + "dog.jpg", unique + "1.JPG", named + "owl.png"})
        ASSERT_TRUE(WriteWholeFile(path, ""));
    ASSERT_TRUE(WriteWholeFile(named + "bad%zz.png", "PNG"));

    EXPECT_EQ(RemoveCutNameReservations(), 0);
    for (const std::string& path :
         {unique + "dog.jpg", unique + "1.JPG", named + "owl.png", named + "bad%zz.png"})
        EXPECT_TRUE(fs::exists(path)) << path;
}

TEST_F(DownloadLeftovers, StalePartFilesGoFreshOnesAndOthersStay) {
    const std::string root = GetStorageDir();
    const std::string folder = Folder(30);
    // Half-way through a second: a program killed earlier in the same second left files
    // that are stale all the same.
    const time_t now = std::time(nullptr);
    const timespec start{now, 500'000'000};
    const timespec minuteAgo{now - 60, 0}, justBefore{now, 100'000'000};
    struct TCase {
        std::string Path;
        timespec Written;
        bool Removed;
    };
    const TCase cases[] = {
        {folder + ".kestra-0badcafe0000.part", minuteAgo, true},
        {folder + "thumbnails/.kestra-0badcafe0001.part", minuteAgo, true},
        {folder + ".kestra-0badcafe0005.part", justBefore, true},
        {folder + ".kestra-0badcafe0002.part", {now, 600'000'000}, false}, // being written now
        {folder + "holiday.part", minuteAgo, false},                       // a picture's own name
        {folder + ".kestra-.part", minuteAgo, false},                      // no temporary name
        {root + "notes/.kestra-0badcafe0003.part", minuteAgo, false},      // not a search folder
    };
    for (const TCase& item : cases) {
        fs::create_directories(fs::path(item.Path).parent_path());
        ASSERT_TRUE(WriteWholeFile(item.Path, "half"));
        SetMtime(item.Path, item.Written);
    }
    fs::create_directories(folder + ".kestra-0badcafe0004.part"); // a folder stays

    EXPECT_EQ(RemoveStalePartFiles(root, start), 3);
    for (const TCase& item : cases)
        EXPECT_EQ(fs::exists(item.Path), !item.Removed) << item.Path;
    EXPECT_TRUE(fs::is_directory(folder + ".kestra-0badcafe0004.part"));
    EXPECT_EQ(RemoveStalePartFiles(root + "missing/", start), 0);
}
