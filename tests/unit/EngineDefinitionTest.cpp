// Engine definitions as data: reading them (and skipping broken ones with one report
// line), the delivered definitions, the query and page addresses they give, and the JSON
// engines' records read from pages of their documented formats.
#include "TempDir.h"
#include "TestPaths.h"
#include "core/Filter.h"
#include "core/Globals.h"
#include "core/SearchInfo.h"
#include "engines/EngineCatalog.h"
#include "engines/EngineDefinitionReader.h"
#include "engines/EngineFolders.h"
#include "engines/EngineQuery.h"
#include "engines/JsonRecordReader.h"
#include "web/SearchControl.h"

#include <fcntl.h>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
// A small sound definition; text replaces "NAME".
std::string Definition(const std::string& name) {
    // Builds the JSON text by pasting name in unescaped, so only plain names give valid JSON, and
    // the caption becomes "Caption " followed by the name. Other tests edit this text by searching
    // for exact pieces of it, such as "\"size\": 10", "{keyword}\"}", "\"query\"" and "Caption
    // good". Changing its spacing or wording would shift or break those edits.
    return R"({"name": ")" + name + R"(", "caption": "Caption )" + name + R"(",
        "query": {"address": "http://x.example/s?q={keyword}"},
        "page": {"address": "{query}&p={page}", "size": 10},
        "records": {"kind": "json", "list": "items", "fields": {"source": "u"}}})";
}

// The definition with its page counter column set to column.
std::string WithPageColumn(const std::string& name, const std::string& column) {
    std::string text = Definition(name);
    // A replace of zero characters is an insertion. The key lands just before the first
    // "\"query\"", which is the top-level query key because the page address holds {query} without
    // quotes, so pageColumn becomes a top-level member. The column is pasted unescaped, so texts
    // holding single quotes stay valid JSON.
    return text.replace(text.find("\"query\""), 0, "\"pageColumn\": \"" + column + "\", ");
}

// Reads a saved sample answer whole from the engines folder of the test data directory, as the
// record readers take it.
std::string DataFile(const std::string& name) {
    return ReadWholeFile(TestDataDir() + "/engines/" + name);
}
} // namespace

TEST(EngineDefinition, BrokenFilesAreSkippedWithOneLineEachAndTheOthersLoad) {
    // Each case is one file written to the delivered folder. Reason only has to appear somewhere
    // in that file's report line, so it may be just the start of a longer message.
    struct TCase {
        const char* File;
        std::string Text;
        const char* Reason; // part of the report line
    };
    std::string noAddress = Definition("c");
    // The first "\"address\": \"http" is the query's address, not the page's "{query}..." one.
    // Replacing its 9-character key "\"address\"" with the misspelled one leaves the query object
    // with no address.
    noAddress.replace(noAddress.find("\"address\": \"http"), 9, "\"adress\"");
    // The size, field and kind cases search a second copy of the same definition for the offset,
    // which works because both copies are equal. The replaced lengths 10, 8 and 6 are exactly
    // those of "\"size\": 10", "\"source\"" and "\"json\"". The column cases show that pageColumn
    // is matched against five exact, case-sensitive names.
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
        // The column goes into a statement: only the five engines' page counters.
        {"sql-column.json",
         WithPageColumn("g", "SearchName = 'renamed by an engine file', SearchKeyword = '', "
                             "GooglePageNum"),
         "\"pageColumn\" must be empty or one of GooglePageNum, YahooPageNum, "
         "PicSearchPageNum, DittoPageNum, ClipartPageNum, not \"SearchName = "},
        {"other-column.json", WithPageColumn("h", "SearchName"), "not \"SearchName\""},
        {"retired-column.json", WithPageColumn("i", "CorbisPageNum"), "not \"CorbisPageNum\""},
        {"lower-column.json", WithPageColumn("j", "googlepagenum"), "not \"googlepagenum\""},
    };
    // Only files named *.json are definitions: readme.txt gets no report line, and the count below
    // depends on that. good and ditto are the two that must load.
    TTempDir delivered, user;
    ASSERT_TRUE(WriteWholeFile(delivered.File("good.json"), Definition("good")));
    ASSERT_TRUE(
        WriteWholeFile(delivered.File("ditto.json"), WithPageColumn("ditto", "DittoPageNum")));
    ASSERT_TRUE(WriteWholeFile(delivered.File("readme.txt"), "not a definition"));
    // Every broken case goes into the delivered folder beside the good files, so one bad file must
    // not stop the rest from loading.
    for (const TCase& c : cases)
        ASSERT_TRUE(WriteWholeFile(delivered.File(c.File), c.Text));
    // A user's file replaces the delivered engine of the same name; a broken user file
    // leaves the delivered one in place.
    std::string replaced = Definition("good");
    // Replacing the 12 characters of "Caption good" gives the user's copy the caption "Mine",
    // which is how the test tells whose definition won.
    replaced.replace(replaced.find("Caption good"), 12, "Mine");
    ASSERT_TRUE(WriteWholeFile(user.File("my-good.json"), replaced));
    // A second user file defines good again, so a duplicate inside one folder must be reported
    // rather than taken silently.
    ASSERT_TRUE(WriteWholeFile(user.File("twin.json"), Definition("good")));

    // Folders are read in the order given, and the user folder's good wins over the delivered one.
    // The missing third folder must neither fail the read nor add a report line.
    TEngineCatalog catalog = ReadEngineCatalog({delivered.Path(), user.Path(), "/no/such/dir"});
    // Only good and ditto load: every broken file is dropped, and the user's good replaces the
    // delivered one instead of adding a third engine.
    ASSERT_EQ(catalog.Engines.size(), 2u);
    // The test expects ditto first and the replaced good second; only ditto carries a page column.
    EXPECT_EQ(catalog.Engines[0]->PageColumn, "DittoPageNum");
    EXPECT_EQ(catalog.Engines[1]->Caption, "Mine");
    // The report has one line per broken case plus two for the user folder's good definitions;
    // readme.txt and the missing folder add none.
    ASSERT_EQ(catalog.Report.size(), std::size(cases) + 2);
    for (const TCase& c : cases) {
        // Lines are found by file name, not by position, so the order of the broken files' lines
        // is left free.
        auto line = std::find_if(
            catalog.Report.begin(), catalog.Report.end(),
            [&](const std::string& text) { return text.find(c.File) != std::string::npos; });
        ASSERT_NE(line, catalog.Report.end()) << c.File;
        // Each broken file's line must say that it was skipped as well as why.
        EXPECT_NE(line->find("skipped"), std::string::npos) << *line;
        EXPECT_NE(line->find(c.Reason), std::string::npos) << *line;
    }
    // One line for the replacement, one for the second file of the same engine.
    EXPECT_NE(catalog.Report.back().find("already defined by"), std::string::npos);
}

