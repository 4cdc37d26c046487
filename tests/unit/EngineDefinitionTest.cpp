// Engine definitions as data: reading them (and skipping broken ones with one report
// line), the delivered definitions, the query and page addresses they give, and the JSON
// engines' records read from pages of their documented formats.
#include "TempDir.h"
#include "TestPaths.h"
#include "core/Filter.h"
#include "core/Globals.h"
#include "core/SearchInfo.h"
#include "web/EngineCatalog.h"
#include "web/EngineDefinitionReader.h"
#include "web/EngineFolders.h"
#include "web/EngineQuery.h"
#include "web/JsonRecordReader.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {
// A small sound definition; text replaces "NAME".
std::string Definition(const std::string& name) {
    return R"({"name": ")" + name + R"(", "caption": "Caption )" + name + R"(",
        "query": {"address": "http://x.example/s?q={keyword}"},
        "page": {"address": "{query}&p={page}", "size": 10},
        "records": {"kind": "json", "list": "items", "fields": {"source": "u"}}})";
}

std::string DataFile(const std::string& name) {
    return ReadWholeFile(TestDataDir() + "/engines/" + name);
}
} // namespace

TEST(EngineDefinition, BrokenFilesAreSkippedWithOneLineEachAndTheOthersLoad) {
    struct TCase {
        const char* File;
        std::string Text;
        const char* Reason; // part of the report line
    };
    std::string noAddress = Definition("c");
    noAddress.replace(noAddress.find("\"address\": \"http"), 9, "\"adress\"");
    const TCase cases[] = {
        {"bad-json.json", "{\"name\": \"a\", ", "not valid JSON"},
        {"not-object.json", "[1, 2]", "not a JSON object"},
        {"no-address.json", noAddress, "missing \"query.address\""},
        {"no-name.json", "{\"caption\": \"x\"}", "missing \"name\""},
        {"bad-size.json",
         std::string(Definition("d"))
             .replace(Definition("d").find("\"size\": 10"), 10, "\"size\": \"ten\""),
         "\"page.size\" must be a whole number"},
        {"bad-field.json",
         std::string(Definition("e")).replace(Definition("e").find("\"source\""), 8, "\"src\""),
         "names no field of a picture record"},
        {"bad-kind.json",
         std::string(Definition("f")).replace(Definition("f").find("\"json\""), 6, "\"xml\""),
         "\"records.kind\" must be \"html\" or \"json\""},
        {"bad-name.json", Definition("Upper Case"), "\"name\" must be lower-case"},
    };
    TTempDir delivered, user;
    ASSERT_TRUE(WriteWholeFile(delivered.File("good.json"), Definition("good")));
    ASSERT_TRUE(WriteWholeFile(delivered.File("readme.txt"), "not a definition"));
    for (const TCase& c : cases)
        ASSERT_TRUE(WriteWholeFile(delivered.File(c.File), c.Text));
    // A user's file replaces the delivered engine of the same name; a broken user file
    // leaves the delivered one in place.
    std::string replaced = Definition("good");
    replaced.replace(replaced.find("Caption good"), 12, "Mine");
    ASSERT_TRUE(WriteWholeFile(user.File("my-good.json"), replaced));
    ASSERT_TRUE(WriteWholeFile(user.File("twin.json"), Definition("good")));

    TEngineCatalog catalog = ReadEngineCatalog({delivered.Path(), user.Path(), "/no/such/dir"});
    ASSERT_EQ(catalog.Engines.size(), 1u);
    EXPECT_EQ(catalog.Engines[0]->Caption, "Mine");
    ASSERT_EQ(catalog.Report.size(), std::size(cases) + 2);
    for (const TCase& c : cases) {
        auto line = std::find_if(
            catalog.Report.begin(), catalog.Report.end(),
            [&](const std::string& text) { return text.find(c.File) != std::string::npos; });
        ASSERT_NE(line, catalog.Report.end()) << c.File;
        EXPECT_NE(line->find("skipped"), std::string::npos) << *line;
        EXPECT_NE(line->find(c.Reason), std::string::npos) << *line;
    }
    // One line for the replacement, one for the second file of the same engine.
    EXPECT_NE(catalog.Report.back().find("already defined by"), std::string::npos);
}

