// Compaction killed at each of its steps, in a real process: whatever step the kill comes
// at, the next start finds every committed row, the integrity check passes and the next
// compaction leaves one file. A Kestra.mdb that is a symbolic link stays a link, and the
// file it points to is compacted beside itself.
#include "TempDir.h"
#include "TestDatabase.h"
#include "database/Compaction.h"
#include "database/Database.h"

#include <QProcess>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {
constexpr int Patience = 60000; // ms; only reached when something hangs
constexpr int Rows = 40;

// Runs the victim on folder; its exit status, or -SIGKILL when it was killed.
int RunVictim(const std::string& folder, int rows, const std::string& step) {
    QProcess victim;
    victim.setProcessChannelMode(QProcess::ForwardedChannels);
    victim.start(KESTRA_COMPACTION_VICTIM, {QString::fromStdString(folder), QString::number(rows),
                                            QString::fromStdString(step)});
    if (!victim.waitForFinished(Patience))
        return -1000;
    return victim.exitStatus() == QProcess::CrashExit ? -SIGKILL : victim.exitCode();
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

TEST(CompactionKill, EveryCommittedRowOutlivesAKillAtEachStep) {
    for (const char* step :
         {"LeftoverRemoved", "WalFolded", "CopyWritten", "CopyReady", "Swapped", "WalRemoved"}) {
        SCOPED_TRACE(step);
        TTestDatabase db;
        const long long before = db.QueryInt("select count(*) from Search");
        ASSERT_EQ(RunVictim(db.Dir(), Rows, step), -SIGKILL);
        // What the next start opens: every row there and a whole file.
        EXPECT_EQ(db.QueryText("pragma integrity_check"), "ok");
        EXPECT_EQ(db.QueryInt("select count(*) from Search"), before + Rows);
        // And the next start's compaction puts one whole file in place.
        ASSERT_EQ(RunVictim(db.Dir(), 0, "none"), 0);
        EXPECT_EQ(FilesIn(db.Dir()), std::vector<std::string>{"Kestra.mdb"});
        EXPECT_EQ(db.QueryText("pragma integrity_check"), "ok");
        EXPECT_EQ(db.QueryInt("select count(*) from Search where SearchName like 'victim %'"),
                  Rows);
    }
}

TEST(CompactionKill, ALinkedCatalogKeepsItsLinkAndIsCompactedWhereItLies) {
    TTestDatabase db;
    TTempDir otherDisk;
    const std::string real = otherDisk.File("catalog.mdb");
    fs::rename(db.FilePath(), real);
    fs::create_symlink(real, db.FilePath());
    const auto inode = [](const std::string& path) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return info.st_ino;
    };
    const ino_t before = inode(real);

    ASSERT_EQ(RunVictim(db.Dir(), Rows, "none"), 0);
    EXPECT_TRUE(fs::is_symlink(db.FilePath()));
    EXPECT_EQ(fs::read_symlink(db.FilePath()), real);
    EXPECT_NE(inode(real), before) << "the file behind the link was not compacted";
    EXPECT_EQ(FilesIn(db.Dir()), std::vector<std::string>{"Kestra.mdb"});
    EXPECT_EQ(FilesIn(otherDisk.Path()), std::vector<std::string>{"catalog.mdb"});
    EXPECT_EQ(db.QueryInt("select count(*) from Search where SearchName like 'victim %'"), Rows);

    // A kill after the swap leaves the link too, and every row.
    ASSERT_EQ(RunVictim(db.Dir(), Rows, "Swapped"), -SIGKILL);
    EXPECT_TRUE(fs::is_symlink(db.FilePath()));
    EXPECT_EQ(db.QueryText("pragma integrity_check"), "ok");
    EXPECT_EQ(db.QueryInt("select count(*) from Search where SearchName like 'victim %'"),
              2 * Rows);
}
