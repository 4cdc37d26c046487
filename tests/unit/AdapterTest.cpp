// The engine adapters on their own: query URLs, page numbering and the cutting of records
// out of result pages with the engines' exact markers. Nothing here runs a thread or talks
// to the network.
#include "EnginePages.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "engines/EngineCatalog.h"
#include "engines/EngineFields.h"
#include "web/PicSearchDownloadThread.h"
#include "web/SearchControl.h"

#include <gtest/gtest.h>

namespace {
// Builds engine adapters straight from the engine catalog, with a fixed search (id 7, keyword "red
// cat") and hand-made filters, then checks what each adapter makes of them: query URLs, page URLs
// and page sizes, and the records cut from pages built by the EnginePages helpers. ExpectParsed
// calls ParseNext on one TPageText again and again, as the crawl does, so each call starts where
// the previous one left the page. The last tests cover the PicSearch info page, the error a bad
// escape raises, and the number field reader.
TSearchInfoPtr MakeSearch(int matureType = MatureStrict, std::string keyword = "red cat") {
    auto search = std::make_shared<TSearchInfo>();
    search->SearchId = 7;
    search->SearchKeyword = std::move(keyword);
    search->MatureType = matureType;
    return search;
}

// A filter that allows every type and sets no other limit, changed by the caller.
TFilterPtr MakeFilter() {
    auto filter = std::make_shared<TFilter>();
    filter->IsGetJpg = filter->IsGetPng = filter->IsGetGif = true;
    return filter;
}

// A MinBPP of 8 asks for colour, and each suffix gets a query of its own.
TFilterPtr ColourJpgPng(std::vector<std::string> suffixes) {
    auto filter = MakeFilter();
    filter->MinBPP = 8;
    filter->IsGetGif = false;
    filter->Postfixs = std::move(suffixes);
    return filter;
}

// A MaxBPP of 1 asks for black and white, with JPG as the only type.
TFilterPtr MonoJpgOnly(std::vector<std::string> suffixes = {}) {
    auto filter = MakeFilter();
    filter->MaxBPP = 1;
    filter->IsGetPng = filter->IsGetGif = false;
    filter->Postfixs = std::move(suffixes);
    return filter;
}

// Sets only the three type switches, with no colour or suffix limit.
TFilterPtr Types(bool jpg, bool png, bool gif) {
    auto filter = MakeFilter();
    filter->IsGetJpg = jpg;
    filter->IsGetPng = png;
    filter->IsGetGif = gif;
    return filter;
}

// A null filter builds the adapter with no filter at all; Yahoo shows this differs from an
// all-allowing filter, which still adds imgsz=&imgc=.
TCrawlThreadPtr Adapter(const std::string& engine, TSearchInfoPtr search = MakeSearch(),
                        TFilterPtr filter = nullptr) {
    return CreateCrawlThread(FindEngine(engine), std::move(search), std::move(filter));
}

// The keyword's space is written as '+'; the Google base has no safe-search part, because each
// case appends it from the maturity level.
const std::string GoogleBase = "http://images.google.com/images?as_q=red+cat&hl=en&lr=&newwindow=1";
const std::string PicSearchBase = "http://www.picsearch.com/search.cgi?q=red+cat";
const std::string YahooBase = "http://images.search.yahoo.com/search/images?p=red+cat";
} // namespace

