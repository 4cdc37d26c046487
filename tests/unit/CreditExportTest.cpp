// Exports read back with a reader of each format (an RFC 4180 reader, Qt's JSON parser, Qt's
// XML reader for the credits page, which is written as well-formed XHTML) and compared field
// by field with the catalog, for texts with quotes, commas, line ends, "&", "<" and letters
// beyond ASCII; a duplicate points at its holder's file; unknown licences stand apart.
#include "core/CreditExport.h"
#include "TestDatabase.h"
#include "core/DateTime.h"
#include "core/Globals.h"
#include "database/ExportCommand.h"
#include "database/ExportFolder.h"
#include "database/ProvenanceStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace {
// The title packs a double quote, a comma, a line feed, "&", "<", ">" and a non-ASCII dash into
// one field, so each format's escaping is tested at once.
const std::string TrickyTitle = "He said \"hi\", then\nleft & <ran> — ok";
const std::string TrickyCreator = "Zoë Ünal, Ph.D. & \"Co\"";
const TDateTime Found = EncodeDateTime(2026, 7, 1, 12, 30, 5);

// The file is read in binary mode so the CRLF record ends reach ReadCsv unchanged.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An RFC 4180 reader: quoted fields with doubled quotes and line ends, CRLF between records.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
    // Parsing starts with one record holding one empty field, so the first character always has a
    // field to join. Each unquoted comma adds a field, and each unquoted CRLF adds a record.
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::string& field = rows.back().back();
        if (quoted) {
            // Inside quotes, a doubled quote stands for one literal quote and the second one is
            // skipped. For example, "a""b" reads as a"b.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += '"', ++i;
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            // The opening quote is not stored. Until the closing quote, commas, CR and LF are kept
            // as text.
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // Only the pair CR LF ends a record, and the LF is skipped here. A lone LF, or a CR
            // without an LF after it, stays in the field.
            ++i;
            rows.emplace_back(1);
        } else {
            field += c;
        }
    }
    // The CRLF after the last record leaves a record with one empty field, which is dropped here.
    // So a header plus three pictures parses as four rows.
    if (rows.back().size() == 1 && rows.back()[0].empty())
        rows.pop_back();
    return rows;
}

// The fixture builds search 7 with three pictures, stores provenance for pictures 1 and 3, and
// writes a 1234-byte file for picture 1 under the storage folder.
class CreditExport : public ::testing::Test {
protected:
    void SetUp() override {
        // The search name has a comma, quotes and "&". The folder export names its files after it.
        Db.Exec("insert into Search (SearchId, SearchName) values (7, 'Birds, \"all\" & more')");
        // 1: a whole picture with its file; 2: nothing known, no file; 3: a duplicate of 1.
        Db.Exec(
            "insert into Picture (PictureId, SearchId, SrcPicUrl, SrcPicWidth, SrcPicHeight, "
            "SrcPicType, SrcPicDownloadDate, SaveAs, SrcPicSha256, ThumbUrl, ThumbType, "
            "ThumbDownloadDate) values (1, 7, 'http://pics.example.com/1.jpg', 640, 480, "
            "'JPG', 46000.5, 'kestrel one.jpg', 'ab12', 'http://t.example.com/1', 'JPG', 46000.5)");
        // Picture 2 has only a source URL: no provenance, no size and no saved file. It is the
        // picture with an unknown licence.
        Db.Exec("insert into Picture (PictureId, SearchId, SrcPicUrl) values (2, 7, "
                "'http://pics.example.com/2.png')");
        // Picture 3 has no SaveAs of its own but shares the hash ab12 and has DuplicateOf 1. The
        // export must therefore give it picture 1's file.
        Db.Exec("insert into Picture (PictureId, SearchId, SrcPicUrl, SrcPicDownloadDate, "
                "SrcPicSha256, DuplicateOf) values (3, 7, 'http://mirror.example.com/1.jpg', "
                "46000.6, 'ab12', 1)");
        TPictureProvenance p{TrickyTitle,
                             TrickyCreator,
                             "https://people.example.com/zoe",
                             "by-sa",
                             "4.0",
                             "https://creativecommons.org/licenses/by-sa/4.0/",
                             "https://landing.example.com/1?a=1&b=2",
                             "openverse",
                             Found};
        ASSERT_TRUE(StoreProvenance(1, p));
        // Picture 3 gets the same provenance under another title.
        p.Title = "Mirror";
        ASSERT_TRUE(StoreProvenance(3, p));
        std::filesystem::create_directories(GetStorageDir() + "7");
        // The file is 1234 bytes long, so First() expects a "bytes" column of 1234. The space in
        // the name must survive every format.
        std::ofstream(GetStorageDir() + "7/kestrel one.jpg") << std::string(1234, 'x');
    }

