// Real processes sharing one catalog on the tests' PostgreSQL server
// (programs/SharedCatalogWorker.cpp): two searches stored at once by two processes lose no
// row and share no identifier; a third process is refused a search that runs, with the
// reason; a process killed with SIGKILL keeps its lease until it expires, and the search
// then goes on in another process from its page counter, with nothing lost or stored twice.
// In one process: the change mark moves with the others' writes and leases, not with its
// own; a picture whose files lie on another machine is not missing, and another machine's
// download marks are left alone.
#include "Eventually.h"
#include "TestDatabase.h"
#include "TestPostgres.h"
#include "core/Globals.h"
#include "core/MachineName.h"
#include "database/CatalogChangeStore.h"
#include "database/PictureStore.h"
#include "database/SearchLeaseStore.h"
#include "database/ServerSessions.h"

#include <QProcess>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
constexpr int Pages = 12;
constexpr int Patience = 60000; // ms; only reached when something hangs

class SharedCatalog : public testing::Test {
protected:
    void SetUp() override {
        if (!TTestPostgres::Available())
            GTEST_SKIP() << TTestPostgres::MissingReason();
        Db_ = std::make_unique<TTestDatabase>(TCatalogKind::PostgreSQL);
        Db_->Exec("insert into Search (SearchId, SearchName) values (1, 'Owls'), (2, 'Herons')");
    }

    // lease: seconds; pause: ms between pages.
    std::unique_ptr<QProcess> Start(int searchId, double lease, int pause) const {
        auto worker = std::make_unique<QProcess>();
        worker->start(KESTRA_SHARED_CATALOG_WORKER,
                      {QString::fromStdString(Db_->Catalog().Describe()), QString::number(searchId),
                       QString::number(Pages), QString::number(lease), QString::number(pause)});
        EXPECT_TRUE(worker->waitForStarted(Patience));
        return worker;
    }

    static int Finish(QProcess& worker) {
        EXPECT_TRUE(worker.waitForFinished(Patience));
        return worker.exitStatus() == QProcess::NormalExit ? worker.exitCode() : -1;
    }

    // Every picture of the search stored once, under an identifier of its own.
    void ExpectWhole(int searchId) const {
        const std::string of = " from Picture where SearchId = " + std::to_string(searchId);
        EXPECT_EQ(Db_->QueryInt("select count(*)" + of), Pages * 10);
        EXPECT_EQ(Db_->QueryInt("select count(distinct SrcPicUrl)" + of), Pages * 10);
        EXPECT_EQ(Db_->QueryInt("select GooglePageNum from Search where SearchId = " +
                                std::to_string(searchId)),
                  Pages);
    }

    std::unique_ptr<TTestDatabase> Db_;
};

TEST_F(SharedCatalog, TwoProcessesStoreTwoSearchesAtOnce) {
    auto owls = Start(1, 30, 0);
    auto herons = Start(2, 30, 0);
    EXPECT_EQ(Finish(*owls), 0) << owls->readAll().toStdString();
    EXPECT_EQ(Finish(*herons), 0) << herons->readAll().toStdString();
    ExpectWhole(1);
    ExpectWhole(2);
    EXPECT_EQ(Db_->QueryInt("select count(distinct PictureId) from Picture"), 2 * Pages * 10);
    EXPECT_EQ(Db_->QueryInt("select count(*) from HeldAddress"), 2 * Pages * 10);
    // Both gave their leases back.
    EXPECT_EQ(Db_->QueryInt("select count(*) from SearchLease"), 0);
}

