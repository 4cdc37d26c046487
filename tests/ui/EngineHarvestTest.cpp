// Engines given as data, through the window: Openverse and Wikimedia Commons harvest over
// https from pages of their documented formats on the loopback server (reached through the
// proxy's tunnel, certificates of the test CA trusted through the CA file option), keeping
// their pace, with provenance stored; the search tip and the status bar tell what each engine
// did; "Test Engines" fetches page 1 of each switched-on engine and stores nothing.
#include "MainWindowFixture.h"
#include "ModalDriving.h"
#include "PictureMaker.h"
#include "TempDir.h"
#include "TestCertificates.h"
#include "TestPaths.h"
#include "TestServer.h"
#include "core/EngineSwitches.h"
#include "database/ProvenanceStore.h"
#include "engines/EngineCatalog.h"
#include "engines/EngineFolders.h"
#include "ui/DialogHooks.h"
#include "ui/OptionForm.h"
#include "ui/SearchForm.h"
#include "ui/SearchListPane.h"
#include "ui/StatusPane.h"
#include "ui/TestEnginesForm.h"
#include "web/HttpFetch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <filesystem>

// Runs a step and ends the test when the step failed.
#define STEP(call)                                                                                 \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

namespace {
constexpr int Patience = 30000;

std::string Fixture(const std::string& name) {
    return ReadWholeFile(TestDataDir() + "/engines/" + name);
}

// A picture of the type its address names; JPEG when it names none.
TTestResponse PictureFor(const TTestRequest& request) {
    const std::string& path = request.Path;
    if (path.ends_with(".png") || path.find("-000000000003/") != std::string::npos)
        return TTestResponse::Ok(MakePng(40, 30), "image/png");
    if (path.ends_with(".gif"))
        return TTestResponse::Ok(MakeGif(40, 30), "image/gif");
    return TTestResponse::Ok(MakeJpeg(40, 30), "image/jpeg");
}

const std::string OpenverseQuery = "api.openverse.org/v1/images/?q=kestrel";
const std::string CommonsQuery =
    "commons.wikimedia.org/w/api.php?action=query&format=json&formatversion=2"
    "&generator=search&gsrsearch=kestrel&gsrnamespace=6&gsrlimit=20&prop=imageinfo"
    "&iiprop=url%7Csize%7Cmime%7Cextmetadata&iiextmetadatafilter=LicenseShortName%7CArtist%"
    "7CObjectName%7CLicenseUrl"
    "&iiurlwidth=240&gsroffset=";
} // namespace

class EngineHarvestTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void openverseAndCommonsHarvestThroughTheWindow();
    void runWithoutPicturesSaysWhyAndKeepsToThePageLimit();
    void testEnginesShowsEachSwitchedOnEngine();
    void openCollectionsAreOffUntilSwitchedOnAndTestLikeTheOthers();
    void aProxyThatDoesNotAnswerIsNamedInTheTipAndTheStatusBar();

private:
    // Writes a definition into the user's engine folder and reads the folders again.
    void AddUserEngine(const std::string& file, const std::string& text);
    // Creates a search for "kestrel" through the search dialog and waits for its end;
    // searchId stays 0 when the dialog did not come.
    void SearchThroughTheWindow(int& searchId);
    // SearchThroughTheWindow for a run that keeps no picture: status is the status bar's
    // text once it says so.
    void SearchWithoutPictures(int& searchId, QString& status);
    void SwitchOnly(std::initializer_list<const char*> keys);
    int CountRequests(const std::string& prefix) const;

    std::unique_ptr<TMainWindowFixture> Fixture_;
    std::unique_ptr<TTestServer> Server_;
    std::unique_ptr<TTempDir> CaDir_;
};

void EngineHarvestTest::init() {
    Fixture_ = std::make_unique<TMainWindowFixture>();
    Server_ = std::make_unique<TTestServer>();
    Server_->UseAsProxy();
    SetPageFetchTimingForTests(5000, 10, 1);
    IniOptions.UseGoogle = IniOptions.UsePicSearch = IniOptions.UseYahoo = false;
    IniOptions.UseDitto = IniOptions.UseClipart = false;
    // The delivered definitions as they are, from the user's folder; the program trusts the
    // test CA besides the system's.
    CaDir_ = std::make_unique<TTempDir>();
    WriteWholeFile(CaDir_->File("test-ca.pem"), TTestCa::Tests().CertPem());
    IniOptions.CAFile = CaDir_->File("test-ca.pem");
    for (const char* name : {"openverse", "commons"})
        AddUserEngine(std::string(name) + ".json",
                      ReadWholeFile(SourceDir() + "/engines/" + name + ".json"));
    InstallDialogHooks();
    Fixture_->Create();
    Fixture_->ShowActive();
}

