// The real program (build/bin/kestra, copied into a folder beside Kestra.mdb and Kestra.ini)
// started, ended and killed as a user or the desktop would:
// - a second start on the same folder says "Kestra is already running." and ends without
//   touching the database, its -wal and -shm files or the options file;
// - a normal end (the windows closed at a request to end, as at logout) folds the WAL into
//   Kestra.mdb: no -wal or -shm file is left and a copy of Kestra.mdb alone holds the rows
//   written while the program ran;
// - a kill in the middle of the start-up compaction leaves Kestra-Tmp.mdb (and a lock file
//   of a dead process); the next start takes the folder over, removes the copy and
//   compacts;
// - a catalog of the first release is upgraded once, with a copy of it kept beside it; a
//   newer catalog is left untouched and the program ends with a message;
// - "kestra --export" reads the catalog of a running Kestra without its lock and changes
//   nothing;
// - a lock of another machine is named with its machine and process, and what to do;
// - on a server catalog the lock is one per machine and catalog: a second Kestra with the
//   same runtime folder is refused, one with a runtime folder of its own (another machine)
//   runs beside the first;
// - an installed program without a usable home makes nothing and says why; relative XDG
//   folders are ignored;
// - a FIFO named like an engine definition in the engine folder neither holds the start
//   before the window nor keeps the program from ending at a request to end.
#include "TestDatabase.h"
#include "TestPaths.h"
#include "TestPostgres.h"
#include "core/MachineName.h"
#include "database/CatalogSchema.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QtTest>
#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>

namespace {
namespace fs = std::filesystem;

constexpr int Patience = 60000; // ms; only reached when something hangs
constexpr const char* AlreadyRunning = "Kestra is already running";

// What a file holds (its bytes when it is small) and when it was last written.
struct TFileState {
    std::string Bytes;
    long long Size = 0;
    long long ModifiedNs = 0;
    ino_t Inode = 0;
    bool operator==(const TFileState&) const = default;
};
constexpr long long ComparedBytes = 1 << 20;
using TFolderState = std::map<std::string, TFileState>;

// Every file of the folder but the program itself.
TFolderState FolderState(const std::string& folder) {
    TFolderState state;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        struct stat info {};
        if (name == "kestra" || ::stat(entry.path().c_str(), &info) != 0)
            continue;
        state[name] = {info.st_size <= ComparedBytes ? ReadWholeFile(entry.path().string()) : "",
                       info.st_size, info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
                       info.st_ino};
    }
    return state;
}

// Waits until the folder has stayed the same for half a second.
void WaitUntilSteady(const std::string& folder) {
    TFolderState last = FolderState(folder);
    for (int steady = 0; steady < 5;) {
        QTest::qWait(100);
        TFolderState now = FolderState(folder);
        steady = now == last ? steady + 1 : 0;
        last = std::move(now);
    }
}

QStringList Names(const TFolderState& state) {
    QStringList names;
    for (const auto& [name, file] : state)
        names << QString::fromStdString(name);
    return names;
}

ino_t InodeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Runs SQL on a file through a connection of its own that never folds the WAL in when it
// closes; the first column of the last row, or empty.
std::string RunSql(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file);
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db, 10000);
    std::string last;
    char* error = nullptr;
    auto keep = [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) = values[0] ? values[0] : "";
        return 0;
    };
    const int status = sqlite3_exec(db, sql.c_str(), keep, &last, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (status != SQLITE_OK)
        throw std::runtime_error(sql + ": " + message);
    return last;
}
} // namespace

class ProgramLifeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void secondStartTouchesNothingAndEndFoldsWal();
    void startAfterKilledCompactionCompacts();
    void olderCatalogIsUpgradedOnceWithACopy_data();
    void olderCatalogIsUpgradedOnceWithACopy();
    void newerCatalogIsLeftUntouched();
    void lockOfAnotherMachineIsNamed();
    void serverCatalogLockIsPerMachine();
    void serverCatalogWithoutItsDriverIsToldInPlainWords();
    void catalogLinkToAMissingFileIsLeftAlone();
    void noUsableHomeEndsBeforeAnythingIsMade_data();
    void noUsableHomeEndsBeforeAnythingIsMade();
    void relativeXdgFoldersAreIgnored();
    void buildProgramKeepsUserFilesOutOfTheBuild();
    void fifoInEngineFolderHoldsNothingUp();
    void exportReadsTheCatalogOfARunningKestra();

