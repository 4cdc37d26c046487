// Updates of many threads committed together: every caller's row is changed (and seen by
// another connection) when its call returns, and a failing update leaves the others of its
// group in place.
#include "database/GroupCommit.h"
#include "CatalogBackends.h"
#include "TestDatabase.h"
#include "database/Connection.h"
#include "database/PictureStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// The fixture is parameterized: GetParam, passed to TTestDatabase, picks the catalog backend each
// test below runs against.
class GroupCommit : public TCatalogBackendTest {};
KESTRA_CATALOG_BACKENDS(GroupCommit);

TEST_P(GroupCommit, EveryCallerFindsItsRowChangedWhenItReturns) {
    TTestDatabase db(GetParam());
    db.Exec("insert into Search (SearchId, SearchName, SearchKeyword) values (1, 'S', 'k')");
    // Eight threads of 40 rows each give 320 pictures, ids 1 to 320, one block of ids per thread.
    constexpr int Threads = 8, RowsEach = 40;
    for (int id = 1; id <= Threads * RowsEach; ++id)
        db.Exec("insert into Picture (PictureId, SearchId) values (" + std::to_string(id) + ", 1)");
    std::atomic<int> unseen{0}, failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < RowsEach; ++i) {
                // Thread t owns ids t*40+1 to t*40+40; for t = 2 and i = 0 that is id 81, so no
                // two threads touch the same row.
                const int id = t * RowsEach + i + 1;
                // A false result counts as one failure, since the negated bool adds 0 or 1.
                failed += !SetThumbDownloaded(id);
                // Read back on the test's own connection, not the group's.
                if (db.QueryInt("select ThumbDownloadDate > 0 from Picture where PictureId = " +
                                std::to_string(id)) != 1)
                    ++unseen;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(unseen, 0);
    // The final count shows no update was lost between groups: all 320 rows carry a date.
    EXPECT_EQ(db.QueryInt("select count(*) from Picture where ThumbDownloadDate > 0"),
              Threads * RowsEach);
}

TEST_P(GroupCommit, AFailingUpdateLeavesTheOthersOfItsGroup) {
    TTestDatabase db(GetParam());
    db.Exec("insert into Search (SearchId, SearchName, SearchKeyword) values (1, 'S', 'k')");
    db.Exec("insert into Picture (PictureId, SearchId) values (1, 1), (2, 1)");
    std::atomic<bool> go{false};
    std::atomic<int> results{0};
    // Each thread spins until go is set, so the three calls reach RunInGroupCommit together and
    // can share one group.
    auto update = [&](const std::string& statement) {
        while (!go)
            std::this_thread::yield();
        // Success adds 1 and failure 100, so the sum tells the mix: with three calls, 102 can only
        // be two successes and one failure.
        results += RunInGroupCommit([&](TConnection& connection) { connection.Exec(statement); })
                       ? 1
                       : 100;
    };
    std::vector<std::thread> threads;
    threads.emplace_back(update, "update Picture set PicName = 'one' where PictureId = 1");
    // NoSuchTable does not exist, so this statement throws inside the group.
    threads.emplace_back(update, "update NoSuchTable set x = 1");
    threads.emplace_back(update, "update Picture set PicName = 'two' where PictureId = 2");
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(results, 1 + 100 + 1);
    // Both rows hold their names, so the failing statement did not undo its neighbours.
    EXPECT_EQ(db.QueryText("select PicName from Picture where PictureId = 1"), "one");
    EXPECT_EQ(db.QueryText("select PicName from Picture where PictureId = 2"), "two");
}
