/*
 * Tests of the picture store functions, run against each catalog backend the fixture is
 * parameterized on, with most tests opening a fresh TTestDatabase. Rows are written with
 * InsertPicture or raw SQL and read back through GetPictureById and GetPicturePage. The tests also
 * cover the download-state updates, the sort expression built from IniOptions sort flags, and
 * whether concurrent writers and a reader lose any update. Sort tests clear the global sort
 * options before and after, so no flag leaks into other tests.
 */
#include "database/PictureStore.h"
#include "CatalogBackends.h"
#include "QuietTrace.h"
#include "SortOptions.h"
#include "TestDatabase.h"
#include "core/DateTime.h"
#include "core/DebugTrace.h"
#include "core/Globals.h"
#include "database/CatalogDialect.h"
#include "database/Database.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {
// SettleStoredValues runs last so the values the store writes, such as the name "p<id>.jpeg" and
// the JPG type, are fixed from these URLs; the thumbnail URL has no extension.
TPictureInfo MakePicture(int pictureId, int searchId = 1) {
    TPictureInfo info;
    info.PictureId = pictureId;
    info.SearchId = searchId;
    info.SrcPicUrl = "http://pics.example.com/a/p" + std::to_string(pictureId) + ".jpeg";
    info.ThumbUrl = "http://thumbs.example.com/t?id=" + std::to_string(pictureId);
    info.SettleStoredValues();
    return info;
}

// Ids in list order, so tests can check the order a query returned.
std::vector<int> IdsOf(const TPictureList& list) {
    std::vector<int> ids;
    for (const TPictureInfoPtr& info : list)
        ids.push_back(info->PictureId);
    return ids;
}
} // namespace

class PictureStore : public TCatalogBackendTest {};
KESTRA_CATALOG_BACKENDS(PictureStore);

// Settling again after SetThumbType keeps the thumbnail type PNG while the source type stays JPG
// from the URL. Download flags, dates and SaveAs start empty, and a missing id yields an empty
// result, read here with ValueOr(nullptr).
TEST_P(PictureStore, InsertedPictureReadsBack) {
    TTestDatabase db(GetParam());
    TPictureInfo info = MakePicture(-42, 7);
    info.SrcPicReferUrl = "http://pics.example.com/a/";
    info.SrcPicWidth = 800;
    info.SrcPicHeight = 600;
    info.SrcPicSize = 120;
    info.SetThumbType("PNG");
    info.SettleStoredValues();
    info.SrcPicBPP = 24; // not written on insert: the store starts it at 0
    ASSERT_EQ(InsertPicture(info), TInsertResult::Inserted);

    TPictureInfoPtr read = GetPictureById(-42).ValueOr(nullptr);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->SearchId, 7);
    EXPECT_EQ(read->SrcPicUrl, info.SrcPicUrl);
    EXPECT_EQ(read->SrcPicReferUrl, info.SrcPicReferUrl);
    EXPECT_EQ(read->ThumbUrl, info.ThumbUrl);
    EXPECT_EQ(read->SrcPicWidth, 800);
    EXPECT_EQ(read->SrcPicHeight, 600);
    EXPECT_EQ(read->SrcPicSize, 120);
    EXPECT_EQ(read->SrcPicType.Get(), "JPG");
    EXPECT_EQ(read->ThumbType.Get(), "PNG");
    EXPECT_EQ(read->PicName, "p-42.jpeg");
    EXPECT_EQ(read->SrcPicBPP, 0);
    EXPECT_FALSE(read->IsSrcPicDownloading);
    EXPECT_EQ(read->SrcPicDownloadDate, 0);
    EXPECT_EQ(read->ThumbDownloadDate, 0);
    EXPECT_TRUE(read->SaveAs.Empty());
    EXPECT_EQ(GetPictureById(43).ValueOr(nullptr), nullptr);
}