TEST(Adapter, QueryUrls) {
    // Google makes one URL per allowed type and suffix, with types outermost (jpg with COM and DE,
    // then png with COM and DE), gif before jpg, and none when no type is allowed; it adds
    // safe=active, safe=images or safe=off for the strict, moderate and no-filter levels.
    struct Case {
        const char* Name;
        std::string Engine;
        // Yahoo adds agree_adult=1 only at MatureNone. Any filter adds imgsz=&imgc=, with imgc
        // taking bw or color from the depth, and each suffix becomes a separate URL with vs=.
        TSearchInfoPtr Search;
        // Ditto and Clipart build one URL from the keyword alone, ignoring both the filter and the
        // maturity level.
        TFilterPtr Filter;
        // PicSearch always gives one URL: any filter adds size=1p, a colour value of no, yes or
        // both from the depth, and anim=yes for GIF alone, both for all types, and no in the cases
        // without GIF.
        std::vector<std::string> Urls;
    } cases[] = {
        {"google, no filter", "google", MakeSearch(), nullptr, {GoogleBase + "&safe=active"}},
        {"google, colour, jpg and png, two suffixes",
         "google",
         MakeSearch(MatureModerate),
         ColourJpgPng({"COM", "DE"}),
         {GoogleBase + "&imgc=color&as_filetype=jpg&as_sitesearch=.COM&safe=images",
          GoogleBase + "&imgc=color&as_filetype=jpg&as_sitesearch=.DE&safe=images",
          GoogleBase + "&imgc=color&as_filetype=png&as_sitesearch=.COM&safe=images",
          GoogleBase + "&imgc=color&as_filetype=png&as_sitesearch=.DE&safe=images"}},
        {"google, mono, all types, no filtering",
         "google",
         MakeSearch(MatureNone),
         [] {
             auto filter = MakeFilter();
             filter->MaxBPP = 1;
             return filter;
         }(),
         {GoogleBase + "&imgc=mono&safe=off"}},
        {"google, no type allowed: no query",
         "google",
         MakeSearch(),
         Types(false, false, false),
         {}},
        {"google, gif and jpg in that order",
         "google",
         MakeSearch(),
         Types(true, false, true),
         {GoogleBase + "&as_filetype=gif&safe=active",
          GoogleBase + "&as_filetype=jpg&safe=active"}},
        {"google, utf-8 keyword",
         "google",
         MakeSearch(MatureStrict, "caf\xC3\xA9 & co"),
         nullptr,
         {"http://images.google.com/"
          "images?as_q=caf%C3%A9+%26+co&hl=en&lr=&newwindow=1&safe=active"}},
        {"picsearch, no filter", "picsearch", MakeSearch(), nullptr, {PicSearchBase}},
        {"picsearch, mono, jpg only",
         "picsearch",
         MakeSearch(),
         MonoJpgOnly(),
         {PicSearchBase + "&size=1p&color=no&anim=no"}},
        {"picsearch, gif only",
         "picsearch",
         MakeSearch(),
         Types(false, false, true),
         {PicSearchBase + "&size=1p&color=both&anim=yes"}},
        {"picsearch, colour, png plays no part",
         "picsearch",
         MakeSearch(),
         ColourJpgPng({}),
         {PicSearchBase + "&size=1p&color=yes&anim=no"}},
        {"picsearch, all types",
         "picsearch",
         MakeSearch(),
         MakeFilter(),
         {PicSearchBase + "&size=1p&color=both&anim=both"}},
        {"yahoo, no filter, strict", "yahoo", MakeSearch(), nullptr, {YahooBase}},
        {"yahoo, no filter, no filtering",
         "yahoo",
         MakeSearch(MatureNone),
         nullptr,
         {YahooBase + "&agree_adult=1"}},
        {"yahoo, plain filter",
         "yahoo",
         MakeSearch(MatureModerate),
         MakeFilter(),
         {YahooBase + "&imgsz=&imgc="}},
        {"yahoo, mono with suffixes",
         "yahoo",
         MakeSearch(MatureNone),
         MonoJpgOnly({"COM", "DE"}),
         {YahooBase + "&agree_adult=1&imgsz=&imgc=bw&vs=COM",
          YahooBase + "&agree_adult=1&imgsz=&imgc=bw&vs=DE"}},
        {"yahoo, colour",
         "yahoo",
         MakeSearch(),
         ColourJpgPng({}),
         {YahooBase + "&imgsz=&imgc=color"}},
        {"ditto ignores the filter",
         "ditto",
         MakeSearch(MatureNone),
         MonoJpgOnly({"DE"}),
         {"http://www.ditto.com/searchresults.asp?mainToolbar=imageSelected&ss=red+cat"}},
        {"clipart ignores the filter",
         "clipart",
         MakeSearch(),
         ColourJpgPng({"DE"}),
         {"http://www.clipart.com/gallery/cgi-bin/imageFolio.cgi?search=red+cat"}},
    };
    // Each list is compared whole, so order and count matter. The UTF-8 case shows each byte
    // percent-escaped, '&' as %26 and the space as '+'.
    for (const Case& c : cases)
        EXPECT_EQ(Adapter(c.Engine, c.Search, c.Filter)->QueryUrls(), c.Urls) << c.Name;
}