// Anyone may drop an entry named "*.json" into an engine folder: only regular files (or
// links to one) of at most MaxEngineFileBytes are read, and neither a FIFO nor a device
// holds the reading up. Each other entry is skipped with one line naming it and why.
TEST(EngineDefinition, OnlySmallRegularFilesAreRead) {
    TTempDir dir;
    std::string full = Definition("full");
    // full is padded with spaces, which JSON allows after the object, to exactly
    // MaxEngineFileBytes, and huge is one byte longer. The limit is inclusive: full loads and huge
    // is skipped.
    full.append(MaxEngineFileBytes - full.size(), ' ');
    ASSERT_TRUE(WriteWholeFile(dir.File("full.json"), full));
    ASSERT_TRUE(WriteWholeFile(dir.File("huge.json"), full + " "));
    // elsewhere.txt has no .json name and is reached only through linked.json. That engine's name
    // comes from its content, "linked", not from the link's file name.
    ASSERT_TRUE(WriteWholeFile(dir.Path() + "/elsewhere.txt", Definition("linked")));
    std::filesystem::create_symlink(dir.Path() + "/elsewhere.txt", dir.File("linked.json"));
    // Each of these entries has a .json name but no definition behind it: a link to a device that
    // never runs out of bytes, a link to nothing, and a folder.
    std::filesystem::create_symlink("/dev/zero", dir.File("zero.json"));
    std::filesystem::create_symlink(dir.File("nowhere"), dir.File("dangling.json"));
    std::filesystem::create_directory(dir.File("folder.json"));
    // Opening a FIFO for reading blocks until some writer opens it. A reader that opened entries
    // before checking their kind would wait here forever.
    ASSERT_EQ(mkfifo(dir.File("zz.json").c_str(), 0600), 0);

    // Read on a thread of its own, so that a reading that waits on the FIFO fails the test
    // instead of holding it: a writer that opens and closes the FIFO then releases it.
    std::promise<TEngineCatalog> promise;
    std::future<TEngineCatalog> result = promise.get_future();
    // The lambda captures promise and the test's locals by reference, which is why the thread must
    // be joined before this function can leave.
    std::thread reader([&] { promise.set_value(ReadEngineCatalog({dir.Path()})); });
    const bool finished = result.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!finished)
        close(open(dir.File("zz.json").c_str(), O_WRONLY | O_NONBLOCK));
    // The thread is joined before the ASSERT, because a failing ASSERT returns from the test, and
    // destroying a still-joinable std::thread calls std::terminate.
    reader.join();
    ASSERT_TRUE(finished) << "reading the folder waited on the FIFO";
    // get() may be called only once, here, after the future is known to be ready.
    TEngineCatalog catalog = result.get();

    std::vector<std::string> names;
    for (const TEngineDefinitionPtr& engine : catalog.Engines)
        names.push_back(engine->Name);
    // full and linked are the only definitions that load, and the test expects them in this order.
    EXPECT_EQ(names, (std::vector<std::string>{"full", "linked"}));
    const std::pair<const char*, const char*> skipped[] = {
        {"huge.json", "larger than 1048576 bytes"}, {"zero.json", "not a regular file: a device"},
        {"dangling.json", "cannot be read"},        {"folder.json", "not a regular file: a folder"},
        {"zz.json", "not a regular file: a FIFO"},
    };
    // There is exactly one line for each of the five skipped entries. The two that load, and
    // elsewhere.txt, which has no .json name, add none.
    ASSERT_EQ(catalog.Report.size(), std::size(skipped));
    for (const auto& [file, reason] : skipped) {
        auto line = std::find_if(
            catalog.Report.begin(), catalog.Report.end(),
            [&](const std::string& text) { return text.find(file) != std::string::npos; });
        ASSERT_NE(line, catalog.Report.end()) << file;
        // The reason must follow the file name in the fixed form ": skipped: " plus reason, so a
        // device, a folder and a FIFO are told apart in the message.
        EXPECT_NE(line->find(std::string(": skipped: ") + reason), std::string::npos) << *line;
    }
}