private:
    // The program copied into the test's folder, or another one, with the test's
    // environment (offscreen) changed by environment.
    std::unique_ptr<QProcess> Start(const std::string& program = "",
                                    const std::map<QString, QString>& environment = {});
    // Waits until the program's output holds text while it runs (its message box waits).
    void WaitForOutput(QProcess& program, const char* text);
    // The program and its templates laid out as an installed tree below the test's folder;
    // the path of the program.
    std::string InstalledTree();
    // Waits until the program has compacted the database (a new file under the name) and
    // opened it, and the folder has stopped changing.
    void WaitUntilUp(QProcess& program, ino_t before);
    // Asks the program to end (SIGTERM) and waits for its normal end.
    void End(QProcess& program, int exitCode);
    std::string Output(QProcess& program) const;
    std::string File(const char* name) const { return Db_->Dir() + "/" + name; }

    std::unique_ptr<TTestDatabase> Db_;
    std::vector<std::unique_ptr<QProcess>> Programs_;
};

void ProgramLifeTest::initTestCase() {
    QVERIFY2(fs::exists(ProgramFile()), "build the program first (target kestra)");
}

void ProgramLifeTest::init() {
    Db_ = std::make_unique<TTestDatabase>();
    fs::copy_file(ProgramFile(), File("kestra"));
    QVERIFY(WriteWholeFile(File("Kestra.ini"), "[DL]\nShowNewestPic=0\n"));
}

void ProgramLifeTest::cleanup() {
    for (auto& program : Programs_) {
        program->kill();
        program->waitForFinished(Patience);
    }
    Programs_.clear();
    Db_.reset();
}

std::unique_ptr<QProcess> ProgramLifeTest::Start(const std::string& path,
                                                 const std::map<QString, QString>& changes) {
    auto program = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    for (const auto& [name, value] : changes) {
        if (value.isNull())
            environment.remove(name);
        else
            environment.insert(name, value);
    }
    program->setProcessEnvironment(environment);
    program->setWorkingDirectory(QString::fromStdString(Db_->Dir()));
    program->setProcessChannelMode(QProcess::MergedChannels);
    program->start(QString::fromStdString(path.empty() ? File("kestra") : path), {});
    if (!program->waitForStarted(Patience))
        qWarning("the program did not start");
    return program;
}

void ProgramLifeTest::WaitUntilUp(QProcess& program, ino_t before) {
    auto alive = [&] { return program.state() == QProcess::Running; };
    QTRY_VERIFY_WITH_TIMEOUT(
        !alive() || (InodeOf(File("Kestra.mdb")) != before && fs::exists(File("Kestra.mdb-shm"))),
        Patience);
    QVERIFY2(alive(), Output(program).c_str());
    // The start-up's last writes (marks cleared, the window's connection) are done once the
    // folder stays the same for a while.
    WaitUntilSteady(Db_->Dir());
    QVERIFY2(alive(), Output(program).c_str());
}

void ProgramLifeTest::WaitForOutput(QProcess& program, const char* text) {
    QTRY_VERIFY_WITH_TIMEOUT(
        program.state() != QProcess::Running || program.peek(1 << 16).contains(text), Patience);
    QVERIFY2(program.state() == QProcess::Running,
             ("ended without saying \"" + std::string(text) + "\": " + Output(program)).c_str());
}

std::string ProgramLifeTest::InstalledTree() {
    const std::string root = Db_->Dir() + "/root";
    fs::create_directories(root + "/bin");
    fs::create_directories(root + "/share");
    fs::copy(StagedShareDir(), root + "/share/kestra", fs::copy_options::recursive);
    fs::copy_file(ProgramFile(), root + "/bin/kestra");
    return root + "/bin/kestra";
}

void ProgramLifeTest::End(QProcess& program, int exitCode) {
    program.terminate();
    QVERIFY2(program.waitForFinished(Patience), "the program did not end");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
}