TEST_F(SharedCatalog, AKilledProcesssSearchGoesOnElsewhereAfterItsLease) {
    constexpr double Lease = 2;
    auto first = Start(1, Lease, 150);
    ASSERT_TRUE(first->waitForReadyRead(Patience));

    // A running search is refused, with where it runs.
    auto refused = Start(1, Lease, 0);
    EXPECT_EQ(Finish(*refused), 3);
    const std::string said = refused->readAllStandardOutput().toStdString();
    EXPECT_NE(said.find("is running"), std::string::npos) << said;

    first->kill(); // SIGKILL: no lease given back
    Finish(*first);
    const long long storedBefore = Db_->QueryInt("select count(*) from Picture");
    ASSERT_GT(storedBefore, 0);
    ASSERT_LT(storedBefore, Pages * 10);
    EXPECT_EQ(Db_->QueryInt("select count(*) from SearchLease"), 1);

    // Until the lease expires, the search is still refused; then it goes on.
    const auto killedAt = std::chrono::steady_clock::now();
    int status = 3;
    while (status == 3 && std::chrono::steady_clock::now() - killedAt < std::chrono::seconds(20)) {
        auto next = Start(1, Lease, 0);
        status = Finish(*next);
        if (status == 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_EQ(status, 0);
    EXPECT_GE(std::chrono::steady_clock::now() - killedAt, std::chrono::milliseconds(1000));
    ExpectWhole(1);
}
TEST_F(SharedCatalog, TheChangeMarkFollowsOtherProgramsOnly) {
    const TChangeMark before = ReadChangeMark(1).ValueOr({});
    ASSERT_FALSE(before.Catalog.empty());
    // This program's own writes and lease.
    ASSERT_TRUE(SetSearchPageNum(3, 1, TSearchPageCounter::Google));
    ASSERT_TRUE(TakeSearchLease(1, ThisProgram(), 60).ValueOr(false));
    EXPECT_EQ(ReadChangeMark(1)->Catalog, before.Catalog);
    // Another program's write (the test's own connection) and another program's lease.
    Db_->Exec("insert into Picture (PictureId, SearchId, ThumbDownloadDate) values (9, 1, 2)");
    const TChangeMark written = ReadChangeMark(1).ValueOr({});
    EXPECT_NE(written.Catalog, before.Catalog);
    EXPECT_NE(written.Search, before.Search);
    ASSERT_TRUE(TakeSearchLease(2, {"far-desk", 42}, 60).ValueOr(false));
    EXPECT_NE(ReadChangeMark(1)->Catalog, written.Catalog);
}

// A program of another machine that has this machine's name, seen by its session on the
// server (psql under the name such a program's connections carry): its lease is not taken
// for one of a program of this machine that died, and a start that would share its name and
// process id is refused with the way out.
TEST_F(SharedCatalog, AnotherMachineOfTheSameNameIsToldApart) {
    const pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    ASSERT_GT(dead, 0);
    waitpid(dead, nullptr, 0); // its id names no process here
    ASSERT_TRUE(TakeSearchLease(1, {MachineName(), dead}, 60).ValueOr(false));
    ASSERT_EQ(ProgramNameClash(), "");

    for (const long long process : {static_cast<long long>(dead), ProcessId()}) {
        QProcess other;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(
            "PGAPPNAME", QString::fromStdString(WriterNameOf(MachineName(), process, "0badc0de")));
        other.setProcessEnvironment(environment);
        const TCatalogLocation& catalog = Db_->Catalog();
        other.start(QString(PostgresBinDir) + "/psql",
                    {"-h", QString::fromStdString(catalog.Host), "-p",
                     QString::number(catalog.Port), "-U", QString::fromStdString(catalog.User),
                     "-d", QString::fromStdString(catalog.Database)});
        // Idle between statements, as a program's connection is: the server notices at once
        // when it goes.
        ASSERT_TRUE(other.waitForStarted(Patience));
        other.write("select 1;\n");
        ASSERT_TRUE(Eventually([] { return OtherProgramSessions().ValueOr({}).size() == 1; }));
        if (process == dead) {
            ASSERT_TRUE(DropLeftoverLeases(MachineName()).Ok());
            EXPECT_TRUE(ReadSearchLease(1).ValueOr(std::nullopt)) << "a living program's lease";
        } else {
            const std::string clash = ProgramNameClash();
            EXPECT_NE(clash.find("KESTRA_MACHINE"), std::string::npos) << clash;
        }
        other.kill();
        other.waitForFinished(Patience);
        ASSERT_TRUE(Eventually([] { return OtherProgramSessions().ValueOr({}).empty(); }));
    }
    // Its session gone, the program is gone: its lease is left over now.
    ASSERT_TRUE(DropLeftoverLeases(MachineName()).Ok());
    EXPECT_FALSE(ReadSearchLease(1).ValueOr(std::nullopt));
    EXPECT_EQ(ProgramNameClash(), "");
}

TEST_F(SharedCatalog, FilesOnAnotherMachineAreNotMissing) {
    TTempDir shared; // a folder every machine mounts
    std::filesystem::create_directories(shared.Path() + "/1");
    Db_->Exec("insert into Picture (PictureId, SearchId, Machine, StorageDir, "
              "IsSrcPicDownloading, ThumbType) values (5, 1, 'far-desk', '/nowhere/kestra/', "
              "1, 'JPG'), (6, 1, 'far-desk', '" +
              shared.Path() + "/', 1, 'JPG'), (7, 1, '" + MachineName() + "', '/old/', 1, 'JPG')");
    const TPictureInfoPtr away = GetPictureById(5).ValueOr(nullptr);
    const TPictureInfoPtr mounted = GetPictureById(6).ValueOr(nullptr);
    const TPictureInfoPtr mine = GetPictureById(7).ValueOr(nullptr);
    ASSERT_TRUE(away && mounted && mine);
    EXPECT_TRUE(away->FilesElsewhere());
    EXPECT_EQ(away->ThumbPath(), "/nowhere/kestra/1/thumbnails/5.JPG");
    EXPECT_FALSE(mounted->FilesElsewhere());
    EXPECT_EQ(mounted->ThumbPath(), shared.Path() + "/1/thumbnails/6.JPG");
    // This machine's pictures are where its storage folder is now.
    EXPECT_FALSE(mine->FilesElsewhere());
    EXPECT_EQ(mine->StorageRoot(), GetStorageDir());
    // A start clears only this machine's download marks.
    ASSERT_TRUE(ClearSrcPicDownloading());
    EXPECT_EQ(Db_->QueryText("select string_agg(PictureId || ':' || IsSrcPicDownloading, ',' "
                             "order by PictureId) from Picture"),
              "5:1,6:1,7:0");
}
} // namespace