TEST(EngineDefinition, DeliveredDefinitionsAllLoadInOrder) {
    // Reads the definitions in the source tree, so this test fails when a delivered file is edited
    // into something the reader refuses.
    TEngineCatalog catalog = ReadEngineCatalog({SourceDir() + "/engines"});
    // Report.front() is evaluated only when the expectation fails, that is, when Report is not
    // empty; it then names the first refused file.
    EXPECT_TRUE(catalog.Report.empty()) << catalog.Report.front();
    std::vector<std::string> names;
    for (const TEngineDefinitionPtr& engine : catalog.Engines)
        names.push_back(engine->Name);
    // The test fixes both the ten names and their order, so adding, renaming or reordering a
    // delivered definition means updating this list.
    EXPECT_EQ(names,
              (std::vector<std::string>{"google", "picsearch", "yahoo", "ditto", "clipart", "artic",
                                        "cleveland", "commons", "met", "openverse"}));
    // The build delivers the same files with the program's templates; beside the tests only
    // the five the program was made with, so that no test reaches a real host by accident.
    EXPECT_EQ(ReadEngineCatalog({StagedShareDir() + "/engines"}).Engines.size(), names.size());
    EXPECT_EQ(ReadEngineCatalog({DeliveredEngineDir()}).Engines.size(), 5u);

    TEngineDefinitionPtr openverse = catalog.Find("openverse");
    ASSERT_TRUE(openverse);
    EXPECT_EQ(openverse->OptionKey, "UseOpenverse");
    EXPECT_TRUE(openverse->IsFurther());
    // openverse asks for 20 results a page and at most 20 pages, with requests at least 1000 ms
    // apart. Its daily cap is only checked to be set.
    EXPECT_EQ(openverse->PageSize, 20);
    EXPECT_EQ(openverse->MaxPages, 20);
    EXPECT_EQ(openverse->Politeness.MinIntervalMs, 1000);
    EXPECT_GT(openverse->Politeness.DailyRequestCap, 0);
    TEngineDefinitionPtr commons = catalog.Find("commons");
    ASSERT_TRUE(commons);
    // commons sends its requests one at a time, and its first header must be the User-Agent.
    EXPECT_TRUE(commons->Politeness.Serial);
    ASSERT_FALSE(commons->Headers.empty());
    EXPECT_EQ(commons->Headers[0].first, "User-Agent");
    // Wikimedia asks every client for a contact: the user's goes in, none is made up.
    EXPECT_TRUE(commons->AsksForContact());
    // No '@' appears in the delivered header, so the definition carries no contact address of its
    // own.
    EXPECT_EQ(commons->Headers[0].second.find('@'), std::string::npos);
    EXPECT_EQ(commons->PictureHosts, std::vector<std::string>{"upload.wikimedia.org"});
    // The open collections are off until switched on, so no search changes by itself; each
    // keeps its service's published pace.
    struct TCollection {
        const char* Name;
        int MinIntervalMs;
        const char* PictureHost;
    };
    // Each collection is checked for its pace, a per-host transfer limit above zero, the single
    // host its pictures come from, and its request for the user's contact.
    for (const TCollection& c : {TCollection{"artic", 1000, "www.artic.edu"},
                                 TCollection{"cleveland", 1000, "openaccess-cdn.clevelandart.org"},
                                 TCollection{"met", 13, "images.metmuseum.org"}}) {
        TEngineDefinitionPtr engine = catalog.Find(c.Name);
        ASSERT_TRUE(engine) << c.Name;
        EXPECT_FALSE(engine->OnByDefault) << c.Name;
        EXPECT_TRUE(engine->IsFurther()) << c.Name;
        EXPECT_EQ(engine->Politeness.MinIntervalMs, c.MinIntervalMs) << c.Name;
        EXPECT_GT(engine->Politeness.MaxTransfersPerHost, 0) << c.Name;
        EXPECT_EQ(engine->PictureHosts, std::vector<std::string>{c.PictureHost}) << c.Name;
        EXPECT_TRUE(engine->AsksForContact()) << c.Name;
    }
    // Unlike the three collections, openverse is on from the start.
    EXPECT_TRUE(openverse->OnByDefault);
}

