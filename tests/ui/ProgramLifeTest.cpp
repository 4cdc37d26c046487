// The real program (build/kestra, copied into a folder beside Kestra.mdb and Kestra.ini)
// started, ended and killed as a user or the desktop would:
// - a second start on the same folder says "Kestra is already running." and ends without
//   touching the database, its -wal and -shm files or the options file;
// - a normal end (the windows closed at a request to end, as at logout) folds the WAL into
//   Kestra.mdb: no -wal or -shm file is left and a copy of Kestra.mdb alone holds the rows
//   written while the program ran;
// - a kill in the middle of the start-up compaction leaves Kestra-Tmp.mdb (and a lock file
//   of a dead process); the next start takes the folder over, removes the copy and
//   compacts;
// - a FIFO named like an engine definition in the engine folder neither holds the start
//   before the window nor keeps the program from ending at a request to end.
#include "TestDatabase.h"
#include "TestPaths.h"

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
    void fifoInEngineFolderHoldsNothingUp();

private:
    std::unique_ptr<QProcess> Start();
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
    QVERIFY2(fs::exists(BuildDir() + "/kestra"), "build the program first (target kestra)");
}

void ProgramLifeTest::init() {
    Db_ = std::make_unique<TTestDatabase>();
    fs::copy_file(BuildDir() + "/kestra", File("kestra"));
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

std::unique_ptr<QProcess> ProgramLifeTest::Start() {
    auto program = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program->setProcessEnvironment(environment);
    program->setWorkingDirectory(QString::fromStdString(Db_->Dir()));
    program->setProcessChannelMode(QProcess::MergedChannels);
    program->start(QString::fromStdString(File("kestra")), {});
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
    TFolderState last = FolderState(Db_->Dir());
    for (int steady = 0; steady < 5;) {
        QTest::qWait(100);
        TFolderState now = FolderState(Db_->Dir());
        steady = now == last ? steady + 1 : 0;
        last = std::move(now);
    }
    QVERIFY2(alive(), Output(program).c_str());
}

void ProgramLifeTest::End(QProcess& program, int exitCode) {
    program.terminate();
    QVERIFY2(program.waitForFinished(Patience), "the program did not end");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
}

std::string ProgramLifeTest::Output(QProcess& program) const {
    return "the program ended: " + program.readAll().toStdString();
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

QTEST_MAIN(ProgramLifeTest)
#include "ProgramLifeTest.moc"
