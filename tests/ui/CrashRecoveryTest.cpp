// A harvest killed with SIGKILL, then the real program started again on what it left.
//
// The program has no command line and starts no search by itself, so the harvest runs in
// a child process of this test: the same program started again with "--harvest <folder>",
// which goes through the program's start-up on that folder (options, main window, the
// picture commands, dialogs and filter panel), selects the stored search in the search
// list and runs "Resume Search " as a user would. The loopback test server in this process
// plays the engines; result page 2 of every engine is held back and the source pictures
// come slowly, so crawls and downloads are under way when the child is killed.
//
// Then the real program (build/bin/kestra, copied into the folder beside Kestra.mdb and
// Kestra.ini) starts on the folder: its start-up compacts the database and clears the
// downloading marks. The test checks that every row committed before the kill is still
// there, unchanged but for the marks, that no picture stays marked as downloading, and that
// every file under a picture's name is whole, before and after the restart; after it, no
// empty name reservation of a cut transfer is left either.
#include "HarvestSite.h"
#include "TestDatabase.h"
#include "TestPaths.h"
#include "TestServer.h"
#include "core/Globals.h"
#include "core/IniOption.h"
#include "database/SearchStore.h"
#include "ui/ActionList.h"
#include "ui/MainForm.h"
#include "ui/SearchListPane.h"
#include "ui/StartUp.h"

#include <QApplication>
#include <QProcess>
#include <QtTest>
#include <curl/curl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {
namespace fs = std::filesystem;

constexpr const char* HarvestSwitch = "--harvest";
constexpr int SearchId = 4321;
constexpr int Patience = 30000; // ms; only reached when something hangs

// Every column of table Picture but the downloading mark, which start-up clears.
constexpr const char* PictureColumns =
    "PictureId, SearchId, SrcPicHeight, SrcPicWidth, SrcPicSize, SrcPicUrl, SrcPicReferUrl, "
    "SrcPicDownloadDate, SrcPicCreationDate, SrcPicBPP, SrcPicType, ThumbUrl, "
    "ThumbDownloadDate, ThumbType, PicName, SaveAs";

// The rows of a query on a database file, each as its columns joined by "|"; throws on an
// error.
std::vector<std::string> ReadRows(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file);
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    std::vector<std::string> rows;
    int status = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    if (status == SQLITE_OK)
        while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
            std::string row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                row += (column ? "|" : "") + (text ? std::string(text) : std::string("NULL"));
            }
            rows.push_back(row);
        }
    const std::string error = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (status != SQLITE_DONE)
        throw std::runtime_error(sql + ": " + error);
    return rows;
}

long long CountRows(const std::string& file, const std::string& clause) {
    return std::stoll(ReadRows(file, "select count(*) from Picture " + clause).at(0));
}

ino_t InodeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// The child: the program's start-up on folder, then "Resume Search " on the stored search.
int RunHarvest(int argc, char* argv[], const std::string& folder) {
    curl_global_init(CURL_GLOBAL_ALL);
    QApplication app(argc, argv);
    SetProgramDir(folder);
    RunStartUpSteps();
    TMainForm form;
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form) || form.lvSearch->RowCount() != 1)
        return 2;
    form.lvSearch->SelectOnly(0);
    form.lvSearch->setFocus();
    if (!form.ActManMain->Run("actSearchResume"))
        return 3;
    return app.exec();
}
} // namespace

class CrashRecoveryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void killedHarvestLosesNothing_data();
    void killedHarvestLosesNothing();

private:
    void PublishSite(const TSearchInfo& search);
    void WriteOptionsFile() const;
    void StartHarvest();
    void WaitUntilMidHarvest();
    // Copies the database as the kill left it and reads it: rows, marks.
    void TakeSnapshot();
    void RestartProgram();
    // Every file under a picture's name (its thumbnail, its source) holds what the site
    // served for that picture; before the restart, temporary files hold the start of one,
    // and after it none is left.
    void CheckPictureFiles(const std::vector<std::string>& rows, bool restarted) const;
    bool IsPartOfAPicture(const std::string& bytes) const;
    int TemporaryFileCount() const;
    std::string Output(QProcess& process) const;

    std::unique_ptr<TTestDatabase> Db_;
    std::unique_ptr<TTestServer> Server_;
    std::unique_ptr<THarvestSite> Site_;
    std::unique_ptr<TTempDir> SnapshotDir_;
    std::unique_ptr<QProcess> Harvest_;
    std::unique_ptr<QProcess> Program_;
    std::vector<std::string> SeenBeforeKill_; // PictureIds read while the child ran
    std::vector<std::string> Pictures_;       // rows as the kill left them
    std::vector<std::string> Searches_;
    std::string NamePattern_;
};