TEST(EngineDefinition, JsonEnginesAskForTheirDocumentedAddresses) {
    TEngineCatalog catalog = ReadEngineCatalog({SourceDir() + "/engines"});
    TSearchInfo search;
    // The space in the keyword must come out as '+' in every address below.
    search.SearchKeyword = "red kestrel";
    struct TCase {
        const char* Engine;
        int Mature;
        int Page;
        std::string Url;
    };
    // This is the commons query address without its page part. gsrlimit=20 is the page size, and
    // the cases append gsroffset for the page.
    const std::string commons =
        "https://commons.wikimedia.org/w/api.php?action=query&format=json&formatversion=2"
        "&generator=search&gsrsearch=red+kestrel&gsrnamespace=6&gsrlimit=20&prop=imageinfo"
        "&iiprop=url%7Csize%7Cmime%7Cextmetadata&iiextmetadatafilter=LicenseShortName%7CArtist%"
        "7CObjectName%7CLicenseUrl"
        "&iiurlwidth=240";
    // Page is zero-based. openverse counts from one, so 0 gives page=1 and 2 gives page=3. commons
    // and cleveland turn the page into an offset of page × 20, so 3 gives gsroffset=60 and 2 gives
    // skip=40. artic page 1 gives page=2. Of these cases, only openverse with MatureNone adds
    // mature=true.
    const TCase cases[] = {
        {"openverse", MatureStrict, 0,
         "https://api.openverse.org/v1/images/?q=red+kestrel&page=1&page_size=20"},
        {"openverse", MatureNone, 2,
         "https://api.openverse.org/v1/images/?q=red+kestrel&mature=true&page=3&page_size=20"},
        {"commons", MatureStrict, 0, commons + "&gsroffset=0"},
        {"commons", MatureNone, 3, commons + "&gsroffset=60"},
        {"artic", MatureStrict, 1,
         "https://api.artic.edu/api/v1/artworks/search?q=red+kestrel"
         "&query%5Bterm%5D%5Bis_public_domain%5D=true"
         "&fields=id,title,image_id,artist_title,is_public_domain&page=2&limit=20"},
        {"cleveland", MatureNone, 2,
         "https://openaccess-api.clevelandart.org/api/artworks/?q=red+kestrel&has_image=1"
         "&limit=20&skip=40"},
        // The Met's search has no pages: every page is a slice of one answer.
        {"met", MatureStrict, 3,
         "https://collectionapi.metmuseum.org/public/collection/v1/search?hasImages=true"
         "&q=red+kestrel"},
    };
    for (const TCase& c : cases) {
        search.MatureType = c.Mature;
        const TEngineDefinition& engine = *catalog.Find(c.Engine);
        // With no filter, each engine here gives exactly one query address, which the page address
        // is then built from.
        std::vector<std::string> queries = EngineQueryUrls(engine, search, nullptr);
        ASSERT_EQ(queries.size(), 1u) << c.Engine;
        // EnginePageUrl fills the page into the finished query address, so the query address
        // itself carries no page.
        EXPECT_EQ(EnginePageUrl(engine, queries[0], c.Page), c.Url);
    }
}