std::string ProgramLifeTest::Output(QProcess& program) const {
    // Peeked, not read: a QVERIFY2 builds its message even when it passes.
    return "the program ended: " + program.peek(1 << 20).toStdString();
}

void ProgramLifeTest::secondStartTouchesNothingAndEndFoldsWal() {
    Programs_.push_back(Start());
    QProcess& first = *Programs_.back();
    WaitUntilUp(first, InodeOf(File("Kestra.mdb")));
    if (QTest::currentTestFailed())
        return;
    // Written while the program runs, so it stands in the WAL until the program ends.
    RunSql(File("Kestra.mdb"),
           "insert into Search(SearchId, SearchName, SearchKeyword) values (77, 'Herons', "
           "'heron')");
    QVERIFY(QFileInfo(QString::fromStdString(File("Kestra.mdb-wal"))).size() > 0);
    // A lock held for an hour is still held: it never grows stale by age.
    std::error_code noLock;
    fs::last_write_time(File("Kestra.lock"),
                        fs::file_time_type::clock::now() - std::chrono::hours(1), noLock);
    const TFolderState before = FolderState(Db_->Dir());

    Programs_.push_back(Start());
    QProcess& second = *Programs_.back();
    QTRY_VERIFY_WITH_TIMEOUT(second.state() != QProcess::Running ||
                                 second.peek(1 << 16).contains(AlreadyRunning),
                             Patience);
    QVERIFY2(second.state() == QProcess::Running, "the second start ended without its message");
    // Its message box waits for the user; the database and the options are as they were.
    QVERIFY(FolderState(Db_->Dir()) == before);
    End(second, 1);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(FolderState(Db_->Dir()) == before);
    QCOMPARE(first.state(), QProcess::Running);
    QCOMPARE(Names(before), QStringList({"Kestra.ini", "Kestra.lock", "Kestra.mdb",
                                         "Kestra.mdb-shm", "Kestra.mdb-wal"}));

    End(first, 0);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(Names(FolderState(Db_->Dir())), QStringList({"Kestra.ini", "Kestra.mdb"}));
    // The database file alone holds every row.
    TTempDir copy;
    fs::copy_file(File("Kestra.mdb"), copy.File("Kestra.mdb"));
    QCOMPARE(RunSql(copy.File("Kestra.mdb"), "select SearchName from Search where SearchId = 77"),
             std::string("Herons"));
    QCOMPARE(RunSql(copy.File("Kestra.mdb"), "pragma integrity_check"), std::string("ok"));
}

void ProgramLifeTest::startAfterKilledCompactionCompacts() {
    // Tens of megabytes of pictures that do not compress, so the start-up compaction takes
    // long enough to be caught in the middle.
    RunSql(File("Kestra.mdb"),
           "with recursive n(x) as (select 1 union all select x + 1 from n where x < 20000) "
           "insert into Picture(PictureId, SearchId, SrcPicReferUrl) "
           "select x, 1, hex(randomblob(1500)) from n");
    const std::string rows = RunSql(File("Kestra.mdb"), "select count(*) from Picture");
    const std::string copy = File("Kestra-Tmp.mdb");
    Programs_.push_back(Start());
    QProcess& killed = *Programs_.back();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Patience);
    while (!fs::exists(copy) && killed.state() == QProcess::Running &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    killed.kill();
    QVERIFY(killed.waitForFinished(Patience));
    // Left with the copy: the lock file of a process that is gone.
    QVERIFY2(fs::exists(copy), "the compaction was not caught under way");
    const ino_t killedFile = InodeOf(File("Kestra.mdb"));

    Programs_.push_back(Start());
    QProcess& program = *Programs_.back();
    WaitUntilUp(program, killedFile);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!fs::exists(copy));
    End(program, 0);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(Names(FolderState(Db_->Dir())), QStringList({"Kestra.ini", "Kestra.mdb"}));
    QCOMPARE(RunSql(File("Kestra.mdb"), "select count(*) from Picture"), rows);
    QCOMPARE(RunSql(File("Kestra.mdb"), "pragma integrity_check"), std::string("ok"));
}

