/*
 * Checks the filter type's predicates and the filter store's reading of the Filter table. The
 * first three tests are table driven over a TFilter built in memory: which type and colour-depth
 * answers it gives, which depths it accepts, and how a postfix text is split. The store tests each
 * open a TTestDatabase and read the delivered filters, one row with every column set, and one row
 * given only a name.
 */
#include "QuietTrace.h"
#include "TestDatabase.h"
#include "database/FilterStore.h"

#include <gtest/gtest.h>

TEST(Filter, Predicates) {
    struct Case {
        int MinBPP, MaxBPP;
        bool Jpg, Png, Gif;
        bool AllTypes, Mono, Color, GifOnly, PngOnly;
    } cases[] = {
        {0, 0, true, true, true, true, false, false, false, false},
        {0, 1, true, true, true, true, true, false, false, false},
        {2, 1, true, true, true, true, true, true, false, false},
        {2, 0, false, false, false, false, false, true, false, false},
        {0, 0, false, false, true, false, false, false, true, false},
        {0, 0, false, true, false, false, false, false, false, true},
        {0, 0, true, false, true, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        TFilter filter;
        filter.MinBPP = c.MinBPP;
        filter.MaxBPP = c.MaxBPP;
        filter.IsGetJpg = c.Jpg;
        filter.IsGetPng = c.Png;
        filter.IsGetGif = c.Gif;
        SCOPED_TRACE(testing::Message()
                     << c.MinBPP << "/" << c.MaxBPP << " " << c.Jpg << c.Png << c.Gif);
        // The rows show that IsAllTypes holds only with all three switches on, and GifOnly or
        // PngOnly only with just that switch on. The depth answers follow the bounds whatever the
        // switches: MaxBPP 1 makes IsMono true and MinBPP 2 makes IsColor true, so the row 2/1
        // reports both.
        EXPECT_EQ(filter.IsAllTypes(), c.AllTypes);
        EXPECT_EQ(filter.IsMono(), c.Mono);
        EXPECT_EQ(filter.IsColor(), c.Color);
        EXPECT_EQ(filter.IsGifOnly(), c.GifOnly);
        EXPECT_EQ(filter.IsPngOnly(), c.PngOnly);
    }
}

// With both bounds 0 any depth of at least 0 passes (0 and 48) but -1 does not. Otherwise the
// depth must lie within MinBPP..MaxBPP, ends included: 8..24 takes 8 and 24 and refuses 4 and 32.
TEST(Filter, ColourDepthLimits) {
    struct Case {
        int MinBPP, MaxBPP, Depth;
        bool Accepted;
    } cases[] = {
        {0, 0, 0, true},    {0, 0, 48, true},  {0, 0, -1, false},
        {8, 24, 8, true},   {8, 24, 24, true}, {8, 24, 4, false},
        {8, 24, 32, false}, {0, 1, 1, true},   {0, 1, 8, false},
    };
    for (const Case& c : cases) {
        TFilter filter;
        filter.MinBPP = c.MinBPP;
        filter.MaxBPP = c.MaxBPP;
        EXPECT_EQ(filter.IsBPPAccepted(c.Depth), c.Accepted)
            << c.MinBPP << ".." << c.MaxBPP << " depth " << c.Depth;
    }
}

// Items are cut at ";" and at line breaks, "\r\n" as well as "\n". Empty items between or after
// separators are dropped, so ";;DE;" gives only "DE".
TEST(Filter, SplittingPostfixs) {
    using List = std::vector<std::string>;
    struct Case {
        const char* Text;
        List Items;
    } cases[] = {
        {"", {}},
        {"AF;COM;", {"AF", "COM"}},
        {";;DE;", {"DE"}},
        {"DE;\r\nUK\nNET", {"DE", "UK", "NET"}},
        {" FR ;", {" FR "}}, // nothing is trimmed
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFilter::SplitPostfixs(c.Text), c.Items) << c.Text;
}

// Names must rise strictly, so the delivered list holds no two filters with one name. After the
// table is dropped the list call must come back empty rather than throw.
TEST(FilterStore, DeliveredFiltersReadInNameOrder) {
    TTestDatabase db;
    TFilterList filters = GetFilterList();
    ASSERT_GE(filters.size(), 2u);
    for (size_t i = 1; i < filters.size(); ++i)
        EXPECT_LT(filters[i - 1]->FilterName, filters[i]->FilterName);
    EXPECT_EQ(GetFilterByName("no such").ValueOr(nullptr), nullptr);
    TQuietTrace quiet;
    db.Exec("drop table Filter");
    EXPECT_EQ(GetFilterList().size(), 0u);
}

TEST(FilterStore, FilterByIdWithEveryColumn) {
    TTestDatabase db;
    // Each limit gets its own value 1 to 8, so a column read into the wrong field shows up as a
    // mismatch below.
    db.Exec("insert into Filter(FilterName, MinBPP, MaxBPP, MinWidth, MaxWidth, MinHeight, "
            "MaxHeight, MinFileSize, MaxFileSize, IsGetJpg, IsGetPng, IsGetGif, Postfixs) "
            "values ('Test', 1, 2, 3, 4, 5, 6, 7, 8, 1, 0, 1, 'DE;COM;')");
    int id = static_cast<int>(db.QueryInt("select FilterId from Filter where FilterName = 'Test'"));
    TFilterPtr filter = GetFilterById(id).ValueOr(nullptr);
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->FilterId, id);
    EXPECT_EQ(filter->FilterName, "Test");
    EXPECT_EQ(filter->MinBPP, 1);
    EXPECT_EQ(filter->MaxBPP, 2);
    EXPECT_EQ(filter->MinWidth, 3);
    EXPECT_EQ(filter->MaxWidth, 4);
    EXPECT_EQ(filter->MinHeight, 5);
    EXPECT_EQ(filter->MaxHeight, 6);
    EXPECT_EQ(filter->MinFileSize, 7);
    EXPECT_EQ(filter->MaxFileSize, 8);
    EXPECT_TRUE(filter->IsGetJpg);
    EXPECT_FALSE(filter->IsGetPng);
    EXPECT_TRUE(filter->IsGetGif);
    // The stored text "DE;COM;" comes back as two items; its trailing ";" adds no empty one.
    EXPECT_EQ(filter->Postfixs, (std::vector<std::string>{"DE", "COM"}));
    EXPECT_EQ(GetFilterById(id + 1000).ValueOr(nullptr), nullptr);
}

TEST(FilterStore, NewFilterByNameTakesDefaultsAndNamesAreUniqueWithoutCase) {
    TTestDatabase db;
    db.Exec("insert into Filter(FilterName) values ('Mine')");
    // The second insert differs from the first only in case, yet it is refused, and the lookup by
    // "mine" still finds the row.
    EXPECT_THROW(db.Exec("insert into Filter(FilterName) values ('MINE')"), std::runtime_error);
    const TFilterPtr found = GetFilterByName("mine").ValueOr(nullptr);
    ASSERT_TRUE(found);
    const TFilter& filter = *found;
    EXPECT_GT(filter.FilterId, 0);
    for (int limit : {filter.MinBPP, filter.MaxBPP, filter.MinWidth, filter.MaxWidth,
                      filter.MinHeight, filter.MaxHeight, filter.MinFileSize, filter.MaxFileSize})
        EXPECT_EQ(limit, 0);
    EXPECT_TRUE(filter.IsAllTypes());
    EXPECT_TRUE(filter.Postfixs.empty());
}