// What a definition may make a search compute stays small, however it is written: each
// part crosses every address made so far, so the parts, the texts, the addresses and the
// queries are all bounded; and page numbers and offsets never overflow.
TEST(EngineDefinition, AddressesStayFewShortAndExact) {
    // Builds a definition whose query object holds count copies of part in a "parts" array.
    auto withParts = [](int count, const std::string& part) {
        std::string parts;
        for (int i = 0; i < count; ++i)
            parts += (i ? ", " : "") + part;
        std::string text = Definition("many");
        // find lands on "{keyword}\"}", the end of the query object. Skipping the 9 characters of
        // "{keyword}" and replacing the 2 characters "\"}" puts the closing quote back, adds the
        // parts array, then closes the object again.
        return text.replace(text.find("{keyword}\"}") + 9, 2, "\", \"parts\": [" + parts + "]}");
    };
    // This text is one character longer than MaxAddressText, which the expected message below
    // gives as 1024.
    const std::string longText(MaxAddressText + 1, 'a');
    // Each definition is refused on its own limit: 33 parts, one part text too long, and "{query}"
    // twice in the page address. The last is made by replacing the 7 characters of "{query}" with
    // two copies of it.
    const std::pair<std::string, std::string> refused[] = {
        {withParts(33, R"({"text": "&a"})"), "\"query.parts\" holds more than 32 parts"},
        {withParts(1, R"({"text": ")" + longText + R"("})"),
         "\"query.parts.0.text\" is longer than 1024 characters"},
        {std::string(Definition("q"))
             .replace(Definition("q").find("{query}&p"), 7, "{query}{query}"),
         "\"page.address\" may hold \"{query}\" only once"},
    };
    for (const auto& [text, reason] : refused) {
        std::string error;
        EXPECT_EQ(ReadEngineDefinition(text, error), nullptr) << reason;
        // Unlike the catalog's report lines, here the whole error text must match exactly.
        EXPECT_EQ(error, reason);
    }

    // Thirty-two parts of three texts each would make 3^32 addresses; a long text in each
    // would make them megabytes long.
    TFilter filter;
    // With all three kinds wanted, every part contributes all three of its texts, so the
    // combinations multiply.
    filter.IsGetGif = filter.IsGetJpg = filter.IsGetPng = true;
    TSearchInfo search;
    search.SearchKeyword = "kestrel";
    // Each part gives "&g=" plus 200 letters, 203 bytes, for gif, and two-byte texts for jpg and
    // png.
    const std::string part =
        R"({"types": {"gif": "&g=)" + std::string(200, 'g') + R"(", "jpg": "&j", "png": "&p"}})";
    std::string error;
    TEngineDefinitionPtr many = ReadEngineDefinition(withParts(32, part), error);
    ASSERT_TRUE(many) << error;
    std::vector<std::string> queries = EngineQueryUrls(*many, search, &filter);
    // The combinations are cut off at MaxEngineQueries instead of all being made.
    EXPECT_EQ(queries.size(), MaxEngineQueries);
    for (const std::string& query : queries)
        EXPECT_LE(query.size(), MaxEngineAddressBytes);
    // The first query takes the first text of each part while the address has room: the
    // long one nineteen times, then the next.
    std::string first = "http://x.example/s?q=kestrel";
    // Traced: the 28-byte base plus 19 long texts of 203 bytes is 3885 bytes. The 13 remaining
    // parts add "&j" at 2 bytes each, 3911 bytes in all.
    for (int i = 0; i < 32; ++i)
        first += i < 19 ? "&g=" + std::string(200, 'g') : "&j";
    EXPECT_EQ(queries.front(), first);

    // The last page of a billion results a page, as a definition may ask.
    std::string huge = Definition("huge");
    // Replacing the 10 characters of "\"size\": 10" gives a page size of 1000000000; the next line
    // adds an offset to the page address.
    huge.replace(huge.find("\"size\": 10"), 10, "\"size\": 1000000000");
    huge.replace(huge.find("&p={page}"), 9, "&p={page}&o={offset}");
    TEngineDefinitionPtr big = ReadEngineDefinition(huge, error);
    ASSERT_TRUE(big) << error;
    // Page 2147483646 is written one-based as 2147483647, the largest 32-bit int. Its offset is
    // 2147483646 × 1000000000 = 2147483646000000000, which fits only in a 64-bit number.
    EXPECT_EQ(EnginePageUrl(*big, "Q", 2147483646), "Q&p=2147483647&o=2147483646000000000");
}

TEST(EngineDefinition, OpenverseRecordsCarryProvenance) {
    TEngineDefinitionPtr engine = ReadEngineCatalog({SourceDir() + "/engines"}).Find("openverse");
    // The saved first page has three results, and the test expects More because further pages
    // follow.
    TJsonPage page = ReadJsonRecords(*engine, DataFile("openverse-page1.json"));
    EXPECT_TRUE(page.Error.empty());
    EXPECT_TRUE(page.More);
    ASSERT_EQ(page.Records.size(), 3u);
    // The first record has every field filled; the other two check what nulls leave behind.
    const TPictureInfo& first = *page.Records[0];
    EXPECT_EQ(first.SrcPicUrl, "https://live.staticflickr.com/65535/kestrel-1001.jpg");
    EXPECT_EQ(first.ThumbUrl, "https://api.openverse.org/v1/images/"
                              "0a1b2c3d-0000-4000-8000-000000000001/thumb/");
    EXPECT_EQ(first.SrcPicReferUrl, "https://www.flickr.com/photos/example/1001");
    EXPECT_EQ(first.SrcPicWidth, 640);
    EXPECT_EQ(first.SrcPicHeight, 480);
    EXPECT_EQ(first.SrcPicSize, 200); // KB
    // Picture types are kept upper-case.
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
    // The test expects More on the first saved page and not on the second, which is the last.
    TJsonPage first = ReadJsonRecords(*engine, DataFile("commons-page1.json"));
    ASSERT_EQ(first.Records.size(), 2u);
    EXPECT_TRUE(first.More);
    // Records come out in search order, the first result first.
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

namespace {
// Reads the whole source-tree catalog on every call and looks up one engine. Callers here
// dereference the result directly, so the name must exist.
TEngineDefinitionPtr Delivered(const std::string& name) {
    return ReadEngineCatalog({SourceDir() + "/engines"}).Find(name);
}

struct TExpectedRecord {
    // Landing is compared with both the provenance landing address and SrcPicReferUrl, so the two
    // must be equal.
    std::string Source, Thumb, Name, Creator, License, Landing;
};

void ExpectRecords(const std::vector<TPictureInfoPtr>& records,
                   const std::vector<TExpectedRecord>& expected) {
    // A failing ASSERT here leaves only this helper, not the calling test. Records are compared by
    // position, so their order counts.
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // Names the record in any failure below.
        SCOPED_TRACE(expected[i].Name);
        const TPictureInfo& record = *records[i];
        EXPECT_EQ(record.SrcPicUrl, expected[i].Source);
        EXPECT_EQ(record.ThumbUrl, expected[i].Thumb);
        EXPECT_EQ(record.PicName, expected[i].Name);
        EXPECT_EQ(record.Provenance.Creator, expected[i].Creator);
        EXPECT_EQ(record.Provenance.License, expected[i].License);
        EXPECT_EQ(record.Provenance.LandingUrl, expected[i].Landing);
        EXPECT_EQ(record.SrcPicReferUrl, expected[i].Landing);
    }
}
} // namespace