void EngineHarvestTest::cleanup() {
    for (const char* key : {"UseOpenverse", "UseCommons", "UseStale", "UsePager", "UseArtic",
                            "UseCleveland", "UseMet"})
        SetEngineSwitch(key, false);
    IniOptions.Contact = "";
    Fixture_.reset();
    Server_.reset();
    IniOptions.CAFile = "";
    CaDir_.reset();
    ReloadEngines(); // the temporary user folder is gone
    SetPageFetchTimingForTests(PageTimeout * 1000, PageRetryInterval * 1000, PageRetryCount);
}

void EngineHarvestTest::AddUserEngine(const std::string& file, const std::string& text) {
    std::filesystem::create_directories(UserEngineDir());
    QVERIFY(WriteWholeFile(UserEngineDir() + file, text));
    ReloadEngines();
}

void EngineHarvestTest::SwitchOnly(std::initializer_list<const char*> keys) {
    for (const char* key : {"UseOpenverse", "UseCommons", "UseStale", "UsePager", "UseArtic",
                            "UseCleveland", "UseMet"})
        SetEngineSwitch(key, false);
    for (const char* key : keys)
        SetEngineSwitch(key, true);
}

void EngineHarvestTest::SearchThroughTheWindow(int& searchId) {
    searchId = 0;
    TMainForm& form = *Fixture_->Form;
    bool ran = false;
    WhenModal<TSearchForm>(
        [](TSearchForm& dialog) {
            dialog.cbbKeyword->setFocus();
            QTest::keyClicks(dialog.cbbKeyword, "kestrel");
            QTest::mouseClick(dialog.btnBeginSearch, Qt::LeftButton);
        },
        &ran);
    form.ActManMain->Run("actSearchNew");
    QVERIFY(ran);
    QTRY_VERIFY_WITH_TIMEOUT(!IsSearchRunning(form.CurrentSearchId()), Patience);
    searchId = form.CurrentSearchId();
}

void EngineHarvestTest::SearchWithoutPictures(int& searchId, QString& status) {
    STEP(SearchThroughTheWindow(searchId));
    QVERIFY(searchId > 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        Fixture_->Form->statPic->PanelText(0).contains("The search found no pictures."), Patience);
    status = Fixture_->Form->statPic->PanelText(0);
}

int EngineHarvestTest::CountRequests(const std::string& prefix) const {
    int count = 0;
    for (const TTestRequest& request : Server_->Requests())
        count += (request.Host + request.Path).starts_with(prefix);
    return count;
}

