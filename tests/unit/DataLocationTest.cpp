// Where the files lie: beside a portable program, in the user's folders for an installed
// one, and the first start of an installed program making the user's database.
#include "core/DataLocation.h"
#include "TempDir.h"
#include "core/Globals.h"

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

void WriteFile(const std::string& file, const std::string& text) {
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string ReadFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The user's folders inside a temporary folder, under the program's own name.
class DataLocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Name_ = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName("kestra");
        setenv("XDG_CONFIG_HOME", Dir.File("config").c_str(), 1);
        setenv("XDG_DATA_HOME", Dir.File("data").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        QCoreApplication::setApplicationName(Name_);
    }
    // An installed tree: <root>/bin and the delivered database in <root>/share/kestra.
    std::string InstalledTree(const std::string& database = "delivered") const {
        fs::create_directories(Dir.File("usr/bin"));
        WriteFile(Dir.File("usr/share/kestra/Kestra.mdb"), database);
        return Dir.File("usr/bin");
    }

    TTempDir Dir;
    QString Name_;
};
} // namespace

TEST_F(DataLocationTest, WhereEachKindOfProgramKeepsItsFiles) {
    const std::string portable = Dir.File("portable") + "/";
    fs::create_directories(portable);
    fs::create_directories(Dir.File("plain/bin"));
    const std::string installed = InstalledTree() + "/";
    const std::string config = Dir.File("config/kestra/"), data = Dir.File("data/kestra/");
    struct Case {
        std::string Program;
        bool Portable;
        std::string Config, Data, Delivered;
    } cases[] = {
        {portable, true, portable, portable, portable},
        // A "bin" folder without the delivered files beside it is a portable copy.
        {Dir.File("plain/bin/"), true, Dir.File("plain/bin/"), Dir.File("plain/bin/"),
         Dir.File("plain/bin/")},
        // An installed tree never writes beside itself, even where it could (as here).
        {installed, false, config, data, Dir.File("usr/share/kestra/")},
    };
    for (const Case& c : cases) {
        const TDataLocation location = TDataLocation::For(c.Program);
        EXPECT_EQ(location.Portable(), c.Portable) << c.Program;
        EXPECT_EQ(location.ConfigDir(), c.Config) << c.Program;
        EXPECT_EQ(location.DataDir(), c.Data) << c.Program;
        EXPECT_EQ(location.DeliveredDir(), c.Delivered) << c.Program;
    }
}

TEST_F(DataLocationTest, FolderItCannotWriteSendsFilesToTheUser) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes every folder";
    const std::string program = Dir.File("readonly");
    WriteFile(program + "/Kestra.mdb", "delivered");
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_exec);
    const TDataLocation location = TDataLocation::For(program);
    fs::permissions(program, fs::perms::owner_all);
    EXPECT_FALSE(location.Portable());
    EXPECT_EQ(location.DataDir(), Dir.File("data/kestra/"));
    EXPECT_EQ(location.TemplateDatabase(), program + "/Kestra.mdb");
}

TEST_F(DataLocationTest, FirstStartCopiesTheTemplateOnceAndWritable) {
    const TDataLocation location = TDataLocation::For(InstalledTree());
    fs::permissions(location.TemplateDatabase(),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ASSERT_EQ(location.Prepare(), "");
    const std::string database = location.DataDir() + "Kestra.mdb";
    EXPECT_TRUE(fs::is_directory(location.ConfigDir()));
    EXPECT_EQ(ReadFile(database), "delivered");
    EXPECT_NE(fs::status(database).permissions() & fs::perms::owner_write, fs::perms::none);
    // The user's database is theirs from now on: a later start leaves it alone.
    WriteFile(database, "the user's searches");
    ASSERT_EQ(location.Prepare(), "");
    EXPECT_EQ(ReadFile(database), "the user's searches");
    EXPECT_FALSE(fs::exists(database + ".new"));
}

TEST_F(DataLocationTest, MissingTemplateIsReportedAndLeavesNoDatabase) {
    const TDataLocation location = TDataLocation::For(InstalledTree());
    fs::remove(location.TemplateDatabase());
    const std::string problem = location.Prepare();
    EXPECT_NE(problem.find(location.TemplateDatabase()), std::string::npos) << problem;
    EXPECT_FALSE(fs::exists(location.DataDir() + "Kestra.mdb"));
    EXPECT_FALSE(fs::exists(location.DataDir() + "Kestra.mdb.new"));
}

TEST_F(DataLocationTest, FolderSetByATestHoldsEveryFile) {
    const std::string installed = InstalledTree();
    SetProgramDir(installed);
    const TDataLocation location = CurrentDataLocation();
    SetProgramDir("");
    EXPECT_TRUE(location.Portable());
    EXPECT_EQ(location.DataDir(), installed + "/");
}

// The user's folders from the environment: an XDG folder counts only when absolute, the
// home only when it is an absolute, existing folder other than the root; without them the
// location carries a problem in plain words and Prepare makes nothing.
TEST_F(DataLocationTest, UserFoldersFollowOnlyAbsolutePathsAndAUsableHome) {
    const std::string installed = InstalledTree() + "/";
    const std::string home = Dir.File("home");
    fs::create_directories(home);
    const char* homeBefore = std::getenv("HOME");
    const std::string savedHome = homeBefore ? homeBefore : "";
    struct Case {
        const char* Name;
        const char *Home, *ConfigHome, *DataHome; // nullptr: unset
        std::string Config, Data, Problem;        // Problem: a part of it
    } cases[] = {
        {"absolute XDG folders", nullptr, "/x/config", "/x/data", "/x/config/kestra/",
         "/x/data/kestra/", ""},
        {"relative XDG folders are ignored", home.c_str(), "config", "data",
         home + "/.config/kestra/", home + "/.local/share/kestra/", ""},
        {"empty XDG folders", home.c_str(), "", "", home + "/.config/kestra/",
         home + "/.local/share/kestra/", ""},
        {"no home", nullptr, nullptr, nullptr, "", "", "HOME is not set"},
        {"relative home", "home", nullptr, nullptr, "", "", "HOME (home) is not a folder"},
        {"the root as home", "/", "/x/config", nullptr, "/x/config/kestra/", "",
         "HOME (/) is not a folder"},
        {"a home that is not there", "/nonexistent-kestra-home", nullptr, nullptr, "", "",
         "is not a folder it can use"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto set = [](const char* name, const char* value) {
            value ? setenv(name, value, 1) : unsetenv(name);
        };
        set("HOME", c.Home);
        set("XDG_CONFIG_HOME", c.ConfigHome);
        set("XDG_DATA_HOME", c.DataHome);
        const TDataLocation location = TDataLocation::For(installed);
        EXPECT_EQ(location.ConfigDir(), c.Config);
        EXPECT_EQ(location.DataDir(), c.Data);
        if (c.Problem.empty()) {
            EXPECT_EQ(location.Problem(), "");
        } else {
            EXPECT_NE(location.Problem().find(c.Problem), std::string::npos) << location.Problem();
            EXPECT_EQ(location.Prepare(), location.Problem());
        }
    }
    setenv("HOME", savedHome.c_str(), 1);
    EXPECT_FALSE(fs::exists(Dir.File("home/.config")));
    EXPECT_FALSE(fs::exists("/x"));
}