TEST(EngineDefinition, ArticAddressesAreMadeFromTheIiifBaseAndEachImageId) {
    TJsonPage page = ReadJsonRecords(*Delivered("artic"), DataFile("artic-page1.json"));
    EXPECT_TRUE(page.Error.empty());
    // The artwork without an image and the one not in the public domain are left out.
    const std::string iiif = "https://www.artic.edu/iiif/2/";
    // Each source is the IIIF base, the image id and a width of 843; each thumbnail is the same
    // with 200. The third artwork has no creator and keeps an empty one.
    ExpectRecords(
        page.Records,
        {{iiif + "3c27b499-af56-f0d5-93b5-a7f2f1ad5813/full/843,/0/default.jpg",
          iiif + "3c27b499-af56-f0d5-93b5-a7f2f1ad5813/full/200,/0/default.jpg", "Water Lilies",
          "Claude Monet", "CC0 1.0", "https://www.artic.edu/artworks/16568"},
         {iiif + "b9e8a3f2-6a7c-4d1e-9c6b-2f4d8e0a1c37/full/843,/0/default.jpg",
          iiif + "b9e8a3f2-6a7c-4d1e-9c6b-2f4d8e0a1c37/full/200,/0/default.jpg",
          "Nocturne: Blue and Gold \u2014 Southampton Water", "James McNeill Whistler", "CC0 1.0",
          "https://www.artic.edu/artworks/24645"},
         {iiif + "0d7e2a61-5b3c-4f8e-a9d2-7c1b6e4f3a90/full/843,/0/default.jpg",
          iiif + "0d7e2a61-5b3c-4f8e-a9d2-7c1b6e4f3a90/full/200,/0/default.jpg",
          "\u014ctsu-e: Falconer", "", "CC0 1.0", "https://www.artic.edu/artworks/229393"}});
    // An answer whose results carry no IIIF base gives no addresses at all.
    EXPECT_TRUE(
        ReadJsonRecords(*Delivered("artic"),
                        R"({"data": [{"id": 1, "image_id": "x", "is_public_domain": true}]})")
            .Records.empty());
}

TEST(EngineDefinition, ClevelandRecordsKeepOnlyWhatTheirLicenceStatusOpens) {
    TJsonPage page = ReadJsonRecords(*Delivered("cleveland"), DataFile("cleveland-page1.json"));
    const std::string cdn = "https://openaccess-cdn.clevelandart.org/";
    // The second record has no source address but keeps its thumbnail, licence and landing
    // address.
    ExpectRecords(
        page.Records,
        {{cdn + "1916.1044/1916.1044_print.jpg", cdn + "1916.1044/1916.1044_web.jpg",
          "Kestrel on a Branch",
          "Katsushika Hokusai (\u845b\u98fe\u5317\u658e) (Japanese, 1760\u20131849)", "CC0 1.0",
          "https://clevelandart.org/art/1916.1044"},
         {"", cdn + "1958.31/1958.31_web.jpg", "Falcon Weight", "", "CC0 1.0",
          "https://clevelandart.org/art/1958.31"},
         {cdn + "1919.727/1919.727_print.jpg", cdn + "1919.727/1919.727_web.jpg",
          "Hunting Scene with Kestrels", "Mir Sayyid \u02bfAli (Persian, active 1530s\u20131570s)",
          "CC0 1.0", "https://clevelandart.org/art/1919.727"}});
    // Sizes arrive as text; the print's are the source's.
    EXPECT_EQ(page.Records[0]->SrcPicWidth, 1568);
    EXPECT_EQ(page.Records[0]->SrcPicHeight, 3400);
    EXPECT_EQ(page.Records[0]->SrcPicSize, 1566);
    // The record without a print address has no source width either, so it stays 0.
    EXPECT_EQ(page.Records[1]->SrcPicWidth, 0);
}

