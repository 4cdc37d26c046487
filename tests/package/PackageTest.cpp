// The Debian package as a user gets it: built from this build with CPack, unpacked into a
// temporary root with dpkg-deb, and its program started from there.
//
// The unpacked program runs offscreen with HOME and the XDG folders in a temporary folder;
// the test's window driver (WindowDriver.cpp, loaded with LD_PRELOAD, so the program is
// the packaged one) sets the proxy to the test's loopback server in "Options...", creates a
// search with "New Search..." and closes the window. The options file, the database and
// the storage folder must then lie where README.md says, and nothing may have been written
// into the unpacked root. The same program copied into a folder of its own keeps
// everything beside itself.
#include "TempDir.h"
#include "TestPaths.h"
#include "TestServer.h"
#include "database/CatalogSchema.h"

#include <QProcess>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <sstream>

namespace {
namespace fs = std::filesystem;

constexpr int Patience = 180000; // ms; only reached when something hangs

// Every file and folder below root with its size and modification time.
using TTreeState = std::map<std::string, std::pair<uintmax_t, fs::file_time_type>>;
TTreeState TreeState(const std::string& root) {
    TTreeState state;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const uintmax_t size = entry.is_regular_file() ? entry.file_size() : 0;
        state[entry.path().string()] = {size, entry.last_write_time()};
    }
    return state;
}

std::string ReadText(const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first column of every row of a query on a database file; "error: ..." on failure.
QStringList Query(const std::string& file, const char* sql) {
    sqlite3* db = nullptr;
    QStringList rows;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
                rows << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    if (sqlite3_errcode(db) != SQLITE_OK && sqlite3_errcode(db) != SQLITE_DONE)
        rows << QStringLiteral("error: %1").arg(sqlite3_errmsg(db));
    sqlite3_close(db);
    return rows;
}

// A command's status and output; status -1 when it did not start or end.
struct TRun {
    int Status = -1;
    QString Out;
    QString Err;
};

TRun Run(const QString& program, const QStringList& arguments,
         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    TRun run;
    if (!process.waitForFinished(Patience)) {
        process.kill();
        process.waitForFinished();
        run.Err = QStringLiteral("%1 did not end: %2").arg(program, process.errorString());
        return run;
    }
    run.Out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.Err = QString::fromLocal8Bit(process.readAllStandardError());
    if (process.exitStatus() == QProcess::NormalExit)
        run.Status = process.exitCode();
    return run;
}
} // namespace

class PackageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void packageHoldsADesktopProgram();
    void commandLineNeedsNoDisplay_data();
    void commandLineNeedsNoDisplay();
    void installedProgramKeepsFilesInTheUsersFolders();
    void copiedProgramKeepsFilesBesideItself();

private:
    // The environment of a program run: HOME and the XDG folders in the temporary folder.
    QProcessEnvironment UserEnvironment() const;
    // Runs program under the window driver, which creates a search for keyword.
    void CreateSearchThroughWindow(const std::string& program, const QString& keyword);
    // The files after the searches for keywords were created: the options in configDir, the
    // database and the storage folder in dataDir.
    void CheckFiles(const std::string& configDir, const std::string& dataDir,
                    const QStringList& keywords);

    std::unique_ptr<TTempDir> Work_;
    std::unique_ptr<TTestServer> Server_;
    std::string Package_;
    std::string Root_; // the unpacked package
    std::string Home_;
};

void PackageTest::initTestCase() {
    Work_ = std::make_unique<TTempDir>();
    Server_ = std::make_unique<TTestServer>();
    const std::string output = Work_->File("cpack");
    const TRun cpack =
        Run(KESTRA_CPACK, {"-G", "DEB", "-B", QString::fromStdString(output), "--config",
                           QString::fromStdString(BuildDir() + "/CPackConfig.cmake")});
    QVERIFY2(cpack.Status == 0, qPrintable(cpack.Out + cpack.Err));
    for (const auto& entry : fs::directory_iterator(output))
        if (entry.path().extension() == ".deb")
            Package_ = entry.path().string();
    QVERIFY2(fs::path(Package_).filename().string().starts_with("kestra_"), qPrintable(cpack.Out));
    Root_ = Work_->File("root");
    const TRun unpack =
        Run("dpkg-deb", {"-x", QString::fromStdString(Package_), QString::fromStdString(Root_)});
    QVERIFY2(unpack.Status == 0, qPrintable(unpack.Err));
    Home_ = Work_->File("home");
}