void ProgramLifeTest::olderCatalogIsUpgradedOnceWithACopy_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("files"); // the folder's files after both starts
    QTest::addColumn<bool>("said");         // the first start says it upgraded
    QTest::newRow("first release")
        << "catalog-v1.mdb" << QStringList({"Kestra.ini", "Kestra.mdb", "Kestra.v1.mdb"}) << true;
    // Version 2 from before catalogs recorded their version.
    QTest::newRow("version 2, unrecorded")
        << "catalog-v2.mdb" << QStringList({"Kestra.ini", "Kestra.mdb", "Kestra.v2.mdb"}) << true;
}

void ProgramLifeTest::olderCatalogIsUpgradedOnceWithACopy() {
    QFETCH(QString, fixture);
    QFETCH(QStringList, files);
    QFETCH(bool, said);
    fs::copy_file(TestDataDir() + "/catalogs/" + fixture.toStdString(), File("Kestra.mdb"),
                  fs::copy_options::overwrite_existing);
    for (int start = 0; start < 2; ++start) {
        Programs_.push_back(Start());
        QProcess& program = *Programs_.back();
        WaitUntilUp(program, InodeOf(File("Kestra.mdb")));
        if (QTest::currentTestFailed())
            return;
        const std::string output = program.peek(1 << 16).toStdString();
        End(program, 0);
        // Said at the first start only.
        QCOMPARE(output.find("upgraded its catalog") != std::string::npos, said && start == 0);
    }
    QCOMPARE(Names(FolderState(Db_->Dir())), files);
    QCOMPARE(RunSql(File("Kestra.mdb"), "pragma user_version"),
             std::to_string(CatalogSchemaVersion));
    QCOMPARE(RunSql(File("Kestra.mdb"), "select count(*) from Picture"), std::string("24"));
    // The copy is the catalog as it was.
    const std::string copy = File(files.last().toStdString().c_str());
    QCOMPARE(RunSql(copy, "select count(*) from Picture"), std::string("24"));
    QCOMPARE(RunSql(copy, "pragma user_version"), std::string("0"));
}

void ProgramLifeTest::newerCatalogIsLeftUntouched() {
    // Written with a connection that folds its WAL in: the version stands in the file.
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(File("Kestra.mdb").c_str(), &db), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db, "pragma user_version = 7", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const TFolderState before = FolderState(Db_->Dir());

    Programs_.push_back(Start());
    QProcess& program = *Programs_.back();
    WaitForOutput(program, "made by a newer Kestra");
    if (QTest::currentTestFailed())
        return;
    End(program, 1);
    QVERIFY(FolderState(Db_->Dir()) == before);
}

void ProgramLifeTest::lockOfAnotherMachineIsNamed() {
    // A lock file as a Kestra on another machine sharing this home writes it.
    QVERIFY(WriteWholeFile(File("Kestra.lock"), "4242\nkestra\nfar-away-desk\n"));
    Programs_.push_back(Start());
    QProcess& refused = *Programs_.back();
    WaitForOutput(refused, AlreadyRunning);
    if (QTest::currentTestFailed())
        return;
    const QByteArray said = refused.peek(1 << 16);
    for (const std::string& part : {std::string("far-away-desk"), std::string("4242"),
                                    File("Kestra.lock"), std::string("delete")})
        QVERIFY2(said.contains(part.c_str()), said.constData());
    End(refused, 1);
    QVERIFY(fs::exists(File("Kestra.lock")));

    // The user deletes it, as the message says, and Kestra starts.
    fs::remove(File("Kestra.lock"));
    Programs_.push_back(Start());
    WaitUntilUp(*Programs_.back(), InodeOf(File("Kestra.mdb")));
    if (!QTest::currentTestFailed())
        End(*Programs_.back(), 0);
}