TEST(EngineDefinition, MetSearchListsObjectsWhoseDetailsGiveTheRecords) {
    TEngineDefinitionPtr met = Delivered("met");
    const std::string object = "https://collectionapi.metmuseum.org/public/collection/v1/objects/";
    // A search answer is only a list of object ids. The reader gives no records, just one detail
    // address per id: the object address plus the id.
    TJsonPage page = ReadJsonRecords(*met, DataFile("met-search.json"));
    EXPECT_TRUE(page.Records.empty());
    EXPECT_EQ(page.DetailUrls, (std::vector<std::string>{object + "436535", object + "45734",
                                                         object + "999999", object + "11417"}));
    // Four ids fit in one page of 20, so no page follows.
    EXPECT_FALSE(page.More);
    // A whole list is cut into pages of the definition's size.
    std::string many = R"({"total": 45, "objectIDs": [)";
    // Writes ids 1 to 45, comma-separated; the last one closes the list and the object.
    for (int id = 1; id <= 45; ++id)
        many += std::to_string(id) + (id < 45 ? "," : "]}");
    // At 20 a page, page 0 holds ids 1 to 20 with more to come, and page 2 holds ids 41 to 45, the
    // last five. Page 3 starts past the end and is empty.
    for (auto [pageNum, count, more] :
         {std::tuple{0, 20, true}, std::tuple{2, 5, false}, std::tuple{3, 0, false}}) {
        TJsonPage slice = ReadJsonRecords(*met, many, pageNum);
        EXPECT_EQ(slice.DetailUrls.size(), size_t(count)) << pageNum;
        EXPECT_EQ(slice.More, more) << pageNum;
    }
    // Page 2 starts at position 2 × 20 = 40, which is id 41.
    EXPECT_EQ(ReadJsonRecords(*met, many, 2).DetailUrls.front(), object + "41");
    // No match: the Met sends null.
    EXPECT_TRUE(ReadJsonRecords(*met, R"({"total": 0, "objectIDs": null})").DetailUrls.empty());

    // Each detail answer is read on its own into one record, or into null.
    TPictureInfoPtr wheat = ReadJsonDetail(*met, DataFile("met-object-436535.json"));
    TPictureInfoPtr quail = ReadJsonDetail(*met, DataFile("met-object-45734.json"));
    ASSERT_TRUE(wheat && quail);
    ExpectRecords(
        {wheat, quail},
        {{"https://images.metmuseum.org/CRDImages/ep/original/DT1567.jpg",
          "https://images.metmuseum.org/CRDImages/ep/web-large/DT1567.jpg",
          "Wheat Field with Cypresses", "Vincent van Gogh", "CC0 1.0",
          "https://www.metmuseum.org/art/collection/search/436535"},
         {"https://images.metmuseum.org/CRDImages/as/original/DP251139.jpg",
          "https://images.metmuseum.org/CRDImages/as/web-large/DP251139.jpg",
          "Quail and Millet (\u9d89\u7c9f\u56f3)", "Kiyohara Yukinobu (\u6e05\u539f\u96ea\u4fe1)",
          "CC0 1.0", "https://www.metmuseum.org/art/collection/search/45734"}});
    // Not in the public domain (its image addresses are empty), or no JSON: no record.
    EXPECT_FALSE(ReadJsonDetail(*met, DataFile("met-object-11417.json")));
    EXPECT_FALSE(ReadJsonDetail(*met, R"({"message": "ObjectID not found"})"));
    EXPECT_FALSE(ReadJsonDetail(*met, "<html>busy</html>"));
}