    // This writes the export to out/export.<format> and returns its text. An empty message from
    // ExportToFile means success. Passing ids limits the export to those pictures.
    std::string Export(const std::string& format, std::vector<int> ids = {}) {
        const std::string file = Db.Dir() + "/out/export." + format;
        std::filesystem::create_directories(Db.Dir() + "/out");
        EXPECT_EQ(ExportToFile(Db.FilePath(), GetStorageDir(), 7, ids, format, file), "");
        return ReadAll(file);
    }

    // The expected columns of picture 1 as the catalog holds them.
    std::map<std::string, std::string> First() const {
        // Every value is text: numbers in decimal, dates in the ISO UTC form, and an empty
        // duplicate_of for an original picture.
        return {{"file", "../kestra-download/7/kestrel one.jpg"},
                {"source", "http://pics.example.com/1.jpg"},
                {"landing", "https://landing.example.com/1?a=1&b=2"},
                {"engine", "openverse"},
                {"title", TrickyTitle},
                {"creator", TrickyCreator},
                {"creator_url", "https://people.example.com/zoe"},
                {"license", "by-sa"},
                {"license_version", "4.0"},
                {"license_url", "https://creativecommons.org/licenses/by-sa/4.0/"},
                {"width", "640"},
                {"height", "480"},
                {"type", "JPG"},
                {"bytes", "1234"},
                {"sha256", "ab12"},
                {"found", DateTimeToIsoUtc(Found)},
                {"downloaded", DateTimeToIsoUtc(46000.5)},
                {"duplicate_of", ""}};
    }

    TTestDatabase Db;
};
} // namespace

TEST_F(CreditExport, CsvAndJsonLinesCarryEveryFieldOfTheCatalog) {
    // The ISO form must end in Z, so dates are compared as UTC text.
    ASSERT_EQ(DateTimeToIsoUtc(Found).back(), 'Z');
    const auto rows = ReadCsv(Export("csv"));
    // The CSV must hold a header and three pictures.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], TCreditExport::ColumnNames());
    std::vector<std::map<std::string, std::string>> csv;
    for (size_t r = 1; r < rows.size(); ++r) {
        // Every record must have as many fields as the header. A comma that was not escaped would
        // add a field.
        ASSERT_EQ(rows[r].size(), rows[0].size());
        std::map<std::string, std::string> row;
        for (size_t c = 0; c < rows[0].size(); ++c)
            row[rows[0][c]] = rows[r][c];
        csv.push_back(row);
    }
    // Newest identifier first: 3, 2, 1.
    EXPECT_EQ(csv[2], First());
    EXPECT_EQ(csv[0]["duplicate_of"], "1");
    EXPECT_EQ(csv[0]["file"], First()["file"]); // the holder's file
    EXPECT_EQ(csv[1]["license"], "");
    EXPECT_EQ(csv[1]["file"], "");

    // Splitting on LF works because JSON writes the title's line feed as an escape, which keeps
    // each object on one line.
    std::istringstream lines(Export("jsonl"));
    std::vector<QJsonObject> json;
    for (std::string line; std::getline(lines, line);) {
        QJsonParseError error;
        QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
        json.push_back(document.object());
    }
    ASSERT_EQ(json.size(), 3u);
    for (const auto& [name, value] : First()) {
        const QJsonValue field = json[2].value(QString::fromStdString(name));
        const std::string text =
            field.isDouble() ? std::to_string(field.toInteger()) : field.toString().toStdString();
        EXPECT_EQ(text, value) << name;
    }
    // A duplicate's duplicate_of is the number 1. An original's is JSON null, not an empty string.
    EXPECT_EQ(json[0].value("duplicate_of").toInt(), 1);
    EXPECT_TRUE(json[2].value("duplicate_of").isNull());

    // The selected pictures only.
    EXPECT_EQ(ReadCsv(Export("csv", {2})).size(), 2u);
}