void CrashRecoveryTest::initTestCase() {
    QVERIFY2(fs::exists(ProgramFile()), "build the program first (target kestra)");
}

void CrashRecoveryTest::cleanup() {
    for (std::unique_ptr<QProcess>* process : {&Harvest_, &Program_})
        if (*process) {
            (*process)->kill();
            (*process)->waitForFinished(Patience);
            process->reset();
        }
    Site_.reset(); // before the server: held pages are let go first
    Server_.reset();
    Db_.reset();
    SnapshotDir_.reset();
    SeenBeforeKill_.clear();
    Pictures_.clear();
    Searches_.clear();
}

void CrashRecoveryTest::killedHarvestLosesNothing_data() {
    QTest::addColumn<QString>("namePattern");
    QTest::newRow("unique names") << PicNameUnique;
    QTest::newRow("names from the address") << PicNameFromUrl;
}

void CrashRecoveryTest::killedHarvestLosesNothing() {
    QFETCH(QString, namePattern);
    NamePattern_ = namePattern.toStdString();
    Db_ = std::make_unique<TTestDatabase>();
    SnapshotDir_ = std::make_unique<TTempDir>();
    Harvest_ = std::make_unique<QProcess>();
    IniOptions.Dir = ""; // the storage root lies in the program's folder
    Server_ = std::make_unique<TTestServer>();
    Site_ = std::make_unique<THarvestSite>(*Server_);
    TSearchInfo search;
    search.SearchId = SearchId;
    search.SearchKeyword = "osprey";
    search.SearchName = "Ospreys";
    search.DownloadType = DownloadThumbAndSrc;
    search.PicNamePattern = namePattern.toStdString();
    QCOMPARE(InsertSearch(search), TInsertResult::Inserted);
    PublishSite(search);
    WriteOptionsFile();
    fs::copy_file(ProgramFile(), Db_->Dir() + "/kestra");

    StartHarvest();
    if (QTest::currentTestFailed())
        return;
    WaitUntilMidHarvest();
    if (QTest::currentTestFailed())
        return;
    Harvest_->kill(); // SIGKILL
    QVERIFY(Harvest_->waitForFinished(Patience));
    QCOMPARE(Harvest_->exitStatus(), QProcess::CrashExit);

    TakeSnapshot();
    if (QTest::currentTestFailed())
        return;
    CheckPictureFiles(Pictures_, false);
    if (QTest::currentTestFailed())
        return;
    RestartProgram();
    if (QTest::currentTestFailed())
        return;

    // Nothing committed before the kill is lost or changed; only the marks are gone.
    const std::string file = Db_->FilePath();
    QCOMPARE(ReadRows(file, "pragma integrity_check"), std::vector<std::string>{"ok"});
    QCOMPARE(ReadRows(file,
                      std::string("select ") + PictureColumns + " from Picture order by PictureId"),
             Pictures_);
    QCOMPARE(ReadRows(file, "select * from Search order by SearchId"), Searches_);
    QCOMPARE(CountRows(file, "where IsSrcPicDownloading <> 0"), 0LL);
    const std::vector<std::string> ids = ReadRows(file, "select PictureId from Picture");
    for (const std::string& id : SeenBeforeKill_)
        QVERIFY2(std::find(ids.begin(), ids.end(), id) != ids.end(), id.c_str());
    QVERIFY(!fs::exists(Db_->Dir() + "/Kestra-Tmp.mdb"));
    CheckPictureFiles(Pictures_, true);
}

