/*
 * Tests the database layer against a real SQLite file that TTestDatabase sets up in a folder of
 * its own. The tests cover the rewrite of TOP into LIMIT, URI and path building, picture counts,
 * how every call behaves when the file is missing, and RebuildDatabase's compaction through a
 * temporary file. Raw sqlite3 handles run beside the program's Qt connections to check what really
 * lies on disk. TQuietTrace gathers trace lines so a test can check whether errors were reported.
 * The last tests check that a rebuild keeps writes made while it runs and that the long-lived
 * search connection moves to the rebuilt file.
 */
#include "database/Database.h"
#include "QuietTrace.h"
#include "TestDatabase.h"
#include "core/DebugTrace.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "database/Compaction.h"
#include "database/FilterStore.h"
#include "database/PictureStore.h"
#include "database/SearchStore.h"

#include <QSqlQuery>
#include <QSqlTableModel>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

namespace fs = std::filesystem;

namespace {
// The source URL comes from the id, so id 3 gives p3.jpg. SettleStoredValues runs after every
// field is set.
TPictureInfo MakePicture(int pictureId, int searchId) {
    TPictureInfo info;
    info.PictureId = pictureId;
    info.SearchId = searchId;
    info.SrcPicUrl = "http://pics.example.com/p" + std::to_string(pictureId) + ".jpg";
    info.SettleStoredValues();
    return info;
}

} // namespace