TEST_F(CreditExport, TheCreditsPageCreditsEachPictureAndSetsUnknownLicencesApart) {
    QXmlStreamReader page(QByteArray::fromStdString(Export("html")));
    // The text and the links of each entry, by list.
    std::map<std::string, std::vector<std::string>> texts, links;
    // "list" holds the class of the current ul, and each entry is filed under it.
    std::string list, warning, images;
    // "depth" becomes nonzero at an element with class "warning" and is reset at the next closing
    // p. Text read in that span is collected as the warning.
    int depth = 0;
    bool inEntry = false;
    while (!page.atEnd()) {
        page.readNext();
        if (page.isStartElement()) {
            const QString cls = page.attributes().value("class").toString();
            if (page.name() == u"ul")
                list = cls.toStdString();
            if (page.name() == u"li")
                texts[list].emplace_back(), links[list].emplace_back(), inEntry = true;
            if (page.name() == u"a")
                links[list].back() +=
                    page.attributes().value("href").toString().toStdString() + " ";
            if (page.name() == u"img")
                images += page.attributes().value("src").toString().toStdString() + " ";
            depth += cls == "warning";
        } else if (page.isEndElement() && page.name() == u"li") {
            inEntry = false;
        } else if (page.isCharacters() && inEntry) {
            texts[list].back() += page.text().toString().toStdString();
        } else if (page.isCharacters() && depth) {
            warning += page.text().toString().toStdString();
        } else if (page.isEndElement() && page.name() == u"p") {
            depth = 0;
        }
    }
    ASSERT_FALSE(page.hasError()) << page.errorString().toStdString();
    EXPECT_NE(warning.find("1 picture has no known licence"), std::string::npos) << warning;
    // The credits list holds pictures 3 and 1, in that order, so credits[1] is picture 1. Picture
    // 2 is set apart under "unknown".
    ASSERT_EQ(texts["credits"].size(), 2u);
    ASSERT_EQ(texts["unknown"].size(), 1u);
    // The reader decodes entities, so the quotes, "&" and "<ran>" must come back exactly as
    // stored.
    EXPECT_EQ(texts["credits"][1], "\"" + TrickyTitle + "\" by " + TrickyCreator +
                                       " is licensed under CC BY-SA 4.0, from "
                                       "https://landing.example.com/1?a=1&b=2.");
    // The links are expected in page order: landing, creator, licence, then the landing again.
    EXPECT_EQ(links["credits"][1], "https://landing.example.com/1?a=1&b=2 "
                                   "https://people.example.com/zoe "
                                   "https://creativecommons.org/licenses/by-sa/4.0/ "
                                   "https://landing.example.com/1?a=1&b=2 ");
    EXPECT_NE(texts["unknown"][0].find("licence unknown"), std::string::npos);
    // The thumbnail path is built from the picture id and its ThumbType.
    EXPECT_NE(images.find("../kestra-download/7/thumbnails/1.JPG"), std::string::npos) << images;
}