// Three pages of pictures for the engines with most results; page 2 is held back, so the
// crawls are waiting in their third pass when the child is killed.
void CrashRecoveryTest::PublishSite(const TSearchInfo& search) {
    using F = TPictureFate;
    for (int page = 0; page <= 2; ++page) {
        const std::string n = std::to_string(page);
        for (const char* name : {"a", "b", "c"})
            Site_->Add("google", page, std::string("g") + name + n + ".jpg", F::Saved);
        Site_->Add("yahoo", page, "ya" + n + ".jpg", F::Saved);
        Site_->Add("yahoo", page, "yb" + n + ".png", F::Saved);
        Site_->Add("ditto", page, "da" + n + ".jpg", F::ThumbOnly);
        if (page < 2) {
            Site_->Add("picsearch", page, "pa" + n + ".jpg", F::Saved);
            Site_->Add("clipart", page, "ca" + n + ".gif", F::ThumbOnly);
        }
    }
    Site_->HoldPage(2);
    // A source arrives in 2 KB pieces a quarter of a second apart: several seconds each.
    Site_->PaceSources(2048, 250);
    Site_->Publish(search, nullptr);
}

void CrashRecoveryTest::WriteOptionsFile() const {
    const std::string text = "[DL]\nPicTimeout=30\nPicRetryCount=1\nSpeedLimit=0\n"
                             "ShowNewestPic=0\n[Proxy]\nUse=1\nHost=127.0.0.1\nPort=" +
                             std::to_string(Server_->Port()) + "\nUser=\nPassword=\n";
    QVERIFY(WriteWholeFile(Db_->Dir() + "/Kestra.ini", text));
}

void CrashRecoveryTest::StartHarvest() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    Harvest_->setProcessEnvironment(environment);
    Harvest_->start(QCoreApplication::applicationFilePath(),
                    {HarvestSwitch, QString::fromStdString(Db_->Dir())});
    QVERIFY(Harvest_->waitForStarted(Patience));
}

// Crawls wait for page 2, some source pictures are saved, some are still arriving.
void CrashRecoveryTest::WaitUntilMidHarvest() {
    auto alive = [this] { return Harvest_->state() == QProcess::Running; };
    // Nothing reads the database before the child's start-up has compacted it.
    QTRY_VERIFY_WITH_TIMEOUT(!alive() || Site_->HeldCount() >= 3, Patience);
    QVERIFY2(alive(), Output(*Harvest_).c_str());
    const std::string file = Db_->FilePath();
    const std::string id = std::to_string(SearchId);
    QTRY_VERIFY_WITH_TIMEOUT(!alive() || (CountRows(file, "where SrcPicDownloadDate > 0") >= 2 &&
                                          CountRows(file, "where IsSrcPicDownloading <> 0") >= 2),
                             Patience);
    QVERIFY2(alive(), Output(*Harvest_).c_str());
    SeenBeforeKill_ = ReadRows(file, "select PictureId from Picture");
}

void CrashRecoveryTest::TakeSnapshot() {
    const std::string copy = SnapshotDir_->File("Kestra.mdb");
    for (const char* suffix : {"", "-wal", "-shm"})
        if (fs::exists(Db_->FilePath() + suffix))
            fs::copy_file(Db_->FilePath() + suffix, copy + suffix);
    Pictures_ = ReadRows(copy, std::string("select ") + PictureColumns +
                                   " from Picture order by PictureId");
    Searches_ = ReadRows(copy, "select * from Search order by SearchId");
    // The kill came in the middle: some sources were saved, others still arriving.
    QVERIFY(CountRows(copy, "where IsSrcPicDownloading <> 0") > 0);
    QVERIFY(CountRows(copy, "where SrcPicDownloadDate > 0") > 0);
    QVERIFY(Pictures_.size() >= SeenBeforeKill_.size());
}