// In the cases, TOP n becomes a trailing LIMIT, spacing and case are normalised and a trailing
// semicolon is dropped. With a Skip, the limit becomes n minus the skip, never below zero: 101 and
// 40 give LIMIT 61 OFFSET 40, and 5 and 10 give LIMIT 0 OFFSET 10. Without a number after top, the
// statement is returned unchanged.
TEST(Database, TopIsRewrittenToLimit) {
    struct Case {
        const char* Statement;
        int Skip;
        const char* Rewritten;
    } cases[] = {
        {"select top 101 * from picture  where a = 1 order by b desc", 0,
         "select * from picture  where a = 1 order by b desc LIMIT 101"},
        {"SELECT TOP 5 PictureId from Picture;", 0, "select PictureId from Picture LIMIT 5"},
        {"  select  top  7  * from t", 0, "select * from t LIMIT 7"},
        {"select top 101 * from picture ", 40, "select * from picture LIMIT 61 OFFSET 40"},
        {"select top 5 * from t", 10, "select * from t LIMIT 0 OFFSET 10"},
        // Anything else stays as it is.
        {"select * from picture ", 0, "select * from picture "},
        {"select topaz from t", 0, "select topaz from t"},
        {"select top x from t", 0, "select top x from t"},
        {"update t set top = 1", 0, "update t set top = 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RewriteTop(c.Statement, c.Skip), c.Rewritten) << c.Statement;
}

TEST(Database, UriNeverCreatesAndEscapesThePath) {
    // Space, %, ? and # are percent-escaped so none of them can be read as URI syntax. mode=rw
    // lets SQLite open only an existing file, never create one.
    EXPECT_EQ(DatabaseUri("/a b/K%?#.mdb").toStdString(), "file:/a%20b/K%25%3F%23.mdb?mode=rw");
}

TEST(Database, PathsLieBesideTheProgram) {
    TTestDatabase db;
    EXPECT_EQ(DatabaseFilePath(), db.Dir() + "/Kestra.mdb");
    EXPECT_EQ(TempDatabaseFilePath(), db.Dir() + "/Kestra-Tmp.mdb");
}

// A ThumbDownloadDate of 0 counts as not downloaded, so search 7 finds 2 rows but has only 1
// thumbnail.
TEST(Database, PictureCountsOfASearch) {
    TTestDatabase db;
    db.Exec("insert into Picture(PictureId, SearchId, ThumbDownloadDate) values (1, 7, 5), "
            "(2, 7, 0), (3, 8, 5)");
    EXPECT_EQ(CountPictures(7, TPictureCount::Found).ValueOr(-1), 2);
    EXPECT_EQ(CountPictures(7, TPictureCount::ThumbnailDownloaded).ValueOr(-1), 1);
    EXPECT_EQ(CountPictures(8, TPictureCount::Found).ValueOr(-1), 1);
    // The trace is caught only from here on, so the single expected line comes from the failing
    // query on the dropped table.
    TQuietTrace quiet;
    db.Exec("drop table Picture");
    EXPECT_EQ(CountPictures(7, TPictureCount::Found).ValueOr(0), 0);
    EXPECT_EQ(quiet.Lines.size(), 1u);
}

// With no file present, each call fails in its own way: an empty list, a result that is not Ok,
// Failed, false, or an EDatabaseError. LoadDownloadedPicIds leaves its output vector as it was.
TEST(Database, MissingFileFailsEveryOperationAndIsNeverCreated) {
    TTestDatabase db(TTestDatabase::NoFile);
    TQuietTrace quiet;
    std::vector<std::string> ids{"kept"};
    TSearchInfo search;
    search.SearchId = 1;

    EXPECT_TRUE(GetSearchList().empty());
    EXPECT_FALSE(GetSearchById(1).Ok());
    EXPECT_EQ(InsertSearch(search), TInsertResult::Failed);
    EXPECT_FALSE(UpdateSearch(search));
    EXPECT_FALSE(DeleteSearch(1));
    EXPECT_FALSE(SetSearchPageNum(1, 1, TSearchPageCounter::Google));
    EXPECT_FALSE(GetDownloadedPicCount(1).Ok());
    EXPECT_TRUE(GetFilterList().empty());
    EXPECT_FALSE(GetFilterById(1).Ok());
    EXPECT_TRUE(GetAllPictures().empty());
    EXPECT_EQ(InsertPicture(MakePicture(1, 1)), TInsertResult::Failed);
    EXPECT_FALSE(SetThumbDownloaded(1));
    LoadDownloadedPicIds(ids);
    EXPECT_EQ(ids, std::vector<std::string>{"kept"});
    EXPECT_FALSE(ClearSrcPicDownloading());
    EXPECT_FALSE(DeleteSearchPictures(1));
    EXPECT_FALSE(CountPictures(1, TPictureCount::Found).Ok());
    EXPECT_FALSE(RebuildDatabase());
    EXPECT_THROW(OpenSearchConnection(), EDatabaseError);
    CloseSearchConnection();

    EXPECT_FALSE(quiet.Lines.empty());
    // An empty folder proves that no attempt opened the file in a mode that creates it.
    EXPECT_TRUE(fs::is_empty(db.Dir())) << "the database (or a -wal) was created";
}

TEST(Database, RebuildKeepsEveryRowAndLeavesOnlyTheNewFile) {
    TTestDatabase db;
    for (int id = 1; id <= 50; ++id)
        ASSERT_EQ(InsertPicture(MakePicture(id, 3)), TInsertResult::Inserted);
    // 50 rows minus the 40 above id 10 leaves 10.
    db.Exec("delete from Picture where PictureId > 10");

    // Another connection keeps the old file's WAL alive with rows not yet in the file.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.FilePath().c_str(), &other), SQLITE_OK);
    // With autocheckpoint at 0, SQLite never copies the WAL back into the file. Row 100 therefore
    // exists only in the -wal while this handle stays open, and the total becomes 11.
    ASSERT_EQ(sqlite3_exec(other,
                           "PRAGMA wal_autocheckpoint=0; insert into Picture(PictureId, SearchId) "
                           "values (100, 3)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_TRUE(fs::exists(db.FilePath() + "-wal"));

    EXPECT_TRUE(RebuildDatabase());
    // After the rebuild, neither the database nor the temporary file may leave a file of its own
    // or a -wal or -shm beside it.
    for (const std::string& left :
         {db.FilePath() + "-wal", db.FilePath() + "-shm", TempDatabaseFilePath(),
          TempDatabaseFilePath() + "-wal", TempDatabaseFilePath() + "-shm"})
        EXPECT_FALSE(fs::exists(left)) << left;
    sqlite3_close(other);
    // The new file alone holds every row, the one that stood in the old WAL included.
    TTempDir copy;
    // Copying only the main file leaves every -wal behind. A count of 11 in the copy shows that
    // row 100 was written into the file itself.
    fs::copy_file(db.FilePath(), copy.File("Kestra.mdb"));
    sqlite3* alone = nullptr;
    ASSERT_EQ(sqlite3_open(copy.File("Kestra.mdb").c_str(), &alone), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(alone, "select count(*) from Picture", -1, &count, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 11);
    sqlite3_finalize(count);
    sqlite3_close(alone);

    EXPECT_EQ(db.QueryInt("select count(*) from Picture"), 11);
    EXPECT_TRUE(GetPictureById(100).ValueOr(nullptr));
    // The rebuilt file must still be in WAL mode, and the Filter table must still hold its 4 rows.
    EXPECT_EQ(db.QueryText("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(GetFilterList().size(), 4u);
}

// Only one Kestra works on a folder, so a Kestra-Tmp.mdb found by the rebuild was left by
// a compaction that was killed: it goes, with what its connection left beside it. A
// compaction into a named file never replaces one that exists.
TEST(Database, RebuildRemovesTemporaryFileOfKilledCompaction) {
    // The cases cover an empty temporary file and a partial one. Both are stale copies that must
    // go.
    struct Case {
        const char* Name;
        std::string Content;
    } cases[] = {{"empty", ""}, {"cut off", "half a database"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TTestDatabase db;
        ASSERT_EQ(InsertPicture(MakePicture(1, 1)), TInsertResult::Inserted);
        ASSERT_TRUE(WriteWholeFile(TempDatabaseFilePath(), c.Content));
        ASSERT_TRUE(WriteWholeFile(TempDatabaseFilePath() + "-journal", "journal"));
        TQuietTrace quiet;

        // Compaction refuses a target that already exists and leaves its content as it was, as the
        // next line checks. Only the rebuild clears it, together with the -journal.
        EXPECT_FALSE(CompactDatabase(DatabaseFilePath(), TempDatabaseFilePath()));
        EXPECT_EQ(ReadWholeFile(TempDatabaseFilePath()), c.Content);
        EXPECT_TRUE(RebuildDatabase());
        EXPECT_EQ(db.QueryInt("select count(*) from Picture"), 1);
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            EXPECT_FALSE(fs::exists(TempDatabaseFilePath() + suffix)) << suffix;
    }
}

// Anything but a plain file under the name is not a compaction's copy: it stays, and the
// rebuild fails without touching the database.
TEST(Database, RebuildLeavesFolderUnderTemporaryName) {
    TTestDatabase db;
    ASSERT_EQ(InsertPicture(MakePicture(1, 1)), TInsertResult::Inserted);
    // A folder under the temporary name makes the rebuild fail before it touches anything. The
    // folder, the row and an error trace remain.
    fs::create_directories(TempDatabaseFilePath() + "/inside");
    TQuietTrace quiet;
    EXPECT_FALSE(RebuildDatabase());
    EXPECT_TRUE(fs::is_directory(TempDatabaseFilePath() + "/inside"));
    EXPECT_EQ(db.QueryInt("select count(*) from Picture"), 1);
    EXPECT_FALSE(quiet.Lines.empty());
}

TEST(Database, CompactionIntoANewFileGivesAWalCopy) {
    TTestDatabase db;
    ASSERT_EQ(InsertPicture(MakePicture(1, 1)), TInsertResult::Inserted);
    std::string copy = db.Dir() + "/copy.mdb";
    // The copy is opened with a raw handle so that its own journal mode is read, not the program
    // connection's.
    ASSERT_TRUE(CompactDatabase(DatabaseFilePath(), copy));
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(copy.c_str(), &handle), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(handle, "PRAGMA journal_mode", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    TQuietTrace quiet;
    // A missing source fails without creating either the source or the target.
    EXPECT_FALSE(CompactDatabase(db.Dir() + "/missing.mdb", db.Dir() + "/other.mdb"));
    EXPECT_FALSE(fs::exists(db.Dir() + "/other.mdb"));
    EXPECT_FALSE(fs::exists(db.Dir() + "/missing.mdb"));
}

// Rebuilds run when written reaches 37, 75 and 112, which is k*150/4 in integer division. Every
// insert and update must succeed, and all 150 rows must be marked, so no write made during a
// rebuild is refused or lost.
TEST(Database, WritesDuringCompactionAreNeverLost) {
    TTestDatabase db;
    constexpr int Pictures = 150, Compactions = 3;
    std::atomic<int> written{0}, failures{0};
    std::thread writer([&] {
        for (int id = 1; id <= Pictures; ++id) {
            // A failed insert still goes through SetThumbDownloaded and then advances written. The
            // main thread's waits always end.
            if (InsertPicture(MakePicture(id, 1)) != TInsertResult::Inserted ||
                !SetThumbDownloaded(id))
                ++failures;
            ++written;
        }
    });
    // Compactions spread over the writes, each while the writer is still at work.
    for (int k = 1; k <= Compactions; ++k) {
        while (written < k * Pictures / (Compactions + 1))
            std::this_thread::yield();
        EXPECT_TRUE(RebuildDatabase());
    }
    writer.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(db.QueryInt("select count(*) from Picture where ThumbDownloadDate > 0"), Pictures);
}

TEST(Database, LongLivedConnectionFollowsTheRebuiltFile) {
    TTestDatabase db;
    // The connection is opened before the rebuild, and the checks below use the same handle after
    // it.
    QSqlDatabase connection = OpenSearchConnection();
    ASSERT_TRUE(connection.isOpen());
    EXPECT_TRUE(IsSearchConnectionOpen());
    {
        QSqlTableModel filters(nullptr, connection);
        filters.setTable("Filter");
        ASSERT_TRUE(filters.select());
        EXPECT_TRUE(HasRows(&filters));
    }
    EXPECT_TRUE(RebuildDatabase());
    EXPECT_TRUE(IsSearchConnectionOpen());
    // The picture is inserted after the rebuild. A count of 1 through the old handle shows that it
    // reads the new file.
    ASSERT_EQ(InsertPicture(MakePicture(5, 1)), TInsertResult::Inserted);
    {
        QSqlQuery query(connection);
        ASSERT_TRUE(query.exec("select count(*) from Picture"));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toInt(), 1);
        // A filter added through the long-lived connection is on the new file.
        EXPECT_TRUE(query.exec("insert into Filter(FilterName) values ('Added')"));
    }
    EXPECT_EQ(db.QueryInt("select count(*) from Filter where FilterName = 'Added'"), 1);
    // The local QSqlDatabase copy is dropped before the close, so no handle to the connection is
    // still held when it closes.
    connection = QSqlDatabase();
    CloseSearchConnection();
    EXPECT_FALSE(IsSearchConnectionOpen());
}

// HasRows is false for a null model, for a model never selected, and for a selected model whose
// filter matches no row.
TEST(Database, HasRowsNeedsAnOpenModelWithRows) {
    TTestDatabase db;
    EXPECT_FALSE(HasRows(nullptr));
    QSqlDatabase connection = OpenSearchConnection();
    {
        QSqlTableModel filters(nullptr, connection);
        filters.setTable("Filter");
        EXPECT_FALSE(HasRows(&filters)); // not selected yet
        filters.setFilter("FilterName = 'none'");
        ASSERT_TRUE(filters.select());
        EXPECT_FALSE(HasRows(&filters));
    }
    connection = QSqlDatabase();
    CloseSearchConnection();
}