void ProgramLifeTest::serverCatalogLockIsPerMachine() {
    if (!TTestPostgres::Available())
        QSKIP(TTestPostgres::MissingReason().c_str());
    const TCatalogLocation catalog = TTestPostgres::Server().NewDatabase();
    QVERIFY(WriteWholeFile(
        File("Kestra.ini"),
        "[DL]\nShowNewestPic=0\n[Catalog]\nKind=postgresql\nHost=" + catalog.Host +
            "\nPort=" + std::to_string(catalog.Port) + "\nDatabase=" + catalog.Database +
            "\nUser=" + catalog.User + "\nSslMode=disable\n"));
    const std::string lockName = "/kestra/Kestra-" + MachineName() + "-" + catalog.Host + "-" +
                                 std::to_string(catalog.Port) + "-" + catalog.Database + ".lock";
    // Each runtime folder stands for a machine; so does a name given in KESTRA_MACHINE.
    auto startOn = [&](const char* runtimeName, const char* machine = nullptr) {
        const std::string runtime = File(runtimeName);
        fs::create_directories(runtime);
        std::map<QString, QString> environment = {
            {"XDG_RUNTIME_DIR", QString::fromStdString(runtime)}};
        if (machine)
            environment["KESTRA_MACHINE"] = machine;
        Programs_.push_back(Start("", environment));
        return runtime + lockName;
    };
    const std::string firstLock = startOn("desk");
    QProcess& first = *Programs_.back();
    QTRY_VERIFY_WITH_TIMEOUT(first.state() != QProcess::Running || fs::exists(firstLock), Patience);
    QVERIFY2(first.state() == QProcess::Running, Output(first).c_str());

    startOn("desk");
    QProcess& second = *Programs_.back();
    WaitForOutput(second, AlreadyRunning);
    if (QTest::currentTestFailed())
        return;
    End(second, 1);

    const std::string otherLock = startOn("laptop");
    QProcess& other = *Programs_.back();
    QTRY_VERIFY_WITH_TIMEOUT(other.state() != QProcess::Running || fs::exists(otherLock), Patience);
    QVERIFY2(other.state() == QProcess::Running, Output(other).c_str());
    QTest::qWait(500);
    QVERIFY2(!other.peek(1 << 16).contains(AlreadyRunning), Output(other).c_str());

    // A machine named in the environment has a lock of its own beside the first's.
    startOn("desk", "desk-clone");
    QProcess& named = *Programs_.back();
    const std::string namedLock = File("desk") + "/kestra/Kestra-desk-clone-" + catalog.Host + "-" +
                                  std::to_string(catalog.Port) + "-" + catalog.Database + ".lock";
    QTRY_VERIFY_WITH_TIMEOUT(named.state() != QProcess::Running || fs::exists(namedLock), Patience);
    QVERIFY2(named.state() == QProcess::Running, Output(named).c_str());
    End(named, 0);
    End(other, 0);
    End(first, 0);
}

// A machine without Qt's PostgreSQL driver (a package installed without the packages it
// recommends): the start names the package to install and ends having made nothing.
void ProgramLifeTest::serverCatalogWithoutItsDriverIsToldInPlainWords() {
    // The system's plug-ins without the PostgreSQL driver, named by a qt.conf beside the
    // program copy.
    const QString plugins = QString::fromStdString(File("plugins"));
    const QDir system(QLibraryInfo::path(QLibraryInfo::PluginsPath));
    for (const QString& kind : system.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QVERIFY(QDir().mkpath(plugins + "/" + kind));
        for (const QFileInfo& file : QDir(system.filePath(kind)).entryInfoList(QDir::Files))
            if (!file.fileName().contains("psql"))
                QVERIFY(QFile::link(file.absoluteFilePath(),
                                    plugins + "/" + kind + "/" + file.fileName()));
    }
    QVERIFY(WriteWholeFile(File("qt.conf"), "[Paths]\nPlugins=" + plugins.toStdString() + "\n"));
    QVERIFY(WriteWholeFile(File("Kestra.ini"), "[Catalog]\nKind=postgresql\nHost=127.0.0.1\n"
                                               "Port=9\nDatabase=kestra\nUser=ann\n"));
    Programs_.push_back(Start());
    WaitForOutput(*Programs_.back(), "libqt6sql6-psql");
    if (QTest::currentTestFailed())
        return;
    End(*Programs_.back(), 1);
}

void ProgramLifeTest::catalogLinkToAMissingFileIsLeftAlone() {
    // A catalog kept on another disk that is not mounted now.
    fs::remove(File("Kestra.mdb"));
    fs::create_symlink("/nonexistent-kestra-disk/Kestra.mdb", File("Kestra.mdb"));
    Programs_.push_back(Start());
    WaitForOutput(*Programs_.back(), "is its disk mounted?");
    if (QTest::currentTestFailed())
        return;
    End(*Programs_.back(), 1);
    QVERIFY(fs::is_symlink(File("Kestra.mdb")));
    QCOMPARE(Names(FolderState(Db_->Dir())), QStringList({"Kestra.ini"}));
}