void PackageTest::packageHoldsADesktopProgram() {
    const std::string share = Root_ + "/usr/share/";
    const std::string desktop = share + "applications/" KESTRA_APP_ID ".desktop";
    const std::string metainfo = share + "metainfo/" KESTRA_APP_ID ".metainfo.xml";
    std::vector<std::string> files = {Root_ + "/usr/bin/kestra",
                                      share + "kestra/Kestra.mdb",
                                      share + "kestra/engines/google.json",
                                      share + "kestra/engines/openverse.json",
                                      desktop,
                                      metainfo,
                                      share + "doc/kestra/copyright",
                                      share + "doc/kestra/changelog.Debian.gz",
                                      share + "man/man1/kestra.1.gz"};
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        files.push_back(
            share + QStringLiteral("icons/hicolor/%1x%1/apps/kestra.png").arg(size).toStdString());
    for (const std::string& file : files)
        QVERIFY2(fs::is_regular_file(file), file.c_str());
    // The template is the delivered database, whole, and nobody's to write.
    QCOMPARE(Query(share + "kestra/Kestra.mdb", "pragma integrity_check"), QStringList{"ok"});
    // Made from the sources: today's schema, nobody's searches or pictures, and the engine
    // definitions as the repository holds them.
    QCOMPARE(Query(share + "kestra/Kestra.mdb", "pragma user_version"),
             QStringList{QString::number(CatalogSchemaVersion)});
    QCOMPARE(Query(share + "kestra/Kestra.mdb",
                   "select (select count(*) from Search) + (select count(*) from Picture)"),
             QStringList{"0"});
    for (const auto& source : fs::directory_iterator(SourceDir() + "/engines"))
        QCOMPARE(ReadText(share + "kestra/engines/" + source.path().filename().string()),
                 ReadText(source.path().string()));
    QVERIFY((fs::status(share + "kestra/Kestra.mdb").permissions() &
             (fs::perms::group_write | fs::perms::others_write)) == fs::perms::none);

    const std::string entry = ReadText(desktop);
    for (const char* line : {"Exec=kestra\n", "Icon=kestra\n", "Categories=Graphics;"})
        QVERIFY2(entry.find(line) != std::string::npos, line);
    const TRun desktopCheck = Run("desktop-file-validate", {QString::fromStdString(desktop)});
    QVERIFY2(desktopCheck.Status == 0 && desktopCheck.Out.isEmpty(),
             qPrintable(desktopCheck.Out + desktopCheck.Err));
    // --no-net: the validator would otherwise try the addresses in the file.
    const TRun appstream =
        Run("appstreamcli", {"validate", "--no-net", QString::fromStdString(metainfo)});
    QVERIFY2(appstream.Status == 0, qPrintable(appstream.Out + appstream.Err));

    // The libraries the program links, and the SQLite driver that Qt loads by name.
    const TRun depends = Run("dpkg-deb", {"-f", QString::fromStdString(Package_), "Depends"});
    for (const char* package :
         {"libqt6sql6-sqlite", "libqt6widgets6", "libqt6sql6", "libcurl", "libsqlite3-0", "libc6"})
        QVERIFY2(depends.Out.contains(package), qPrintable(depends.Out));
    // The server catalog's driver is loaded by name too, only when chosen.
    const TRun recommends = Run("dpkg-deb", {"-f", QString::fromStdString(Package_), "Recommends"});
    QVERIFY2(recommends.Out.contains("libqt6sql6-psql"), qPrintable(recommends.Out));
}

void PackageTest::commandLineNeedsNoDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("version") << QStringList{"--version"} << 0 << "Kestra 2.0\n"
                             << "";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: kestra [--help | --version]"
                          << "";
    QTest::newRow("unknown") << QStringList{"--portable"} << 2 << ""
                             << "kestra: unknown argument \"--portable\" (kestra --help lists "
                                "the arguments)\n";
    QTest::newRow("one too many") << QStringList{"--version", "--help"} << 2 << ""
                                  << "kestra: too many arguments (kestra --help lists the "
                                     "arguments)\n";
    QTest::newRow("Qt's own") << QStringList{"-platform", "offscreen"} << 2 << ""
                              << "kestra: unknown argument \"-platform\" (kestra --help lists "
                                 "the arguments)\n";
}

void PackageTest::commandLineNeedsNoDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcessEnvironment environment = UserEnvironment();
    for (const char* display : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(display);
    const TTreeState before = TreeState(Root_);
    const TRun run = Run(QString::fromStdString(Root_ + "/usr/bin/kestra"), arguments, environment);
    QCOMPARE(run.Status, status);
    QVERIFY2(out.isEmpty() ? run.Out.isEmpty() : run.Out.startsWith(out), qPrintable(run.Out));
    QCOMPARE(run.Err, err);
    QVERIFY(TreeState(Root_) == before);
    QVERIFY(!fs::exists(Home_)); // no folder made, no file written
}