void EngineHarvestTest::openverseAndCommonsHarvestThroughTheWindow() {
    SwitchOnly({"UseOpenverse", "UseCommons"});
    IniOptions.Contact = "harvest@example.org";
    // The search's adult-content level decides whether "&mature=true" goes along.
    Server_->RoutePrefixHandler(OpenverseQuery, [](const TTestRequest& request) {
        if (request.Path.ends_with("&page=1&page_size=20"))
            return TTestResponse::Ok(Fixture("openverse-page1.json"), "application/json");
        return TTestResponse::Ok(R"({"result_count": 3, "results": []})", "application/json");
    });
    Server_->Route(CommonsQuery + "0",
                   TTestResponse::Ok(Fixture("commons-page1.json"), "application/json"));
    Server_->Route(CommonsQuery + "20",
                   TTestResponse::Ok(Fixture("commons-page2.json"), "application/json"));
    for (const char* host : {"api.openverse.org/v1/images/", "live.staticflickr.com/",
                             "example.org/", "upload.wikimedia.org/"})
        Server_->RoutePrefixHandler(host, PictureFor);

    int searchId = 0;
    STEP(SearchThroughTheWindow(searchId));
    QVERIFY(searchId > 0);
    TTestDatabase& db = *Fixture_->Db;
    const std::string ofSearch = " where SearchId = " + std::to_string(searchId);
    QTRY_COMPARE_WITH_TIMEOUT(
        db.QueryInt("select count(*) from Picture" + ofSearch + " and ThumbDownloadDate > 0"), 6LL,
        Patience);
    // Every picture has its provenance; the page counters live in SearchEngine.
    QCOMPARE(db.QueryInt("select count(*) from PictureProvenance where PictureId in "
                         "(select PictureId from Picture" +
                         ofSearch + ")"),
             6LL);
    const long long flickr =
        db.QueryInt("select PictureId from Picture" + ofSearch +
                    " and SrcPicUrl = 'https://live.staticflickr.com/65535/kestrel-1001.jpg'");
    TPictureProvenance provenance = GetProvenance(int(flickr));
    QCOMPARE(provenance.License, std::string("by 2.0"));
    QCOMPARE(provenance.Creator, std::string("Ann Example"));
    QCOMPARE(provenance.LandingUrl, std::string("https://www.flickr.com/photos/example/1001"));
    QCOMPARE(db.QueryText("select Creator from PictureProvenance where LandingUrl like "
                          "'%File:Kestrel_b.png'"),
             std::string("Bo Example & friends"));
    QCOMPARE(GetEnginePageNum(searchId, "openverse").ValueOr({}), std::optional<int>(2));
    QCOMPARE(GetEnginePageNum(searchId, "commons").ValueOr({}), std::optional<int>(2));
    // Commons' second page has no "continue": no third page is asked for.
    QCOMPARE(CountRequests(CommonsQuery), 2);
    QCOMPARE(CountRequests(OpenverseQuery), 2);
    // Pages and pictures came over TLS through the tunnel; the engine's own User-Agent
    // goes with its requests, and its requests keep the pace its definition asks for.
    std::vector<std::chrono::steady_clock::time_point> openverseTimes;
    for (const TTestRequest& request : Server_->Requests()) {
        QVERIFY2(request.Tls, (request.Host + request.Path).c_str());
        const std::string address = request.Host + request.Path;
        // Wikimedia's policy asks every client for a contact, also for its pictures, which
        // Openverse lists too: the user's address goes with each request to its hosts.
        if (address.starts_with(CommonsQuery) || request.Host == "upload.wikimedia.org")
            QVERIFY2(request.Header("User-Agent") ==
                         "Kestra/2.0 (desktop picture harvester; harvest@example.org)",
                     request.Header("User-Agent").c_str());
        if (address.starts_with(OpenverseQuery))
            openverseTimes.push_back(request.Arrived);
    }
    QCOMPARE(openverseTimes.size(), size_t(2));
    QVERIFY(openverseTimes[1] - openverseTimes[0] >= std::chrono::milliseconds(990));
    QVERIFY(!Server_->Tunnels().empty());

    TSearchFolderSizes sizes; // the engines' lines do not wait for the folder's size
    const QString tip =
        TSearchListPane::SearchInfoTip(*GetSearchById(searchId).ValueOr(nullptr), sizes);
    QVERIFY2(tip.contains("Openverse: 2 pages, 3 found, 3 kept"), qPrintable(tip));
    QVERIFY2(tip.contains("Wikimedia Commons: 2 pages, 3 found, 3 kept"), qPrintable(tip));
}

void EngineHarvestTest::runWithoutPicturesSaysWhyAndKeepsToThePageLimit() {
    // A definition whose markers the engine's pages no longer hold.
    AddUserEngine("stale.json", R"({"name": "stale", "caption": "Stale",
        "query": {"address": "http://stale.example/find?q={keyword}"},
        "page": {"address": "{query}&p={page}", "size": 10},
        "records": {"kind": "html", "steps": [
            {"field": "thumbnail", "start": "<img class=old src=\"", "end": "\""}]}})");
    // An engine whose every page is full: it stops at its last page allowed.
    AddUserEngine("pager.json", R"({"name": "pager", "caption": "Pager",
        "query": {"address": "http://pager.example/find?q={keyword}"},
        "page": {"address": "{query}&p={page}", "size": 1, "maxPages": 2},
        "records": {"kind": "json", "list": "items", "fields": {"thumbnail": "t"}}})");
    SwitchOnly({"UseStale", "UsePager", "UseOpenverse"});
    Server_->RoutePrefix("stale.example/find",
                         TTestResponse::Ok("<html><img class=new src=\"x.jpg\"></html>"));
    Server_->RoutePrefixHandler("pager.example/find", [](const TTestRequest& request) {
        return TTestResponse::Ok(R"({"items": [{"t": "http://pager.example/)" +
                                 std::to_string(request.Path.size()) + R"(.jpg"}]})");
    });
    Server_->RoutePrefix("pager.example/", TTestResponse::Error(404));
    Server_->RoutePrefix("api.openverse.org/", TTestResponse::Error(503));

    int searchId = 0;
    STEP(SearchThroughTheWindow(searchId));
    QVERIFY(searchId > 0);
    QCOMPARE(CountRequests("stale.example/find"), 1);
    QCOMPARE(CountRequests("pager.example/find"), 2);
    QCOMPARE(GetEnginePageNum(searchId, "pager").ValueOr({}), std::optional<int>(2));
    // The pager's pictures cannot be fetched; the run kept records all the same, so only
    // the stale engine and the refusing one are named.
    TSearchFolderSizes sizes; // the engines' lines do not wait for the folder's size
    const QString tip =
        TSearchListPane::SearchInfoTip(*GetSearchById(searchId).ValueOr(nullptr), sizes);
    QVERIFY2(tip.contains("Stale: 1 pages, 0 found, 0 kept; last error: the page held no "
                          "records: the engine's definition may be out of date"),
             qPrintable(tip));
    // A busy engine is waited for, not hammered: the words say how long.
    QVERIFY2(tip.contains("Openverse: 0 pages, 0 found, 0 kept; last error: HTTP 503: waiting "),
             qPrintable(tip));

    // Without the pager the run keeps nothing at all, and the status bar says why.
    SwitchOnly({"UseStale", "UseOpenverse"});
    int secondId = 0;
    QString status;
    STEP(SearchWithoutPictures(secondId, status));
    QVERIFY2(status.contains("Stale: the page held no records"), qPrintable(status));
    QVERIFY2(status.contains("Openverse: HTTP 503: waiting "), qPrintable(status));
}

