// "kestra --copy-catalog FROM TO" run as the real program: a Kestra.mdb with rows in every
// table (texts beyond ASCII, quotes, Nulls, negative identifiers) goes to a database on the
// test PostgreSQL server and from there to a new Kestra.mdb, every row of every table
// arriving as it was and the engines' reports in their order; a catalog that holds
// searches is not written to; the picture files are not touched. "kestra --export" of the
// copy on the server, named in Kestra.ini, writes what the export of the file wrote.
#include "database/CatalogCopy.h"
#include "TestDatabase.h"
#include "TestPaths.h"
#include "TestPostgres.h"
#include "database/Connection.h"
#include "database/EngineReportStore.h"

#include <QProcess>
#include <QSqlRecord>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;

namespace {
struct TRun {
    int Exit = -1;
    std::string Out, Err;
};

// The program itself, its user's folders below home (HOME, XDG_CONFIG_HOME, XDG_DATA_HOME).
TRun RunProgram(const QStringList& arguments, const std::string& home) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(home));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(home + "/config"));
    environment.insert("XDG_DATA_HOME", QString::fromStdString(home + "/data"));
    program.setProcessEnvironment(environment);
    program.start(QString::fromStdString(ProgramFile()), arguments);
    TRun run;
    if (!program.waitForFinished(120000))
        return run;
    run.Exit = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.Out = program.readAllStandardOutput().toStdString();
    run.Err = program.readAllStandardError().toStdString();
    return run;
}

TRun RunCopy(const std::string& from, const std::string& to, const std::string& home) {
    return RunProgram({"--copy-catalog", QString::fromStdString(from), QString::fromStdString(to)},
                      home);
}

// Every row of a table as text, columns by name (the two kinds spell them in other
// cases), sorted.
std::vector<std::string> TableRows(const TCatalogLocation& catalog, const std::string& table) {
    TConnection connection(catalog, true);
    QSqlQuery query = connection.Prepare("select * from " + table);
    connection.Run(query);
    std::vector<std::string> rows;
    while (query.next()) {
        const QSqlRecord record = query.record();
        std::vector<std::string> fields;
        for (int i = 0; i < record.count(); ++i)
            fields.push_back(
                record.fieldName(i).toLower().toStdString() + "=" +
                (query.isNull(i) ? std::string("NULL") : query.value(i).toString().toStdString()));
        std::sort(fields.begin(), fields.end());
        std::string row;
        for (const std::string& field : fields)
            row += field + "|";
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void FillEveryTable(const TTestDatabase& db) {
    db.Exec("insert into Search (SearchId, SearchName, SearchKeyword, SearchDate, GooglePageNum, "
            "CorbisPageNum) values (4, 'Hérons – 鷺', 'O''Brien \"quoted\"', 46000.123456789, 3, "
            "2), (9, 'Owls', '', 0, 0, 0)");
    db.Exec("insert into Filter (FilterName, MinWidth, Postfixs) values ('Größe', 640, "
            "'.de;.at')");
    db.Exec("insert into Picture (PictureId, SearchId, SrcPicHeight, SrcPicWidth, SrcPicSize, "
            "SrcPicUrl, SrcPicReferUrl, SrcPicDownloadDate, SrcPicCreationDate, SrcPicBPP, "
            "SrcPicType, ThumbUrl, ThumbDownloadDate, ThumbType, PicName, SaveAs, "
            "SrcPicSha256, DuplicateOf) values "
            "(-2000000000, 4, 600, 800, 123456, 'http://example.org/h%C3%A9ron.jpg', "
            "'http://example.org/', 46000.5, 45999.25, 24, 'JPG', 'http://example.org/t.jpg', "
            "46000.4, 'JPG', 'héron ☃.jpg', 'Hérons/héron ☃.jpg', 'ab12', 0), "
            "(17, 4, 0, 0, 0, 'http://example.org/b.png', NULL, NULL, NULL, 0, NULL, '', NULL, "
            "NULL, NULL, NULL, NULL, -2000000000)");
    db.Exec("insert into PictureProvenance (PictureId, License, Creator, LandingUrl, Title, "
            "CreatorUrl, LicenseVersion, LicenseUrl, Engine, FoundDate) values (-2000000000, "
            "'by-sa', 'Zoë', 'http://example.org/l', 'Héron «gris»', '', '4.0', '', "
            "'openverse', 46000.5)");
    db.Exec("insert into SearchEngine (SearchId, Engine, PageNum) values (4, 'openverse', 7), "
            "(4, 'commons', 0)");
    db.Exec("insert into HeldAddress (SearchId, Address) values (4, 'http://example.org/a'), "
            "(9, 'http://example.org/ü')");
    TEngineRunReport report;
    for (const char* engine : {"zeta", "alpha", "mu"}) {
        report.Engine = engine;
        report.LastError = engine == std::string("alpha") ? "timeout: 30 s ✗" : "";
        report.PagesFetched = 2;
        SaveEngineReport(4, report);
    }
}

std::vector<std::string> EngineOrder(const TCatalogLocation& catalog) {
    const TCatalogLocation before = CurrentCatalog();
    SetCurrentCatalog(catalog);
    std::vector<std::string> engines;
    for (const TEngineRunReport& report : LoadEngineReports(4))
        engines.push_back(report.Engine);
    SetCurrentCatalog(before);
    return engines;
}
} // namespace

TEST(CatalogCopy, AWholeCatalogGoesToAServerAndBack) {
    if (!TTestPostgres::Available())
        GTEST_SKIP() << TTestPostgres::MissingReason();
    TTestDatabase db;
    FillEveryTable(db);
    const std::string picture = db.Dir() + "/kestra-download/Hérons/héron ☃.jpg";
    fs::create_directories(fs::path(picture).parent_path());
    ASSERT_TRUE(WriteWholeFile(picture, "picture bytes"));
    const TCatalogLocation server = TTestPostgres::Server().NewDatabase();
    const std::string address = server.Describe();
    TCatalogLocation back;
    back.File = db.Dir() + "/Back.mdb";

    const TRun there = RunCopy(db.FilePath(), address, db.Dir());
    ASSERT_EQ(there.Exit, 0) << there.Err;
    EXPECT_NE(there.Out.find("Picture: 2 rows"), std::string::npos) << there.Out;
    const TRun again = RunCopy(db.FilePath(), address, db.Dir()); // now it holds searches
    const TRun home = RunCopy(address, back.File, db.Dir());
    ASSERT_EQ(home.Exit, 0) << home.Err;

    for (const char* table : CatalogTables()) {
        SCOPED_TRACE(table);
        const std::vector<std::string> rows = TableRows(db.Catalog(), table);
        EXPECT_FALSE(rows.empty());
        EXPECT_EQ(TableRows(server, table), rows);
        EXPECT_EQ(TableRows(back, table), rows);
    }
    const std::vector<std::string> order = {"zeta", "alpha", "mu"};
    EXPECT_EQ(EngineOrder(server), order);
    EXPECT_EQ(EngineOrder(back), order);

    EXPECT_EQ(again.Exit, 2);
    EXPECT_NE(again.Err.find("already holds 2 searches"), std::string::npos) << again.Err;
    EXPECT_EQ(TableRows(server, "Search"), TableRows(db.Catalog(), "Search"));
    EXPECT_EQ(ReadWholeFile(picture), "picture bytes");
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(db.Dir() + "/kestra-download"),
                            fs::recursive_directory_iterator()),
              2);
}

