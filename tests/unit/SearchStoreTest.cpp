/*
 * Tests the search store against each catalog backend the fixture is run with. Each test opens a
 * fresh database for its backend, adds searches built by MakeSearch, calls the store's functions
 * and checks the outcome through the store's own readers or through raw queries on the database.
 * Picture rows are written with plain SQL, since only their search and download dates matter here.
 * Page counters are reached by column name, the way a crawl names them, and only the store's list
 * of counter names lets a name through.
 */
#include "database/SearchStore.h"
#include "CatalogBackends.h"
#include "QuietTrace.h"
#include "TestDatabase.h"
#include "core/DateTime.h"
#include "core/Globals.h"

#include <gtest/gtest.h>

namespace {
// Every setting but KeepStructure gets a value other than its default, so a read back shows
// whether each one was stored; KeepStructure stays at its default and reads back false.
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

// The dates are put into the statement as written, so "NULL" stores a null and "0" a zero date.
void InsertPictureRow(const TTestDatabase& db, int pictureId, int searchId, const char* thumbDate,
                      const char* srcDate) {
    db.Exec("insert into Picture(PictureId, SearchId, ThumbDownloadDate, SrcPicDownloadDate) "
            "values (" +
            std::to_string(pictureId) + ", " + std::to_string(searchId) + ", " + thumbDate + ", " +
            srcDate + ")");
}

// A page counter stored under its column's name, as a crawl names it.
bool SetPageNumByName(int pageNum, int searchId, const std::string& column) {
    // A name that is no counter gives no value, and the && then returns false without writing
    // anything.
    const std::optional<TSearchPageCounter> counter = SearchPageCounterNamed(column);
    return counter && SetSearchPageNum(pageNum, searchId, *counter);
}
} // namespace

class SearchStore : public TCatalogBackendTest {};
KESTRA_CATALOG_BACKENDS(SearchStore);

TEST_P(SearchStore, InsertedSearchReadsBackWithEveryField) {
    TTestDatabase db(GetParam());
    TSearchInfo search = MakeSearch(7, "Birds");
    search.SearchDate = 1.0;  // ignored: the store writes the time of the insert
    search.GooglePageNum = 9; // ignored: counters start at 0
    // Taken before the insert, so a stored SearchDate at or after it proves the store wrote its
    // own time rather than the 1.0 above.
    TDateTime before = Now();
    ASSERT_EQ(InsertSearch(search), TInsertResult::Inserted);

    TSearchInfoPtr read = GetSearchById(7).ValueOr(nullptr);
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
    // An id never inserted gives no search.
    EXPECT_EQ(GetSearchById(8).ValueOr(nullptr), nullptr);
}

TEST_P(SearchStore, EmptyTextsAreStoredAsEmptyNotNull) {
    TTestDatabase db(GetParam());
    ASSERT_EQ(InsertSearch(MakeSearch(3, "")), TInsertResult::Inserted);
    // An empty name must come back as an empty text; a null would read differently.
    EXPECT_FALSE(db.QueryIsNull("select SearchName from Search where SearchId = 3"));
    EXPECT_EQ(GetSearchList().size(), 1u);
}

TEST_P(SearchStore, TakenSearchIdIsToldApartAndLeavesTheTableUnchanged) {
    TTestDatabase db(GetParam());
    ASSERT_EQ(InsertSearch(MakeSearch(0, "First")), TInsertResult::Inserted);
    // The second insert reuses id 0 and is refused; the count and name below show the first row
    // was not overwritten.
    EXPECT_EQ(InsertSearch(MakeSearch(0, "Second")), TInsertResult::IdTaken);
    EXPECT_EQ(db.QueryInt("select count(*) from Search"), 1);
    EXPECT_EQ(db.QueryText("select SearchName from Search"), "First");
}

TEST_P(SearchStore, UpdateStoresSettingsAndTheTimeOfTheUpdateButNotTheCounters) {
    TTestDatabase db(GetParam());
    ASSERT_EQ(InsertSearch(MakeSearch(5, "Old")), TInsertResult::Inserted);
    // Counter 4 and date 1.0 are known starting values: the update passes 99 and 2.0, and the read
    // must still show 4 but a fresh time.
    ASSERT_TRUE(SetSearchPageNum(4, 5, TSearchPageCounter::Yahoo));
    db.Exec("update Search set SearchDate = 1.0");

    TSearchInfo changed = MakeSearch(5, "New");
    changed.SearchDate = 2.0;
    changed.YahooPageNum = 99;
    changed.MatureType = MatureStrict;
    TDateTime before = Now();
    ASSERT_TRUE(UpdateSearch(changed));

    TSearchInfoPtr read = GetSearchById(5).ValueOr(nullptr);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->SearchName, "New");
    EXPECT_EQ(read->MatureType, MatureStrict);
    EXPECT_GE(read->SearchDate, before);
    EXPECT_EQ(read->YahooPageNum, 4);
}