// NULL columns read back as empty strings, empty lazy values and zero dates rather than failing.
TEST_P(PictureStore, NullColumnsLeaveFieldsEmpty) {
    TTestDatabase db(GetParam());
    db.Exec("insert into Picture(PictureId, SearchId) values (1, 2)");
    TPictureInfoPtr read = GetPictureById(1).ValueOr(nullptr);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->SrcPicUrl.empty());
    EXPECT_TRUE(read->PicName.empty());
    EXPECT_TRUE(read->SrcPicType.Empty());
    EXPECT_EQ(read->SrcPicCreationDate, 0);
}

// A duplicate id reports IdTaken and leaves the first row (search 1) untouched; any other failure,
// here a dropped table, reports Failed.
TEST_P(PictureStore, TakenPictureIdIsToldApartFromOtherFailures) {
    TTestDatabase db(GetParam());
    ASSERT_EQ(InsertPicture(MakePicture(5)), TInsertResult::Inserted);
    TPictureInfo again = MakePicture(5, 9);
    EXPECT_EQ(InsertPicture(again), TInsertResult::IdTaken);
    EXPECT_EQ(db.QueryInt("select SearchId from Picture where PictureId = 5"), 1);

    TQuietTrace quiet;
    db.Exec("drop table Picture");
    EXPECT_EQ(InsertPicture(MakePicture(6)), TInsertResult::Failed);
}

// With PicName cleared, settling derives it again, and the undecodable "100%" is stored raw
// instead of throwing as GetPicName does.
TEST_P(PictureStore, NameThatDoesNotDecodeIsStoredAsItStands) {
    TTestDatabase db(GetParam());
    TPictureInfo info = MakePicture(1);
    info.SrcPicUrl = "http://pics.example.com/100%.jpg";
    info.PicName.clear();
    info.SettleStoredValues();
    EXPECT_EQ(InsertPicture(info), TInsertResult::Inserted);
    EXPECT_EQ(db.QueryText("select PicName from Picture"), "100%.jpg");
}

// The recursive CTE inserts ids 0 to 149, all in search 1 with a thumbnail date of 1. Window
// bounds are 0-based and inclusive, so 40..100 gives 61 rows from id 40. A Last below First or a
// negative First gives every row, a window running past the end is cut (140..200 gives 10), and
// one starting past it is empty.
TEST_P(PictureStore, PageWindows) {
    TTestDatabase db(GetParam());
    db.Exec("with recursive n(i) as (select 0 union all select i + 1 from n where i < 149) "
            "insert into Picture(PictureId, SearchId, ThumbDownloadDate) select i, 1, 1 from n");
    struct Case {
        int First, Last;
        size_t Count;
        int FirstId;
    } cases[] = {
        {40, 100, 61, 40},                                         // rows 41 to 101
        {0, 0, 1, 0},      {5, 4, 150, 0},                         // not a window: every row
        {-1, 10, 150, 0},  {140, 200, 10, 140}, {150, 160, 0, -1}, // past the last row
    };
    for (const Case& c : cases) {
        TPictureList list = GetPicturePage(1, TPictureOrder::ById, c.First, c.Last);
        ASSERT_EQ(list.size(), c.Count) << c.First << ".." << c.Last;
        if (c.Count == 0)
            continue;
        std::vector<int> ids = IdsOf(list);
        EXPECT_EQ(ids.front(), c.FirstId) << c.First << ".." << c.Last;
        for (size_t i = 1; i < ids.size(); ++i)
            ASSERT_EQ(ids[i], ids[i - 1] + 1);
    }
    EXPECT_EQ(GetSearchPictures(2).size(), 0u);
    TQuietTrace quiet;
    db.Exec("drop table Picture");
    // A query failure yields an empty list rather than an exception.
    EXPECT_TRUE(GetPicturePage(1, TPictureOrder::ById, 0, 10).empty());
}