TEST(CatalogCopy, WrongArgumentsAreRefusedWithTheirReason) {
    TTestDatabase db;
    const struct {
        std::vector<std::string> Arguments;
        const char* Said;
    } cases[] = {
        {{"--copy-catalog", db.FilePath()}, "needs two catalogs"},
        {{"--copy-catalog", db.FilePath(), "postgresql://u:pw@127.0.0.1/k"}, "never holds"},
        {{"--copy-catalog", db.FilePath(), db.FilePath()}, "onto itself"},
        {{"--copy-catalog", db.Dir() + "/none.mdb", db.Dir() + "/other.mdb"}, "missing"},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(RunCopyCatalogCommand(c.Arguments, out, err), 2) << c.Said;
        EXPECT_NE(err.str().find(c.Said), std::string::npos) << err.str();
    }
}

TEST(CatalogCopy, AnExportOfTheServersCopyIsTheExportOfTheFile) {
    if (!TTestPostgres::Available())
        GTEST_SKIP() << TTestPostgres::MissingReason();
    TTestDatabase db;
    FillEveryTable(db);
    // The user's folders of the installed program: its catalog, options and pictures.
    const std::string home = db.Dir() + "/home", data = home + "/data/kestra/";
    const std::string catalog = data + "Kestra.mdb";
    fs::create_directories(data);
    const TRun copied = RunCopy(db.FilePath(), catalog, home);
    ASSERT_EQ(copied.Exit, 0) << copied.Err;
    const std::string picture = data + "kestra-download/4/Hérons/héron ☃.jpg";
    fs::create_directories(fs::path(picture).parent_path());
    ASSERT_TRUE(WriteWholeFile(picture, "picture bytes"));
    const QStringList exportArguments = {"--export", "Hérons – 鷺", "--format", "csv"};
    const TRun fromFile = RunProgram(exportArguments, home);
    ASSERT_EQ(fromFile.Exit, 0) << fromFile.Err;
    EXPECT_NE(fromFile.Out.find("héron ☃.jpg"), std::string::npos) << fromFile.Out;
    EXPECT_NE(fromFile.Out.find("Héron «gris»"), std::string::npos) << fromFile.Out;

    const TCatalogLocation server = TTestPostgres::Server().NewDatabase();
    ASSERT_EQ(RunCopy(catalog, server.Describe(), home).Exit, 0);
    fs::create_directories(home + "/config/kestra");
    ASSERT_TRUE(WriteWholeFile(home + "/config/kestra/Kestra.ini",
                               "[Catalog]\nKind=postgresql\nHost=" + server.Host + "\nPort=" +
                                   std::to_string(server.Port) + "\nDatabase=" + server.Database +
                                   "\nUser=" + server.User + "\nSslMode=" + server.SslMode + "\n"));
    // The file is no longer there to be read by mistake.
    fs::rename(catalog, data + "Kestra-before.mdb");
    const TRun fromServer = RunProgram(exportArguments, home);
    ASSERT_EQ(fromServer.Exit, 0) << fromServer.Err;
    EXPECT_EQ(fromServer.Out, fromFile.Out);
    const TRun missing = RunProgram({"--export", "Cranes", "--format", "csv"}, home);
    EXPECT_EQ(missing.Exit, 2);
    EXPECT_NE(missing.Err.find("no search named \"Cranes\""), std::string::npos) << missing.Err;
}