TEST(Adapter, PageUrlsAndKeys) {
    // Worked numbers: Google start = 3 * 20 = 60, PicSearch start = 2 * 16 + 1 = 33, Yahoo b = 1 *
    // 20 + 1 = 21, Ditto ap = 4 + 1 = 5, Clipart img = 2 * 9 = 18.
    struct Case {
        std::string Engine;
        int PageNum;
        const char* Url;
        int PageSize;
        const char* Key;
    } cases[] = {
        {"google", 0, "q&start=0&sa=N", 20, "GooglePageNum"},
        {"google", 3, "q&start=60&sa=N", 20, "GooglePageNum"},
        {"picsearch", 0, "q&start=1&aui=1", 16, "PicSearchPageNum"},
        {"picsearch", 2, "q&start=33&aui=1", 16, "PicSearchPageNum"},
        {"yahoo", 0, "q&b=1", 20, "YahooPageNum"},
        {"yahoo", 1, "q&b=21", 20, "YahooPageNum"},
        {"ditto", 0, "q&ap=1", 9, "DittoPageNum"},
        {"ditto", 4, "q&ap=5", 9, "DittoPageNum"},
        {"clipart", 0, "q&img=0", 9, "ClipartPageNum"},
        {"clipart", 2, "q&img=18", 9, "ClipartPageNum"},
    };
    // Every engine also reports its page size and the key that names its page counter; the key is
    // printed with a page size failure to tell the rows apart.
    for (const Case& c : cases) {
        TCrawlThreadPtr adapter = Adapter(c.Engine);
        EXPECT_EQ(adapter->PageUrl("q", c.PageNum), c.Url);
        EXPECT_EQ(adapter->PageSize(), c.PageSize) << c.Key;
        EXPECT_EQ(adapter->PageNumKey(), c.Key);
    }
}

namespace {
// The fields of a record that the parsers fill.
struct TExpected {
    // Fields left out of an expected record stay empty or 0, so the check is that the parser left
    // them unset.
    std::string SrcPicUrl, SrcPicReferUrl, ThumbUrl, ThumbType;
    int Width = 0, Height = 0, Size = 0;
};

// SCOPED_TRACE adds name to every failure reported inside this helper.
void ExpectRecord(const TPictureInfo& record, const TExpected& expected, const std::string& name) {
    SCOPED_TRACE(name);
    EXPECT_EQ(record.SrcPicUrl, expected.SrcPicUrl);
    EXPECT_EQ(record.SrcPicReferUrl, expected.SrcPicReferUrl);
    EXPECT_EQ(record.ThumbUrl, expected.ThumbUrl);
    EXPECT_EQ(record.ThumbType.Get(), expected.ThumbType);
    EXPECT_EQ(record.SrcPicWidth, expected.Width);
    EXPECT_EQ(record.SrcPicHeight, expected.Height);
    EXPECT_EQ(record.SrcPicSize, expected.Size);
}

// Parses the page as the crawl does (page size + 1 times) and compares the records found,
// in order; the attempts beyond them must find nothing valid.
void ExpectParsed(const std::string& engine, const std::string& page,
                  const std::vector<TExpected>& expected, const std::string& name) {
    TCrawlThreadPtr adapter = Adapter(engine);
    TPageText text(page);
    // PreparePage runs first, as in the crawl; for Clipart it cuts the page down to what follows
    // the result table marker.
    adapter->PreparePage(text);
    size_t next = 0;
    // PageSize + 1 attempts: the extra one shows that reading past the results finds no further
    // valid record.
    for (int attempt = 0; attempt <= adapter->PageSize(); ++attempt) {
        TPictureInfoPtr record = adapter->ParseNext(text);
        // ParseNext gives a record on every call, valid or not; an ASSERT here ends only this
        // helper, not the test.
        ASSERT_TRUE(record) << name;
        if (!record->IsValid())
            continue;
        // Stops before indexing past expected when a page yields too many records.
        ASSERT_LT(next, expected.size()) << name << ": more records than expected";
        ExpectRecord(*record, expected[next], name + " #" + std::to_string(next));
        ++next;
    }
    EXPECT_EQ(next, expected.size()) << name;
}

} // namespace