TEST_P(PictureStore, DownloadUpdates) {
    TTestDatabase db(GetParam());
    ASSERT_EQ(InsertPicture(MakePicture(1)), TInsertResult::Inserted);
    ASSERT_EQ(InsertPicture(MakePicture(2)), TInsertResult::Inserted);
    // Download dates are set to the current time, so they are compared with a time taken before
    // the updates.
    TDateTime before = Now();

    ASSERT_TRUE(SetSrcPicDownloading(1, true));
    TPictureInfoPtr read = GetPictureById(1).ValueOr(nullptr);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->IsSrcPicDownloading);
    ASSERT_TRUE(SetThumbDownloaded(1));
    read = GetPictureById(1).ValueOr(nullptr);
    ASSERT_TRUE(read);
    EXPECT_GE(read->ThumbDownloadDate, before);

    TDateTime modified = EncodeDateTime(2008, 5, 1, 12);
    // Marking the source downloaded also clears the downloading flag and stores the saved name and
    // the file's date.
    ASSERT_TRUE(SetSrcPicDownloaded(1, "p1.jpg", modified));
    read = GetPictureById(1).ValueOr(nullptr);
    EXPECT_FALSE(read->IsSrcPicDownloading);
    EXPECT_GE(read->SrcPicDownloadDate, before);
    EXPECT_DOUBLE_EQ(read->SrcPicCreationDate, modified);
    EXPECT_EQ(read->SaveAs.Get(), "p1.jpg");

    // No real date and no name are stored as Null.
    ASSERT_TRUE(SetSrcPicDownloaded(2, "", 0.5));
    EXPECT_TRUE(db.QueryIsNull("select SrcPicCreationDate from Picture where PictureId = 2"));
    EXPECT_TRUE(db.QueryIsNull("select SaveAs from Picture where PictureId = 2"));

    // Width comes first in the call, height first in the statement.
    ASSERT_TRUE(UpdatePictureDims(640, 480, 8, 2));
    read = GetPictureById(2).ValueOr(nullptr);
    EXPECT_EQ(read->SrcPicWidth, 640);
    EXPECT_EQ(read->SrcPicHeight, 480);
    EXPECT_EQ(read->SrcPicBPP, 8);

    // Only picture 1's dates are cleared; picture 2 keeps the source date set above, so the count
    // is 1.
    ResetDownloadDates(1);
    EXPECT_EQ(
        db.QueryInt(
            "select count(*) from Picture where SrcPicDownloadDate > 0 or ThumbDownloadDate > 0"),
        1);
    DeletePicture(2);
    EXPECT_EQ(db.QueryInt("select count(*) from Picture"), 1);
}

TEST_P(PictureStore, ClearingDownloadingMarksAndLoadingDownloadedIds) {
    TTestDatabase db(GetParam());
    db.Exec("insert into Picture(PictureId, SearchId, IsSrcPicDownloading, ThumbDownloadDate, "
            "SrcPicDownloadDate) values (1, 1, 1, 5, NULL), (2, 1, 1, NULL, 5), "
            "(3, 1, 0, 0, 0), (4, 2, 0, NULL, NULL), (-5, 2, 1, 5, 5)");
    // Marks are cleared across all searches, including search 2.
    ClearSrcPicDownloading();
    EXPECT_EQ(db.QueryInt("select count(*) from Picture where IsSrcPicDownloading <> 0"), 0);

    std::vector<std::string> ids{"99"}; // nothing is removed first
    // Ids come back as text for pictures with a nonzero thumbnail or source date in any search; 3
    // (zeros) and 4 (NULLs) are left out, and 99 stays because the vector is appended to.
    LoadDownloadedPicIds(ids);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"-5", "1", "2", "99"}));
}

// The vector holds pointers to the atomic option flags. When two flags are on, the expected text
// shows which one decides: height over name, BPP over relative, download date over type.
// ByReferUrl sorts by SrcPicUrl, just as ByPicUrl does.
TEST_P(PictureStore, SortExpressionFromTheSortOptions) {
    ClearSortOptions();
    struct Case {
        std::vector<std::atomic<bool>*> On;
        bool Asc;
        std::string Expression;
    } cases[] = {
        {{}, true, ""},
        {{&IniOptions.ByName, &IniOptions.ByHeight}, false, "SrcPicHeight desc"},
        {{&IniOptions.ByReferUrl}, true, "SrcPicUrl asc"},
        {{&IniOptions.ByPicUrl}, true, "SrcPicUrl asc"},
        {{&IniOptions.ByReferrer}, true, "SrcPicReferUrl asc"},
        {{&IniOptions.ByRelative, &IniOptions.ByBPP}, true, "SrcPicBPP asc"},
        {{&IniOptions.ByWidthHeight}, false, "SrcPicWidth * SrcPicHeight desc"},
        {{&IniOptions.ByDownloadDate, &IniOptions.ByType},
         true,
         DownloadDateExpression(CurrentDialect()) + " asc"},
    };
    for (const Case& c : cases) {
        ClearSortOptions();
        for (std::atomic<bool>* option : c.On)
            *option = true;
        IniOptions.Asc = c.Asc;
        // A server is told to put Null first going up, as SQLite does by itself.
        EXPECT_EQ(GetSortExpression(),
                  c.Expression.empty() ? ""
                                       : c.Expression + CurrentDialect().NullsAsSmallest(c.Asc));
    }
    ClearSortOptions();
}

