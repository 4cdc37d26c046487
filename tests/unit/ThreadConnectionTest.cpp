// Every thread keeps its connection between store operations, the window's too. A
// statement still running on a thread's kept connection (a list that reads as it is shown)
// holds a read snapshot; the thread's next operations must still read the catalog as it is
// now, not as it was when that statement began.
#include "TestDatabase.h"
#include "core/DateTime.h"
#include "database/Connection.h"
#include "database/PictureStore.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

#include <optional>
#include <thread>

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