TEST(Adapter, GoogleParse) {
    // Google's thumbnail path has %3F decoded to '?' and is made absolute on images.google.com.
    const std::string thumb = "http://images.google.com/images?q=tbn:Xy1";
    std::string page =
        "<html>" +
        GoogleCell("http://pics.example.com/a%2520b.jpg", "http%3A%2F%2Fsite.example.com%2Fa.html",
                   "480", "640", "52", "/images%3Fq=tbn:Xy1") +
        GoogleCell("http://pics.example.de/c.png", "http://site.example.de/", "x", "", "9",
                   "/images?q=tbn:Xy2") +
        "</html>";
    // The source address is decoded twice (%2520 to %20 to a space) and the referrer once. The
    // second cell's unreadable dimensions give 0 and 0, and both Google records are typed JPG.
    ExpectParsed("google", page,
                 {{"http://pics.example.com/a b.jpg", "http://site.example.com/a.html", thumb,
                   "JPG", 640, 480, 52},
                  {"http://pics.example.de/c.png", "http://site.example.de/",
                   "http://images.google.com/images?q=tbn:Xy2", "JPG", 0, 0, 9}},
                 "two cells, the second with unreadable dimensions");
    ExpectParsed("google", "<html>no results</html>", {}, "no results");
}

TEST(Adapter, PicSearchParse) {
    // PicSearch cells carry only a thumbnail and numbers; source and referrer come later from the
    // info page.
    std::string page =
        PicSearchCell("http://www.picsearch.com/thumb.cgi?AB%2B12", " 640", "480 ", " 52 ") +
        PicSearchCell("http://www.picsearch.com/thumb.cgi?CD34", "1 024", "768", "120");
    // %2B decodes to '+', which then reads as a space. Spaces around a number are trimmed, but "1
    // 024" is no number and gives 0.
    ExpectParsed("picsearch", page,
                 {{"", "", "http://www.picsearch.com/thumb.cgi?AB 12", "JPG", 640, 480, 52},
                  {"", "", "http://www.picsearch.com/thumb.cgi?CD34", "JPG", 0, 768, 120}},
                 "spaces trimmed; an inner space is no number");
}

TEST(Adapter, PicSearchInfoPage) {
    // The info page id is everything after the last '?' of the thumbnail address, here AB12.
    EXPECT_EQ(TPicSearchDownloadThread::InfoPageUrl(*FindEngine("picsearch"),
                                                    "http://www.picsearch.com/t.cgi?x=1?AB12"),
              "http://www.picsearch.com/info.cgi?cid=AB12");
    struct Case {
        const char* Info;
        const char* SrcPicUrl;
        const char* Refer;
    } cases[] = {
        {"<a href=\"go?&iurl=http%3A%2F%2Fpics.example.com%2Fa%2520b.jpg&purl=http%3A%2F%2Fsite."
         "example.com%2F&fs=52\">",
         "http://pics.example.com/a b.jpg", "http://site.example.com/"},
        {"&iurl=http://pics.example.com/a.jpg&fs=1", "", ""},
        {"", "", ""},
    };
    // Each record starts with a stale source address; a page without both iurl and purl clears
    // both fields instead of keeping it.
    for (const Case& c : cases) {
        TPictureInfo record;
        record.SrcPicUrl = "stale";
        // The iurl value is decoded twice, down to the space in "a b.jpg", and the purl value
        // once.
        TPicSearchDownloadThread::ReadInfoPage(c.Info, record);
        EXPECT_EQ(record.SrcPicUrl, c.SrcPicUrl) << c.Info;
        EXPECT_EQ(record.SrcPicReferUrl, c.Refer) << c.Info;
    }
}