void EngineHarvestTest::testEnginesShowsEachSwitchedOnEngine() {
    SwitchOnly({"UseOpenverse", "UseCommons"});
    IniOptions.UseGoogle = true;
    Server_->Route(OpenverseQuery + "&page=1&page_size=20",
                   TTestResponse::Ok(Fixture("openverse-page1.json"), "application/json"));
    Server_->Route(CommonsQuery + "0", TTestResponse::Error(429));
    Server_->RoutePrefix("images.google.com/", TTestResponse::Ok("<html>new layout</html>"));
    const long long picturesBefore = Fixture_->Db->QueryInt("select count(*) from Picture");

    // The command sits in the menu "Search" and opens the dialog.
    TMainForm& form = *Fixture_->Form;
    bool found = false;
    for (QAction* menu : form.menuBar()->actions())
        if (menu->text() == "Search")
            for (QAction* entry : menu->menu()->actions())
                found = found || entry == form.ActManMain->Find("actSearchTestEngines");
    QVERIFY(found);
    bool ran = false;
    WhenModal<TTestEnginesForm>([](TTestEnginesForm& dialog) { dialog.accept(); }, &ran);
    form.ActManMain->Run("actSearchTestEngines");
    QVERIFY(ran);

    TTestEnginesForm dialog("kestrel");
    dialog.RunTests();
    QTRY_COMPARE_WITH_TIMEOUT(dialog.Pending(), 0, Patience);
    QTableWidget& table = *dialog.tblResults;
    QCOMPARE(table.rowCount(), 3);
    auto cell = [&](int row, int column) { return table.item(row, column)->text(); };
    QMap<QString, int> rowOf;
    for (int row = 0; row < table.rowCount(); ++row)
        rowOf[cell(row, TTestEnginesForm::ColEngine)] = row;
    const int google = rowOf.value("images.google.com", -1);
    const int openverse = rowOf.value("Openverse", -1);
    const int commons = rowOf.value("Wikimedia Commons", -1);
    QVERIFY(google >= 0 && openverse >= 0 && commons >= 0);
    QCOMPARE(cell(openverse, TTestEnginesForm::ColStatus), QString("OK"));
    QCOMPARE(cell(openverse, TTestEnginesForm::ColRecords), QString("3"));
    QCOMPARE(cell(openverse, TTestEnginesForm::ColError), QString());
    QCOMPARE(cell(commons, TTestEnginesForm::ColStatus), QString("failed"));
    QVERIFY2(cell(commons, TTestEnginesForm::ColError).startsWith("HTTP 429: waiting "),
             qPrintable(cell(commons, TTestEnginesForm::ColError)));
    QCOMPARE(cell(google, TTestEnginesForm::ColStatus), QString("no records"));
    QVERIFY(cell(google, TTestEnginesForm::ColError).contains("definition may be out of date"));
    bool isNumber = false;
    QVERIFY(cell(openverse, TTestEnginesForm::ColTime).toInt(&isNumber) >= 0 && isNumber);
    // Nothing stored, nothing downloaded: only the three result pages were asked for.
    QCOMPARE(Fixture_->Db->QueryInt("select count(*) from Picture"), picturesBefore);
    QCOMPARE(int(Server_->RequestCount()), 3);
}

