// Every thread keeps its connection between store operations, the window's too. A
// statement still running on a thread's kept connection (a list that reads as it is shown)
// holds a read snapshot; the thread's next operations must still read the catalog as it is
// now, not as it was when that statement began.
#include "TestDatabase.h"
#include "core/DateTime.h"
#include "database/Connection.h"
#include "database/PictureStore.h"
#include "database/Statement.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

namespace {
double ThumbDateOf(int pictureId) {
    TPictureInfoPtr picture = GetPictureById(pictureId).ValueOr(nullptr);
    return picture ? double(picture->ThumbDownloadDate) : -1;
}

void MarkThumbOnAnotherThread(int pictureId) {
    std::thread([pictureId] { EXPECT_TRUE(SetThumbDownloaded(pictureId)); }).join();
}
} // namespace

TEST(ThreadConnection, ReadsSeeOtherThreadsWritesBesideAStatementStillRunning) {
    TTestDatabase db;
    db.Exec("insert into Search (SearchId, SearchName, SearchKeyword) values (1, 'S', 'k')");
    db.Exec("insert into Picture (PictureId, SearchId) values (1, 1), (2, 1), (3, 1)");
    EXPECT_EQ(ThumbDateOf(1), 0); // the thread's kept connection is open now

    std::optional<QSqlQuery> reading;
    {
        TConnection connection;
        reading.emplace(connection.Prepare("select PictureId from Picture order by PictureId"));
        connection.Run(*reading);
        ASSERT_TRUE(reading->next()); // stepped once: its snapshot stays while it runs
    }
    MarkThumbOnAnotherThread(2);
    EXPECT_GT(ThumbDateOf(2), 0) << "read through the snapshot of the running statement";

    reading.reset(); // the statement is done: the kept connection serves again
    MarkThumbOnAnotherThread(3);
    EXPECT_GT(ThumbDateOf(3), 0);
    EXPECT_GT(ThumbDateOf(2), 0);
}

// The kept connection keeps its prepared statements for the next operation: one read only
// in part must not hold its snapshot once it is done, and the same statement run inside
// itself gets one of its own instead of starting the outer one over.
TEST(ThreadConnection, KeptStatementsEndTheirReadingAndNeverServeTwoAtOnce) {
    TTestDatabase db;
    db.Exec("insert into Search (SearchId, SearchName, SearchKeyword) values (1, 'S', 'k')");
    db.Exec("insert into Picture (PictureId, SearchId) values (1, 1), (2, 1), (3, 1)");
    const std::string all = "select PictureId from Picture order by PictureId";
    {
        TConnection connection;
        TStatement partly(connection, all);
        partly.Run();
        ASSERT_TRUE(partly.Next()); // one row of three read, then the statement ends
    }
    MarkThumbOnAnotherThread(1);
    EXPECT_GT(ThumbDateOf(1), 0) << "the statement read in part kept its snapshot";

    TConnection connection;
    TStatement outer(connection, all);
    outer.Run();
    std::vector<int> pairs;
    while (outer.Next()) {
        TStatement inner(connection, all);
        inner.Run();
        while (inner.Next())
            pairs.push_back(outer.Value(0).toInt() * 10 + inner.Value(0).toInt());
    }
    EXPECT_EQ(pairs, (std::vector<int>{11, 12, 13, 21, 22, 23, 31, 32, 33}));
}
