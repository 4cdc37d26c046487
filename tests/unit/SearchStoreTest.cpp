#include "TestDatabase.h"
#include "core/DateTime.h"
#include "core/Globals.h"
#include "database/SearchInfo.h"

#include <gtest/gtest.h>

namespace {
TSearchInfo MakeSearch(int id, const std::string& name) {
    TSearchInfo search;
    search.SearchId = id;
    search.SearchName = name;
    search.SearchKeyword = "kestrel " + name;
    search.DownloadType = DownloadThumb;
    search.MatureType = MatureNone;
    search.FilterId = 2;
    search.KeepTime = true;
    search.PicNamePattern = PicNameFromUrl;
    return search;
}

} // namespace

TEST(SearchStore, InsertedSearchReadsBackWithEveryField) {
    TTestDatabase db;
    TSearchInfo search = MakeSearch(7, "Birds");
    search.SearchDate = 1.0; // ignored: the store writes the time of the insert
    search.GooglePageNum = 9; // ignored: counters start at 0
    TDateTime before = Now();
    ASSERT_EQ(InsertSearch(search), TInsertResult::Inserted);

    TSearchInfoPtr read = GetSearchById(7);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->SearchName, "Birds");
    EXPECT_EQ(read->SearchKeyword, "kestrel Birds");
    EXPECT_EQ(read->DownloadType, DownloadThumb);
    EXPECT_EQ(read->MatureType, MatureNone);
    EXPECT_EQ(read->FilterId, 2);
    EXPECT_TRUE(read->KeepTime);
    EXPECT_FALSE(read->KeepStructure);
    EXPECT_EQ(read->PicNamePattern, PicNameFromUrl);
    EXPECT_GE(read->SearchDate, before);
    EXPECT_EQ(read->GooglePageNum, 0);
    EXPECT_EQ(read->PicNum, 0);
    EXPECT_EQ(GetSearchById(8), nullptr);
}