// Rows with a nonzero source date sort by it, the others by their thumbnail date, and a NULL
// thumbnail date sorts first going up. Picture 5, with both dates 0, is not on the page.
TEST_P(PictureStore, PagesInDownloadDateAndNameOrder) {
    TTestDatabase db(GetParam());
    // Thumbnail dates and source dates as harvests leave them.
    db.Exec("insert into Picture(PictureId, SearchId, ThumbDownloadDate, SrcPicDownloadDate, "
            "PicName) values (1, 1, 30, 10, 'b.jpg'), (2, 1, 20, 0, 'A.jpg'), "
            "(3, 1, 25, 40, 'c.jpg'), (4, 1, NULL, 5, 'd.jpg'), (5, 1, 0, 0, 'e.jpg')");
    ClearSortOptions();
    IniOptions.ByDownloadDate = true;
    IniOptions.Asc = true;
    // 1 by its source (10), 2 by its thumbnail (source 0), 3 by its thumbnail (earlier),
    // 4 by its Null thumbnail date (first).
    EXPECT_EQ(IdsOf(GetPicturePage(1, TPictureOrder::SortOptions, 0, 60)),
              (std::vector<int>{4, 1, 2, 3}));
    ClearSortOptions();
    IniOptions.ByName = true;
    IniOptions.Asc = true;
    // Names sort without regard to case.
    EXPECT_EQ(IdsOf(GetPicturePage(1, TPictureOrder::SortOptions, 0, 60)),
              (std::vector<int>{2, 1, 3, 4}));
    ClearSortOptions();
}

// Four writers each insert and update 60 pictures under ids w*1000+i while one reader pages and
// counts. The result must show no failed call, all 240 rows in their final state, and at least one
// read made while writing went on.
TEST_P(PictureStore, ConcurrentWritersLoseNothingWhileTheWindowReads) {
    TTestDatabase db(GetParam());
    constexpr int Writers = 4, PicturesEach = 60;
    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < Writers; ++w) {
        writers.emplace_back([w, &failures] {
            for (int i = 0; i < PicturesEach; ++i) {
                int id = w * 1000 + i;
                bool ok = InsertPicture(MakePicture(id, w)) == TInsertResult::Inserted &&
                          SetSrcPicDownloading(id, true) && SetThumbDownloaded(id) &&
                          UpdatePictureDims(10 + i, 20 + i, 24, id) &&
                          SetSrcPicDownloaded(id, "p" + std::to_string(id) + ".jpg", 40000.5);
                if (!ok)
                    ++failures;
            }
        });
    }
    // A plain int is enough: only the reader thread writes it, and it is read after the join.
    int reads = 0;
    std::thread reader([&] {
        while (!done) {
            GetPicturePage(1, TPictureOrder::ById, 0, 60);
            CountPictures(2, TPictureCount::Found);
            ++reads;
        }
    });
    for (std::thread& writer : writers)
        writer.join();
    done = true;
    reader.join();

    EXPECT_EQ(failures, 0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(db.QueryInt("select count(*) from Picture where ThumbDownloadDate > 0 and "
                          "SrcPicDownloadDate > 0 and SaveAs is not null and SrcPicBPP = 24 and "
                          "IsSrcPicDownloading = 0"),
              Writers * PicturesEach);
}