QProcessEnvironment PackageTest::UserEnvironment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(Home_));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(Home_ + "/config"));
    environment.insert("XDG_DATA_HOME", QString::fromStdString(Home_ + "/data"));
    environment.insert("XDG_CACHE_HOME", QString::fromStdString(Home_ + "/cache"));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(Work_->File("runtime")));
    return environment;
}

void PackageTest::CreateSearchThroughWindow(const std::string& program, const QString& keyword) {
    QProcessEnvironment environment = UserEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("LD_PRELOAD", KESTRA_WINDOW_DRIVER);
    environment.insert("KESTRA_DRIVER_PROXY_PORT", QString::number(Server_->Port()));
    environment.insert("KESTRA_DRIVER_KEYWORD", keyword);
    fs::create_directories(Work_->File("runtime"));
    fs::permissions(Work_->File("runtime"), fs::perms::owner_all);
    const TRun run = Run(QString::fromStdString(program), {}, environment);
    QVERIFY2(run.Status == 0,
             qPrintable(QStringLiteral("status %1: %2").arg(run.Status).arg(run.Err)));
}

void PackageTest::CheckFiles(const std::string& configDir, const std::string& dataDir,
                             const QStringList& keywords) {
    const std::string options = ReadText(configDir + "/Kestra.ini");
    // The proxy the window set, and the storage folder that follows the database.
    QVERIFY2(options.find("Port=" + std::to_string(Server_->Port())) != std::string::npos,
             options.c_str());
    QVERIFY2(options.find("Dir=" + dataDir + "/\n") != std::string::npos, options.c_str());
    const std::string database = dataDir + "/Kestra.mdb";
    // A clean exit folds the write-ahead log into the database and gives the lock back.
    for (const char* left : {"-wal", "-shm"})
        QVERIFY2(!fs::exists(database + left), left);
    QVERIFY(!fs::exists(dataDir + "/Kestra.lock"));
    QCOMPARE(Query(database, "pragma integrity_check"), QStringList{"ok"});
    QCOMPARE(Query(database, "select SearchKeyword from Search order by SearchKeyword"), keywords);
    for (const QString& id : Query(database, "select SearchId from Search"))
        QVERIFY2(fs::is_directory(dataDir + "/kestra-download/" + id.toStdString()),
                 qPrintable(id));
}

void PackageTest::installedProgramKeepsFilesInTheUsersFolders() {
    const TTreeState before = TreeState(Root_);
    const std::string program = Root_ + "/usr/bin/kestra";
    CreateSearchThroughWindow(program, "kestrel");
    if (QTest::currentTestFailed())
        return;
    const std::string config = Home_ + "/config/kestra", data = Home_ + "/data/kestra";
    CheckFiles(config, data, {"kestrel"});
    QVERIFY(TreeState(Root_) == before);
    // The program read the definitions delivered beside its template: the new search was
    // offered the engines beyond the five, those delivered off too (they run once switched
    // on).
    QCOMPARE(Query(data + "/Kestra.mdb", "select Engine from SearchEngine order by Engine"),
             (QStringList{"artic", "cleveland", "commons", "met", "openverse"}));
    // The second start keeps the user's database: the template is copied only once.
    CreateSearchThroughWindow(program, "merlin");
    CheckFiles(config, data, {"kestrel", "merlin"});
    QVERIFY(TreeState(Root_) == before);
}

void PackageTest::copiedProgramKeepsFilesBesideItself() {
    const std::string folder = Work_->File("portable");
    fs::create_directories(folder);
    fs::copy_file(Root_ + "/usr/bin/kestra", folder + "/kestra");
    fs::copy_file(Root_ + "/usr/share/kestra/Kestra.mdb", folder + "/Kestra.mdb");
    fs::permissions(folder + "/Kestra.mdb", fs::perms::owner_write, fs::perm_options::add);
    fs::remove_all(Home_);
    CreateSearchThroughWindow(folder + "/kestra", "hobby");
    CheckFiles(folder, folder, {"hobby"});
    // Nothing in the user's folders: no options, no database.
    QVERIFY(!fs::exists(Home_ + "/config/kestra"));
    QVERIFY(!fs::exists(Home_ + "/data/kestra"));
}

QTEST_GUILESS_MAIN(PackageTest)
#include "PackageTest.moc"