// The cases check several rules. A code with a version becomes "CC BY-SA 4.0". A version already
// in the name is not repeated. "pdm" needs no version. Texts that are already readable pass
// through unchanged.
TEST(CreditLicense, TheLicenceAsPeopleWriteIt) {
    const struct {
        const char *Name, *Version, *Text;
    } cases[] = {{"by-sa", "4.0", "CC BY-SA 4.0"},
                 {"by-sa 4.0", "4.0", "CC BY-SA 4.0"},
                 {"cc0", "1.0", "CC0 1.0"},
                 {"pdm", "", "Public Domain Mark"},
                 {"CC BY-SA 4.0", "", "CC BY-SA 4.0"},
                 {"Public domain", "", "Public domain"}};
    for (const auto& c : cases) {
        TPictureProvenance p;
        p.License = c.Name;
        p.LicenseVersion = c.Version;
        EXPECT_EQ(TCreditExport::LicenseText(p), c.Text) << c.Name;
    }
}

// The window's export into a folder: the three files named after the search, the picture
// files beside them (copied or linked) which the files then point to; a stop leaves only
// whole files and nothing under a temporary name.
TEST_F(CreditExport, AFolderExportTakesThePictureFilesAlongAndStopsClean) {
    namespace fs = std::filesystem;
    const std::string name = "Birds, \"all\" & more";
    for (TExportFiles how : {TExportFiles::None, TExportFiles::Copy, TExportFiles::Link}) {
        SCOPED_TRACE(int(how));
        // Each mode writes to its own folder so the results don't mix.
        const std::string out = Db.Dir() + "/folder" + std::to_string(int(how));
        TExportRequest request;
        request.CatalogFile = Db.FilePath();
        request.StorageDir = GetStorageDir();
        request.SearchId = 7;
        request.Folder = out;
        request.Files = how;
        const TExportOutcome outcome = ExportToFolder(request);
        EXPECT_EQ(outcome.Problem, "");
        // The three files come back in the order csv, jsonl, html.
        EXPECT_EQ(outcome.Written,
                  (std::vector<std::string>{out + "/" + name + ".csv", out + "/" + name + ".jsonl",
                                            out + "/" + name + ".html"}));
        const auto rows = ReadCsv(ReadAll(out + "/" + name + ".csv"));
        ASSERT_EQ(rows.size(), 4u);
        const std::string copy = out + "/" + name + "/kestrel one.jpg";
        if (how == TExportFiles::None) {
            // Row 3 is picture 1. With no files taken along, the path points into the storage
            // folder and no picture folder is made.
            EXPECT_EQ(rows[3][0], "../kestra-download/7/kestrel one.jpg");
            EXPECT_FALSE(fs::exists(out + "/" + name));
            continue;
        }
        // When files are taken along, the path is relative to the export folder, inside a folder
        // named after the search.
        EXPECT_EQ(rows[3][0], name + "/kestrel one.jpg");
        // Row 1 is picture 3, the duplicate.
        EXPECT_EQ(rows[1][0], name + "/kestrel one.jpg"); // the duplicate: its holder's file
        EXPECT_EQ(ReadAll(copy), std::string(1234, 'x'));
        // Copy and Link both give the same bytes when read; only Link makes a symbolic link.
        EXPECT_EQ(fs::is_symlink(copy), how == TExportFiles::Link);
    }

    TExportRequest request;
    request.CatalogFile = Db.FilePath();
    request.StorageDir = GetStorageDir();
    request.SearchId = 7;
    request.Folder = Db.Dir() + "/stopped";
    request.Files = TExportFiles::Copy;
    int asked = 0;
    // The progress callback returns true on its first call and false on its second, which stops
    // the export.
    const TExportOutcome stopped = ExportToFolder(request, [&](int, int) { return ++asked < 2; });
    EXPECT_TRUE(stopped.Stopped);
    EXPECT_EQ(stopped.Problem, "");
    // The iterator throws if the folder is missing, so the stopped export must still have made it.
    // The folder must not contain the three exports (names starting with the search name and a
    // dot) or any ".part" file.
    for (const auto& entry : fs::recursive_directory_iterator(request.Folder)) {
        const std::string file = entry.path().filename().string();
        EXPECT_EQ(file.find(".part"), std::string::npos) << file;
        EXPECT_EQ(file.find(name + "."), std::string::npos) << file;
    }
}