TEST(EngineDefinition, TheLanguageReadsTemplatesMapsRequiredFieldsAndThumbType) {
    std::string error;
    // One definition exercises the template language. "{.}" is a list item itself, "{/kind}" and
    // "{/base}" are read from the top of the answer, and "{a.b}" is a path into nested objects. A
    // "*" key in a map catches values not listed.
    TEngineDefinitionPtr engine = ReadEngineDefinition(R"({"name": "t", "caption": "T",
        "query": {"address": "http://x.example/s?q={keyword}"},
        "page": {"address": "{query}", "size": 5, "whole": true},
        "pictureHosts": ["Pics.Example.org"],
        "onByDefault": false,
        "politeness": {"pictureIntervalMs": 250},
        "records": {"kind": "json", "list": "items", "thumbType": "jpg",
            "detail": {"address": "http://x.example/o/{.}?of={/kind}"},
            "fields": {"source": {"template": "{/base}/{a.b}/{c}.png"},
                       "license": {"path": "flag", "map": {"yes": "CC0", "*": ""},
                                   "required": true}}}})",
                                                       error);
    ASSERT_TRUE(engine) << error;
    EXPECT_EQ(engine->ThumbType, "JPG"); // as the records keep types
    EXPECT_TRUE(engine->WholeList);
    EXPECT_FALSE(engine->OnByDefault);
    EXPECT_EQ(engine->Politeness.PictureIntervalMs, 250);
    // Host names are kept lower-case.
    EXPECT_EQ(engine->PictureHosts, std::vector<std::string>{"pics.example.org"});
    // Traced: 7 and "x y" each fill "{.}", "art" fills "{/kind}", and null gives no address. The
    // space is left unencoded.
    TJsonPage page = ReadJsonRecords(*engine, R"({"kind": "art", "items": [7, "x y", null]})");
    EXPECT_EQ(page.DetailUrls, (std::vector<std::string>{"http://x.example/o/7?of=art",
                                                         "http://x.example/o/x y?of=art"}));
    auto record = [&](const std::string& text) { return ReadJsonDetail(*engine, text); };
    TPictureInfoPtr full =
        record(R"({"base": "http://p", "a": {"b": 1}, "c": "z", "flag": "yes"})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->SrcPicUrl, "http://p/1/z.png");
    EXPECT_EQ(full->Provenance.License, "CC0");
    // A template with a part missing makes no address; a required field that maps to
    // nothing drops the record.
    EXPECT_EQ(
        record(R"({"base": "http://p", "a": {"b": null}, "c": "z", "flag": "yes"})")->SrcPicUrl,
        "");
    // flag "no" falls to "*", which maps to empty, and with no flag at all the required licence is
    // empty too. Both drop the record.
    EXPECT_FALSE(record(R"({"base": "http://p", "a": {"b": 1}, "c": "z", "flag": "no"})"));
    EXPECT_FALSE(record(R"({"base": "http://p", "a": {"b": 1}, "c": "z"})"));
    // Faults name the field.
    EXPECT_FALSE(ReadEngineDefinition(R"({"name": "t", "caption": "T",
        "query": {"address": "a"}, "page": {"size": 1}, "pictureHosts": [3],
        "records": {"kind": "json", "list": "l", "fields": {"source": "u"}}})",
                                      error));
    EXPECT_NE(error.find("pictureHosts"), std::string::npos) << error;
    EXPECT_FALSE(ReadEngineDefinition(R"({"name": "t", "caption": "T",
        "query": {"address": "a"}, "page": {"size": 1},
        "records": {"kind": "json", "list": "l", "detail": {}, "fields": {"source": "u"}}})",
                                      error));
    EXPECT_NE(error.find("records.detail.address"), std::string::npos) << error;
}

TEST(EngineDefinition, AJsonDefinitionsThumbTypeIsTheGuessForThumbnailsWithoutOne) {
    const std::string page =
        R"({"r": [{"s": "http://a.example/x.png", "t": "http://a.example/t/1/"},
                                       {"s": "http://a.example/y.png", "t": "http://a.example/2.gif"}]})";
    auto search = std::make_shared<TSearchInfo>();
    // Runs once without a thumbType key and once with "jpeg". Without one, the first thumbnail is
    // expected to be PNG like its source; with one, it takes the definition's type, normalised to
    // JPG.
    for (auto [thumbType, first] : {std::pair{"", "PNG"}, std::pair{"\"jpeg\"", "JPG"}}) {
        std::string error;
        TEngineDefinitionPtr engine = ReadEngineDefinition(
            std::string(R"({"name": "t", "caption": "T", "query": {"address": "a"},
                "page": {"size": 5}, "records": {"kind": "json", "list": "r", )") +
                (*thumbType ? std::string(R"("thumbType": )") + thumbType + ", " : "") +
                R"("fields": {"source": "s", "thumbnail": "t"}}})",
            error);
        ASSERT_TRUE(engine) << error;
        TPageText text{std::string(page)};
        // Records are parsed by the crawl thread made for this engine, the way a search reads its
        // pages, rather than by calling ReadJsonRecords directly.
        TPageRecords records = CreateCrawlThread(engine, search, nullptr)->ParseRecords(text);
        ASSERT_EQ(records.Records.size(), 2u);
        EXPECT_EQ(records.Records[0]->ThumbType.Get(), first) << thumbType;
        EXPECT_EQ(records.Records[1]->GetThumbType(), "GIF") << thumbType; // its address says
    }
    std::string error;
    // webp is not an accepted thumbType, and the error names the member.
    EXPECT_FALSE(ReadEngineDefinition(R"({"name": "t", "caption": "T", "query": {"address": "a"},
        "page": {"size": 5}, "records": {"kind": "json", "list": "r", "thumbType": "webp",
        "fields": {"source": "s"}}})",
                                      error));
    EXPECT_NE(error.find("records.thumbType"), std::string::npos) << error;
}