TEST(Adapter, YahooParse) {
    std::string page =
        YahooResult("pics.example.com/c%2520d.jpg", "http%3A%2F%2Fsite.example.com%2Fc.html",
                    "http://ts.yimg.example/t?id=1", "640 x 480 pixels - 54.3kB") +
        YahooResult("pics.example.org/e.gif", "http://site.example.org/",
                    "http://ts.yimg.example/t?id=2", "320 x 200 pixels - 8.0kB");
    // The size is the whole kB before the point, so 54.3kB gives 54 and 8.0kB gives 8; both
    // records are typed JPG.
    ExpectParsed("yahoo", page,
                 {{"http://pics.example.com/c d.jpg", "http://site.example.com/c.html",
                   "http://ts.yimg.example/t?id=1", "JPG", 640, 480, 54},
                  {"http://pics.example.org/e.gif", "http://site.example.org/",
                   "http://ts.yimg.example/t?id=2", "JPG", 320, 200, 8}},
                 "two results");
}

TEST(Adapter, YahooSizeWithoutPointIsCutAtTheNextPoint) {
    TCrawlThreadPtr yahoo = Adapter("yahoo");
    TPageText page(YahooResult("a.example/p.jpg", "r", "t1", "640 x 480 pixels - 120kB") +
                   YahooResult("b.example/q.jpg", "r", "t2", "1 x 1 pixels - 1.0kB"));
    // "120kB" has no point, so the reader looks on to the next '.', which lies in the second
    // result's address, and reads no number from the text it skipped.
    TPictureInfoPtr record = yahoo->ParseNext(page);
    EXPECT_EQ(record->SrcPicUrl, "http://a.example/p.jpg");
    EXPECT_EQ(record->SrcPicSize, 0);
    // The size ran into the next result, up to the "." of its address.
    EXPECT_EQ(page.View().substr(0, 13), ".example/q.jp");
}

TEST(Adapter, DittoParse) {
    // The catalog's thumbnail prefix for Ditto marks where a thumbnail address starts.
    const std::string prefix = ThumbPrefix("ditto");
    EXPECT_EQ(prefix, "http://thumbs.ditto.com/GI/");
    // The navigation link in front of the rows is not taken as a result.
    std::string page = "<html><a href=\"http://nav.example/\">nav</a>" +
                       DittoRow("http://site.example.com/d1.html", prefix + "ab%2520c.jpg", "52") +
                       DittoRow("http://site.example.com/d2.html", prefix + "x.gif", "big");
    // Ditto leaves ThumbType empty; the %2520 is decoded twice, and "big" gives size 0.
    ExpectParsed("ditto", page,
                 {{"", "http://site.example.com/d1.html", prefix + "ab c.jpg", "", 0, 0, 52},
                  {"", "http://site.example.com/d2.html", prefix + "x.gif", "", 0, 0, 0}},
                 "two rows, the second with an unreadable size");

    // Without "<A HREF=" before the thumbnail, the first quoted text of the page is taken.
    ExpectParsed("ditto",
                 "<p class=\"intro\"><a href=\"x\"><img src=\"" + prefix +
                     "t.jpg\"></a><font size=\"1\">s</font><font size=\"1\">7 KB",
                 {{"", "intro", prefix + "t.jpg", "", 0, 0, 7}}, "no link opening in capitals");

    // A prefix in other letters is seen by the referrer search only: no thumbnail.
    TCrawlThreadPtr ditto = Adapter("ditto");
    // The referrer is read before the prefix is looked for, and the prefix match is case
    // sensitive.
    TPageText other(
        DittoRow("http://site.example.com/d3.html", "HTTP://THUMBS.DITTO.COM/GI/y.jpg", "5"));
    TPictureInfoPtr record = ditto->ParseNext(other);
    EXPECT_FALSE(record->IsValid());
    EXPECT_EQ(record->SrcPicReferUrl, "http://site.example.com/d3.html");
}