TEST(EngineDefinition, DeliveredDefinitionsAllLoadInOrder) {
    TEngineCatalog catalog = ReadEngineCatalog({SourceDir() + "/engines"});
    EXPECT_TRUE(catalog.Report.empty()) << catalog.Report.front();
    std::vector<std::string> names;
    for (const TEngineDefinitionPtr& engine : catalog.Engines)
        names.push_back(engine->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"google", "picsearch", "yahoo", "ditto", "clipart",
                                               "commons", "openverse"}));
    // The build delivers the same files with the program's templates; beside the tests only
    // the five the program was made with, so that no test reaches a real host by accident.
    EXPECT_EQ(ReadEngineCatalog({StagedShareDir() + "/engines"}).Engines.size(), names.size());
    EXPECT_EQ(ReadEngineCatalog({DeliveredEngineDir()}).Engines.size(), 5u);

    TEngineDefinitionPtr openverse = catalog.Find("openverse");
    ASSERT_TRUE(openverse);
    EXPECT_EQ(openverse->OptionKey, "UseOpenverse");
    EXPECT_TRUE(openverse->IsFurther());
    EXPECT_EQ(openverse->PageSize, 20);
    EXPECT_EQ(openverse->MaxPages, 20);
    EXPECT_EQ(openverse->Politeness.MinIntervalMs, 1000);
    EXPECT_GT(openverse->Politeness.DailyRequestCap, 0);
    TEngineDefinitionPtr commons = catalog.Find("commons");
    ASSERT_TRUE(commons);
    EXPECT_TRUE(commons->Politeness.Serial);
    ASSERT_FALSE(commons->Headers.empty());
    EXPECT_EQ(commons->Headers[0].first, "User-Agent");
    EXPECT_NE(commons->Headers[0].second.find('@'), std::string::npos) << "a contact address";
}

TEST(EngineDefinition, JsonEnginesAskForTheirDocumentedAddresses) {
    TEngineCatalog catalog = ReadEngineCatalog({SourceDir() + "/engines"});
    TSearchInfo search;
    search.SearchKeyword = "red kestrel";
    struct TCase {
        const char* Engine;
        int Mature;
        int Page;
        std::string Url;
    };
    const std::string commons =
        "https://commons.wikimedia.org/w/api.php?action=query&format=json&formatversion=2"
        "&generator=search&gsrsearch=red+kestrel&gsrnamespace=6&gsrlimit=20&prop=imageinfo"
        "&iiprop=url%7Csize%7Cmime%7Cextmetadata&iiextmetadatafilter=LicenseShortName%7CArtist%"
        "7CObjectName%7CLicenseUrl"
        "&iiurlwidth=240";
    const TCase cases[] = {
        {"openverse", MatureStrict, 0,
         "https://api.openverse.org/v1/images/?q=red+kestrel&page=1&page_size=20"},
        {"openverse", MatureNone, 2,
         "https://api.openverse.org/v1/images/?q=red+kestrel&mature=true&page=3&page_size=20"},
        {"commons", MatureStrict, 0, commons + "&gsroffset=0"},
        {"commons", MatureNone, 3, commons + "&gsroffset=60"},
    };
    for (const TCase& c : cases) {
        search.MatureType = c.Mature;
        const TEngineDefinition& engine = *catalog.Find(c.Engine);
        std::vector<std::string> queries = EngineQueryUrls(engine, search, nullptr);
        ASSERT_EQ(queries.size(), 1u) << c.Engine;
        EXPECT_EQ(EnginePageUrl(engine, queries[0], c.Page), c.Url);
    }
}