// The real program on the folder: it is done with its start-up's database steps once the
// file was replaced by its compacted copy and no mark is left.
void CrashRecoveryTest::RestartProgram() {
    const std::string file = Db_->FilePath();
    const ino_t killedFile = InodeOf(file);
    Program_ = std::make_unique<QProcess>();
    QProcess& program = *Program_;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(QString::fromStdString(Db_->Dir()));
    program.start(QString::fromStdString(Db_->Dir() + "/kestra"), {});
    QVERIFY(program.waitForStarted(Patience));
    auto alive = [&] { return program.state() == QProcess::Running; };
    QTRY_VERIFY_WITH_TIMEOUT(!alive() || (InodeOf(file) != 0 && InodeOf(file) != killedFile &&
                                          !fs::exists(Db_->Dir() + "/Kestra-Tmp.mdb")),
                             Patience);
    QVERIFY2(alive(), Output(program).c_str());
    QTRY_COMPARE_WITH_TIMEOUT(CountRows(file, "where IsSrcPicDownloading <> 0"), 0LL, Patience);
    QVERIFY2(alive(), Output(program).c_str());
    // The temporary files of cut transfers go on a thread of the start-up's own.
    QTRY_VERIFY_WITH_TIMEOUT(!alive() || TemporaryFileCount() == 0, Patience);
    QVERIFY2(alive(), Output(program).c_str());
    program.kill();
    QVERIFY(program.waitForFinished(Patience));
}

void CrashRecoveryTest::CheckPictureFiles(const std::vector<std::string>& rows,
                                          bool restarted) const {
    // PictureId -> its site picture, through the thumbnail address (column 11); SaveAs is
    // column 15.
    std::map<std::string, const TSitePicture*> byId;
    std::set<std::string> claimed; // the SaveAs of every row
    for (const std::string& row : rows) {
        const QStringList columns = QString::fromStdString(row).split('|');
        const std::string id = columns.at(0).toStdString();
        const TSitePicture* picture = Site_->ByThumbUrl(columns.at(11).toStdString());
        QVERIFY2(picture, row.c_str());
        byId[id] = picture;
        claimed.insert(columns.at(15).toStdString());
    }
    const std::string folder = GetStorageDir() + std::to_string(SearchId) + "/";
    int whole = 0;
    int parts = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".")) { // a temporary file, never a picture's name
            QVERIFY2(!restarted, ("left after the start-up: " + name).c_str());
            // A transfer under way writes what has arrived to its temporary file.
            const std::string content = ReadWholeFile(entry.path().string());
            QVERIFY2(IsPartOfAPicture(content), ("not the start of a picture: " + name).c_str());
            ++parts;
            continue;
        }
        const bool thumbnail = entry.path().parent_path().filename() == "thumbnails";
        // Thumbnails and unique names are the PictureId; names from the address are the
        // last part of the picture's address.
        const std::string id = name.substr(0, name.find('.'));
        const TSitePicture* picture = byId.count(id) ? byId.at(id)
                                      : thumbnail    ? nullptr
                                                     : Site_->Find(name);
        QVERIFY2(picture, ("a file of no picture: " + name).c_str());
        const std::string content = ReadWholeFile(entry.path().string());
        // A name taken from the address is reserved before the transfer by creating the
        // file empty, as the naming rules ask; a transfer cut by the kill leaves that
        // reservation, which no row claims as its SaveAs, and never a part of a picture.
        // The program's start-up removes such reservations.
        if (!restarted && NamePattern_ == PicNameFromUrl && !thumbnail && content.empty() &&
            !claimed.count(name))
            continue;
        QVERIFY2(content == (thumbnail ? picture->ThumbBytes : picture->SrcBytes),
                 ("not whole: " + entry.path().string()).c_str());
        ++whole;
    }
    QVERIFY(whole > 0);
    // Sources were arriving slowly when the kill came.
    QVERIFY(restarted || parts > 0);
}

bool CrashRecoveryTest::IsPartOfAPicture(const std::string& bytes) const {
    for (const TSitePicture& picture : Site_->Pictures())
        for (const std::string* whole : {&picture.SrcBytes, &picture.ThumbBytes})
            if (bytes.size() <= whole->size() && whole->compare(0, bytes.size(), bytes) == 0)
                return true;
    return false;
}

int CrashRecoveryTest::TemporaryFileCount() const {
    int count = 0;
    std::error_code error;
    const std::string folder = GetStorageDir() + std::to_string(SearchId) + "/";
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        count += entry.path().filename().string().starts_with(".");
    return count;
}

std::string CrashRecoveryTest::Output(QProcess& process) const {
    return "the program ended: " + process.readAllStandardError().toStdString();
}

int main(int argc, char* argv[]) {
    if (argc >= 3 && std::string(argv[1]) == HarvestSwitch)
        return RunHarvest(argc, argv, argv[2]);
    QApplication app(argc, argv);
    CrashRecoveryTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "CrashRecoveryTest.moc"