TEST(Adapter, ClipartParse) {
    const std::string prefix = ThumbPrefix("clipart");
    // The banner above the table uses the same prefix, so only the cut made by PreparePage keeps
    // it out.
    std::string above = "<img src=\"" + prefix + "ads/banner.gif\">";
    // The marker the helpers build is the engine's KeepAfterLast text, after whose last occurrence
    // the page is kept.
    EXPECT_EQ(ClipartTableStart(), FindEngine("clipart")->KeepAfterLast);
    std::string table = ClipartTableStart() + "<tr>" + ClipartCell(prefix + "animals/cat%201.gif") +
                        ClipartCell(prefix + "animals/cat2.jpg") + "</tr></TABLE>";
    // Clipart records carry only the thumbnail, which is not decoded, so %20 stays as written.
    ExpectParsed("clipart", above + table,
                 {{"", "", prefix + "animals/cat%201.gif", "", 0, 0, 0},
                  {"", "", prefix + "animals/cat2.jpg", "", 0, 0, 0}},
                 "only the result table, addresses not decoded");
    ExpectParsed("clipart", above, {{"", "", prefix + "ads/banner.gif", "", 0, 0, 0}},
                 "a page without the table marker is parsed whole");
}

TEST(Adapter, FieldThatFailsToDecodeThrowsAfterItsResult) {
    // The crawl drops the record; the next call reads the next result.
    struct Case {
        std::string Engine;
        std::string Page;
        std::string NextThumb;
    } cases[] = {
        {"google",
         GoogleCell("http://p.example/%zz.jpg", "r", "1", "1", "1", "/t1") +
             GoogleCell("http://p.example/ok.jpg", "r", "1", "1", "1", "/t2"),
         "http://images.google.com/t2"},
        {"yahoo",
         YahooResult("p.example/a.jpg", "r", "t%4", "1 x 1 pixels - 1.0kB") +
             YahooResult("p.example/b.jpg", "r", "t2", "1 x 1 pixels - 1.0kB"),
         "t2"},
        {"picsearch", PicSearchCell("t%g1", "1", "1", "1") + PicSearchCell("t2", "1", "1", "1"),
         "t2"},
        {"ditto",
         DittoRow("r1", ThumbPrefix("ditto") + "100%", "1") +
             DittoRow("r2", ThumbPrefix("ditto") + "b.jpg", "2"),
         ThumbPrefix("ditto") + "b.jpg"},
    };
    // Each bad escape (%zz, %4 cut short, %g1, a trailing %) throws from the first ParseNext. The
    // same TPageText is read again, so the second call shows the position has already moved past
    // the failing result.
    for (const Case& c : cases) {
        TCrawlThreadPtr adapter = Adapter(c.Engine);
        TPageText page(c.Page);
        EXPECT_THROW(adapter->ParseNext(page), EUrlDecodeError) << c.NextThumb;
        // Google's relative thumbnail path "/t2" still gets its images.google.com prefix.
        EXPECT_EQ(adapter->ParseNext(page)->ThumbUrl, c.NextThumb);
    }
}

// Number fields read as whole signed decimals; anything else is 0.
TEST(Adapter, NumberFields) {
    // Only the int range is accepted: 2147483648 and the twenty-digit value give 0, and so do
    // "12px", " 12", "+-3", "+" and "1.5". The lowest int is written as -2147483647 - 1 because
    // 2147483648 on its own is not an int.
    const std::pair<const char*, int> cases[] = {
        {"640", 640},
        {"+12", 12},
        {"-7", -7},
        {"0", 0},
        {"", 0},
        {"12px", 0},
        {" 12", 0},
        {"+-3", 0},
        {"+", 0},
        {"1.5", 0},
        {"2147483647", 2147483647},
        {"2147483648", 0},
        {"-2147483648", -2147483647 - 1},
        {"99999999999999999999", 0},
    };
    for (const auto& [field, expected] : cases)
        EXPECT_EQ(FieldToInt(field), expected) << '"' << field << '"';
}