void ProgramLifeTest::noUsableHomeEndsBeforeAnythingIsMade_data() {
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("said");
    QTest::newRow("unset") << QString() << "HOME is not set";
    QTest::newRow("relative") << "home"
                              << "HOME (home) is not a folder";
    QTest::newRow("root") << "/"
                          << "HOME (/) is not a folder";
    QTest::newRow("missing") << "/nonexistent-kestra-home"
                             << "is not a folder";
}

void ProgramLifeTest::noUsableHomeEndsBeforeAnythingIsMade() {
    QFETCH(QString, home);
    QFETCH(QString, said);
    const std::string program = InstalledTree();
    const TFolderState before = FolderState(Db_->Dir());
    const bool rootHadLocal = fs::exists("/.local");
    Programs_.push_back(Start(
        program, {{"HOME", home}, {"XDG_DATA_HOME", QString()}, {"XDG_CONFIG_HOME", QString()}}));
    WaitForOutput(*Programs_.back(), said.toUtf8().constData());
    if (QTest::currentTestFailed())
        return;
    End(*Programs_.back(), 1);
    QVERIFY(FolderState(Db_->Dir()) == before);
    QVERIFY(!fs::exists(Db_->Dir() + "/home"));
    QCOMPARE(fs::exists("/.local"), rootHadLocal);
    QVERIFY(!fs::exists("/nonexistent-kestra-home"));
}

void ProgramLifeTest::relativeXdgFoldersAreIgnored() {
    const std::string program = InstalledTree();
    const std::string home = Db_->Dir() + "/home";
    fs::create_directories(home);
    Programs_.push_back(Start(program, {{"HOME", QString::fromStdString(home)},
                                        {"XDG_DATA_HOME", "data"},
                                        {"XDG_CONFIG_HOME", "config"}}));
    const std::string catalog = home + "/.local/share/kestra/Kestra.mdb";
    QTRY_VERIFY_WITH_TIMEOUT(
        fs::exists(catalog + "-shm") || Programs_.back()->state() != QProcess::Running, Patience);
    QVERIFY2(Programs_.back()->state() == QProcess::Running, Output(*Programs_.back()).c_str());
    End(*Programs_.back(), 0);
    QVERIFY(fs::exists(catalog));
    QVERIFY(fs::exists(home + "/.config/kestra/Kestra.ini"));
    QVERIFY(!fs::exists(Db_->Dir() + "/data"));
    QVERIFY(!fs::exists(Db_->Dir() + "/config"));
}

// The build's own program, run in place as the run command does, keeps the user's files in
// the user's folders; remaking the build's templates (a pulled schema) leaves them be.
void ProgramLifeTest::buildProgramKeepsUserFilesOutOfTheBuild() {
    const std::string home = Db_->Dir() + "/home";
    fs::create_directories(home);
    const std::string templateFile = StagedShareDir() + "/Kestra.mdb";
    const std::string templateBytes = ReadWholeFile(templateFile);
    Programs_.push_back(Start(ProgramFile(), {{"HOME", QString::fromStdString(home)},
                                              {"XDG_DATA_HOME", QString()},
                                              {"XDG_CONFIG_HOME", QString()}}));
    const std::string catalog = home + "/.local/share/kestra/Kestra.mdb";
    QTRY_VERIFY_WITH_TIMEOUT(
        fs::exists(catalog + "-shm") || Programs_.back()->state() != QProcess::Running, Patience);
    // The start-up compacts the catalog into a new file: a row written before it is done
    // would land in the old one. Its folder stays the same for a while once it is.
    WaitUntilSteady(home + "/.local/share/kestra");
    RunSql(catalog, "insert into Search(SearchId, SearchName, SearchKeyword) values (5, 'Mine', "
                    "'kestrel')");
    End(*Programs_.back(), 0);
    QCOMPARE(ReadWholeFile(templateFile), templateBytes);
    for (const char* name : {"Kestra.ini", "Kestra.lock", "Kestra.mdb", "kestra-download"})
        QVERIFY2(!fs::exists(BuildDir() + "/bin/" + name), name);

    // A pull that touches the schema, then the build: the template is made again, the
    // user's catalog stays as it was.
    fs::last_write_time(SchemaFile(), fs::file_time_type::clock::now());
    QProcess build;
    build.start("cmake", {"--build", QString::fromStdString(BuildDir()), "--target", "kestra_mdb"});
    QVERIFY(build.waitForFinished(Patience));
    QCOMPARE(build.exitCode(), 0);
    QCOMPARE(RunSql(catalog, "select SearchName from Search where SearchId = 5"),
             std::string("Mine"));
    QVERIFY(fs::exists(home + "/.config/kestra/Kestra.ini"));
}