void EngineHarvestTest::openCollectionsAreOffUntilSwitchedOnAndTestLikeTheOthers() {
    for (const char* name : {"artic", "cleveland", "met"})
        AddUserEngine(std::string(name) + ".json",
                      ReadWholeFile(SourceDir() + "/engines/" + name + ".json"));
    for (const char* key : {"UseOpenverse", "UseCommons", "UseStale", "UsePager"})
        SetEngineSwitch(key, false);
    // Delivered off: the options show them unchecked, and a new search does not run them.
    {
        TfrmOption options;
        options.FormCreate();
        for (const char* name : {"artic", "cleveland", "met"}) {
            auto* box = options.findChild<QCheckBox*>(QString("cbEngine_") + name);
            QVERIFY2(box && !box->isChecked(), name);
        }
        QVERIFY(options.findChild<QLineEdit*>("edtContact"));
    }
    TSearchInfo search;
    QVERIFY(DefinitionsToStart(search, nullptr).empty());

    SwitchOnly({"UseArtic", "UseCleveland", "UseMet"});
    const std::string met = "collectionapi.metmuseum.org/public/collection/v1/";
    Server_->RoutePrefix("api.artic.edu/api/v1/artworks/search?q=kestrel",
                         TTestResponse::Ok(Fixture("artic-page1.json"), "application/json"));
    Server_->RoutePrefix("openaccess-api.clevelandart.org/api/artworks/?q=kestrel",
                         TTestResponse::Ok(Fixture("cleveland-page1.json"), "application/json"));
    Server_->RoutePrefix(met + "search?",
                         TTestResponse::Ok(Fixture("met-search.json"), "application/json"));
    for (const char* id : {"436535", "45734", "11417"})
        Server_->Route(met + "objects/" + id,
                       TTestResponse::Ok(Fixture(std::string("met-object-") + id + ".json"),
                                         "application/json"));
    TTestEnginesForm dialog("kestrel");
    // No contact given yet: the report names the engines whose services ask for one.
    const QString report = dialog.memReport->toPlainText();
    for (const char* caption : {"Art Institute of Chicago", "Cleveland Museum of Art",
                                "The Metropolitan Museum of Art", "Wikimedia Commons"})
        QVERIFY2(report.contains(QString(caption) + ": sends no contact address"),
                 qPrintable(report));
    QVERIFY(!report.contains("Openverse: sends no contact"));
    dialog.RunTests();
    QTRY_COMPARE_WITH_TIMEOUT(dialog.Pending(), 0, Patience);
    QTableWidget& table = *dialog.tblResults;
    QMap<QString, QStringList> rows;
    for (int row = 0; row < table.rowCount(); ++row)
        rows[table.item(row, TTestEnginesForm::ColEngine)->text()] =
            QStringList{table.item(row, TTestEnginesForm::ColStatus)->text(),
                        table.item(row, TTestEnginesForm::ColRecords)->text()};
    QCOMPARE(rows.value("Art Institute of Chicago"), QStringList({"OK", "3"}));
    QCOMPARE(rows.value("Cleveland Museum of Art"), QStringList({"OK", "3"}));
    QCOMPARE(rows.value("The Metropolitan Museum of Art"), QStringList({"OK", "2"}));

    IniOptions.Contact = "harvest@example.org";
    TTestEnginesForm withContact("kestrel");
    QVERIFY(!withContact.memReport->toPlainText().contains("sends no contact"));
}

void EngineHarvestTest::aProxyThatDoesNotAnswerIsNamedInTheTipAndTheStatusBar() {
    SwitchOnly({"UseOpenverse", "UseCommons"});
    IniOptions.Port = 9; // nothing answers there
    int searchId = 0;
    QString status;
    STEP(SearchWithoutPictures(searchId, status));
    TSearchFolderSizes sizes;
    const QString tip =
        TSearchListPane::SearchInfoTip(*GetSearchById(searchId).ValueOr(nullptr), sizes);
    for (const QString& text : {status, tip}) {
        QVERIFY2(text.count("could not connect to the proxy 127.0.0.1:9") == 2, qPrintable(text));
        QVERIFY2(!text.contains("could not connect to api.openverse.org"), qPrintable(text));
    }
}

QTEST_MAIN(EngineHarvestTest)
#include "EngineHarvestTest.moc"