TEST_P(SearchStore, PageCountersByColumnName) {
    TTestDatabase db(GetParam());
    ASSERT_EQ(InsertSearch(MakeSearch(5, "Counters")), TInsertResult::Inserted);
    const char* columns[] = {"GooglePageNum", "YahooPageNum",   "PicSearchPageNum",
                             "DittoPageNum",  "ClipartPageNum", "CorbisPageNum"};
    // Pages 10 to 15 differ per column, so a counter written to or read from the wrong column
    // would show.
    int page = 10;
    for (const char* column : columns)
        ASSERT_TRUE(SetPageNumByName(page++, 5, column)) << column;
    TSearchInfoPtr read = GetSearchById(5).ValueOr(nullptr);
    ASSERT_TRUE(read);
    page = 10;
    for (const char* column : columns)
        EXPECT_EQ(read->GetPageNum(column), page++) << column;
    // The name is matched with case; anything else gives 0.
    EXPECT_EQ(read->GetPageNum("googlepagenum"), 0);
    EXPECT_EQ(read->GetPageNum(""), 0);
    EXPECT_FALSE(SetPageNumByName(1, 5, "NoSuchColumn"));
}

// The column name goes into the statement: a name that is not a page counter (as an
// engine file once gave) never reaches it, so it can change no other column.
TEST_P(SearchStore, OnlyPageCounterColumnsAreEverNamed) {
    TTestDatabase db(GetParam());
    ASSERT_EQ(InsertSearch(MakeSearch(5, "Mine")), TInsertResult::Inserted);
    // Each name, put into the update as a column, would change other columns or a counter under a
    // wrong case; every one must be refused.
    for (const char* column :
         {"SearchName = 'renamed by an engine file', SearchKeyword = '', GooglePageNum",
          "GooglePageNum = 9, SearchName", "googlepagenum", "SearchName", ""})
        EXPECT_FALSE(SetPageNumByName(3, 5, column)) << column;
    // Name, keyword and counter are joined into one text so a single check shows none of them
    // changed.
    EXPECT_EQ(db.QueryText("select SearchName || '/' || SearchKeyword || '/' || GooglePageNum "
                           "from Search where SearchId = 5"),
              "Mine/kestrel Mine/0");
}

TEST_P(SearchStore, DownloadedPictureCountIgnoresNullAndZeroDates) {
    TTestDatabase db(GetParam());
    ASSERT_EQ(InsertSearch(MakeSearch(1, "Counted")), TInsertResult::Inserted);
    ASSERT_EQ(InsertSearch(MakeSearch(2, "Other")), TInsertResult::Inserted);
    // A picture counts as downloaded when either date is neither null nor zero: rows 10 and 11
    // count, 12 and 13 do not, so search 1 has 2.
    InsertPictureRow(db, 10, 1, "45000.5", "NULL"); // thumbnail only
    InsertPictureRow(db, 11, 1, "0", "45000.5");    // source only
    InsertPictureRow(db, 12, 1, "NULL", "NULL");    // nothing
    InsertPictureRow(db, 13, 1, "0", "0");          // nothing
    InsertPictureRow(db, 14, 2, "45000.5", "45000.5");

    EXPECT_EQ(GetDownloadedPicCount(1).ValueOr(-1), 2);
    EXPECT_EQ(GetDownloadedPicCount(2).ValueOr(-1), 1);
    // A search with no pictures, here one never inserted, counts 0.
    EXPECT_EQ(GetDownloadedPicCount(3).ValueOr(-1), 0);
    TSearchList list = GetSearchList();
    ASSERT_EQ(list.size(), 2u);
    // The list carries the same counts, with search 1 first here.
    EXPECT_EQ(list[0]->PicNum, 2);
    EXPECT_EQ(list[1]->PicNum, 1);
}

TEST_P(SearchStore, DeleteSearchTakesItsPicturesOnly) {
    TTestDatabase db(GetParam());
    ASSERT_EQ(InsertSearch(MakeSearch(1, "Gone")), TInsertResult::Inserted);
    ASSERT_EQ(InsertSearch(MakeSearch(2, "Kept")), TInsertResult::Inserted);
    InsertPictureRow(db, 10, 1, "1", "1");
    InsertPictureRow(db, 11, 2, "1", "1");
    EXPECT_TRUE(DeleteSearch(1));
    EXPECT_EQ(db.QueryInt("select count(*) from Search"), 1);
    EXPECT_EQ(db.QueryInt("select count(*) from Picture where SearchId = 2"), 1);
    EXPECT_EQ(db.QueryInt("select count(*) from Picture"), 1);
}

TEST_P(SearchStore, NamesAsTheSearchDialogLooksThemUp) {
    TTestDatabase db(GetParam());
    ASSERT_EQ(InsertSearch(MakeSearch(1, "Birds")), TInsertResult::Inserted);
    // Names compare without regard to case; quotes in a name are part of it.
    EXPECT_NE(GetSearchByName("BIRDS").ValueOr(nullptr), nullptr);
    // Quotes in a name are matched as text, so these names find no search rather than changing the
    // statement.
    for (const char* name : {"Fish", "\"a\"b\"", "' or 1=1 or '"}) {
        const TStoreResult<TSearchInfoPtr> none = GetSearchByName(name);
        ASSERT_TRUE(none.Ok()) << name;
        EXPECT_EQ(*none, nullptr) << name;
    }
    // A statement the database rejects gives an empty list, not an error.
    TQuietTrace quiet;
    // With the table gone every statement fails: the list comes back empty, while the lookup by
    // name reports the failure.
    db.Exec("drop table Search");
    EXPECT_EQ(GetSearchList().size(), 0u);
    EXPECT_FALSE(GetSearchByName("Birds").Ok());
}