void ProgramLifeTest::fifoInEngineFolderHoldsNothingUp() {
    fs::create_directory(File("engines"));
    QVERIFY(mkfifo(File("engines/zz.json").c_str(), 0600) == 0);
    Programs_.push_back(Start());
    QProcess& program = *Programs_.back();
    // The window opens the database only after the engines were read.
    WaitUntilUp(program, InodeOf(File("Kestra.mdb")));
    if (QTest::currentTestFailed())
        return;
    End(program, 0);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(Names(FolderState(Db_->Dir())), QStringList({"Kestra.ini", "Kestra.mdb", "engines"}));
}

void ProgramLifeTest::exportReadsTheCatalogOfARunningKestra() {
    Programs_.push_back(Start());
    QProcess& running = *Programs_.back();
    WaitUntilUp(running, InodeOf(File("Kestra.mdb")));
    if (QTest::currentTestFailed())
        return;
    // Rows the running program has not folded into Kestra.mdb yet.
    RunSql(File("Kestra.mdb"),
           "insert into Search (SearchId, SearchName) values (77, 'Herons'); insert into Picture "
           "(PictureId, SearchId, SrcPicUrl) values (5, 77, 'http://pics.example.com/heron.jpg'); "
           "insert into PictureProvenance (PictureId, Title, License) values (5, 'Grey, \"tall\"', "
           "'by')");
    const std::string catalog = ReadWholeFile(File("Kestra.mdb"));
    const std::string wal = ReadWholeFile(File("Kestra.mdb-wal"));
    auto exportOf = [&](const QStringList& arguments, int exitCode) {
        QProcess program;
        // Started from another folder, as a script does: the program's own folder decides
        // where the catalog is.
        fs::create_directories(File("elsewhere"));
        program.setWorkingDirectory(QString::fromStdString(File("elsewhere")));
        program.start(QString::fromStdString(File("kestra")), arguments);
        const bool ended = program.waitForFinished(Patience);
        const std::string err = program.readAllStandardError().toStdString();
        if (!ended || program.exitCode() != exitCode)
            qWarning("kestra %s: exit %d: %s", qPrintable(arguments.join(' ')), program.exitCode(),
                     err.c_str());
        return std::make_pair(program.exitCode(),
                              program.readAllStandardOutput().toStdString() + "|" + err);
    };
    const auto [csvExit, csv] = exportOf({"--export", "herons", "--format", "csv"}, 0);
    QCOMPARE(csvExit, 0);
    QVERIFY2(csv.find("http://pics.example.com/heron.jpg,,,\"Grey, \"\"tall\"\"\"") !=
                 std::string::npos,
             csv.c_str());
    const auto [missingExit, missing] = exportOf({"--export", "Owls", "--format", "csv"}, 2);
    QCOMPARE(missingExit, 2);
    QVERIFY2(missing.find("|kestra: there is no search named \"Owls\"") != std::string::npos,
             missing.c_str());
    QCOMPARE(exportOf({"--export", "77", "--format", "pdf"}, 2).first, 2);
    // Nothing changed under the running program, which goes on.
    QVERIFY(ReadWholeFile(File("Kestra.mdb")) == catalog);
    QVERIFY(ReadWholeFile(File("Kestra.mdb-wal")) == wal);
    QCOMPARE(running.state(), QProcess::Running);
    End(running, 0);
}

QTEST_MAIN(ProgramLifeTest)
#include "ProgramLifeTest.moc"