TEST(EngineDefinition, OpenverseRecordsCarryProvenance) {
    TEngineDefinitionPtr engine = ReadEngineCatalog({SourceDir() + "/engines"}).Find("openverse");
    TJsonPage page = ReadJsonRecords(*engine, DataFile("openverse-page1.json"));
    EXPECT_TRUE(page.Error.empty());
    EXPECT_TRUE(page.More);
    ASSERT_EQ(page.Records.size(), 3u);
    const TPictureInfo& first = *page.Records[0];
    EXPECT_EQ(first.SrcPicUrl, "https://live.staticflickr.com/65535/kestrel-1001.jpg");
    EXPECT_EQ(first.ThumbUrl, "https://api.openverse.org/v1/images/"
                              "0a1b2c3d-0000-4000-8000-000000000001/thumb/");
    EXPECT_EQ(first.SrcPicReferUrl, "https://www.flickr.com/photos/example/1001");
    EXPECT_EQ(first.SrcPicWidth, 640);
    EXPECT_EQ(first.SrcPicHeight, 480);
    EXPECT_EQ(first.SrcPicSize, 200); // KB
    EXPECT_EQ(first.SrcPicType.Get(), "JPG");
    EXPECT_EQ(first.Provenance.License, "by 2.0");
    EXPECT_EQ(first.Provenance.Creator, "Ann Example");
    EXPECT_EQ(first.Provenance.LandingUrl, "https://www.flickr.com/photos/example/1001");
    // Nulls leave the fields empty or 0.
    EXPECT_EQ(page.Records[1]->SrcPicSize, 0);
    EXPECT_EQ(page.Records[1]->SrcPicType.Get(), "");
    EXPECT_EQ(page.Records[2]->Provenance.Creator, "");
    EXPECT_EQ(page.Records[2]->SrcPicType.Get(), "PNG");
}

TEST(EngineDefinition, CommonsRecordsInSearchOrderAndTheLastPage) {
    TEngineDefinitionPtr engine = ReadEngineCatalog({SourceDir() + "/engines"}).Find("commons");
    TJsonPage first = ReadJsonRecords(*engine, DataFile("commons-page1.json"));
    ASSERT_EQ(first.Records.size(), 2u);
    EXPECT_TRUE(first.More);
    const TPictureInfo& a = *first.Records[0];
    EXPECT_EQ(a.SrcPicUrl, "https://upload.wikimedia.org/wikipedia/commons/a/aa/Kestrel_a.jpg");
    EXPECT_EQ(a.ThumbUrl, "https://upload.wikimedia.org/wikipedia/commons/thumb/a/aa/"
                          "Kestrel_a.jpg/240px-Kestrel_a.jpg");
    EXPECT_EQ(a.SrcPicSize, 500);
    EXPECT_EQ(a.SrcPicType.Get(), "JPG");
    EXPECT_EQ(a.Provenance.License, "Public domain");
    EXPECT_EQ(a.Provenance.LandingUrl, "https://commons.wikimedia.org/wiki/File:Kestrel_a.jpg");
    const TPictureInfo& b = *first.Records[1];
    EXPECT_EQ(b.Provenance.Creator, "Bo Example & friends"); // markup removed
    EXPECT_EQ(b.SrcPicType.Get(), "PNG");
    TJsonPage last = ReadJsonRecords(*engine, DataFile("commons-page2.json"));
    ASSERT_EQ(last.Records.size(), 1u);
    EXPECT_FALSE(last.More);
    // The older answer keys pages by their id: read the same way.
    std::string keyed =
        R"({"query": {"pages": {"7": {"index": 1, "imageinfo": [{"url": "u7"}]}}}})";
    ASSERT_EQ(ReadJsonRecords(*engine, keyed).Records.size(), 1u);
    // An answer without results (Commons sends no "query" then) has none; text that is not
    // JSON says so.
    EXPECT_TRUE(ReadJsonRecords(*engine, R"({"batchcomplete": true})").Records.empty());
    EXPECT_EQ(ReadJsonRecords(*engine, "<html>busy</html>").Error, "the page is not JSON");
}
