/*
 * Tests TIniFile reading and writing, and the load, save and range rules of the global IniOptions.
 * TIniFile cases write a small file in a temporary folder and read it back, checking lookup
 * regardless of case, integer and boolean parsing, and that writes keep the file's layout. The
 * IniOptionsTest fixture points the program folder at a temporary one so LoadOptions and
 * SaveOptions use an ini there, and on tear-down loads from a file that is never written to put
 * the options back. The last test writes two options from one thread while three others read them.
 */
#include "core/IniFile.h"
#include "TempDir.h"
#include "core/CatalogLocation.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "core/IniOption.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {
// Options used by a test are restored to the defaults afterwards.
class IniOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { SetProgramDir(Dir.Path()); }
    void TearDown() override {
        // none.ini is never written, so LoadFromIni finds no keys and every option falls back to
        // its default.
        TIniFile none(Dir.File("none.ini"));
        IniOptions.LoadFromIni(&none);
        SetProgramDir("");
    }
    TTempDir Dir;
};
} // namespace

TEST(IniFile, ReadsWithoutRegardToCaseAndKeepsLayout) {
    TTempDir dir;
    std::string name = dir.File("a.ini");
    WriteWholeFile(name, "; comment\n[View]\nThumbWidth = 33\n\n[Other]\nX=1\n");
    TIniFile ini(name);
    EXPECT_EQ(ini.ReadInteger("view", "thumbwidth", 72), 33);
    EXPECT_EQ(ini.ReadString("OTHER", "x", "d"), "1");
    EXPECT_EQ(ini.ReadString("Other", "missing", "d"), "d");
    EXPECT_EQ(ini.ReadString("Missing", "x", "d"), "d");

    ASSERT_TRUE(ini.WriteInteger("VIEW", "THUMBWIDTH", 40)); // existing key keeps its spelling
    ASSERT_TRUE(ini.WriteString("View", "New", "v"));        // new key goes into its section
    ASSERT_TRUE(ini.WriteString("Third", "K", "text with = sign"));
    // The rewrite keeps the comment and blank line, drops the spaces around "=", and appends the
    // new section at the end with no blank line before it.
    EXPECT_EQ(ReadWholeFile(name), "; comment\n[View]\nThumbWidth=40\nNew=v\n\n[Other]\nX=1\n"
                                   "[Third]\nK=text with = sign\n");
    // Only the first "=" separates key from value.
    EXPECT_EQ(TIniFile(name).ReadString("third", "k", ""), "text with = sign");
}

TEST(IniFile, IntegerAndBooleanReading) {
    // An optional sign and surrounding spaces are accepted, but trailing letters or a value beyond
    // int give the default; the boolean is that integer read with default 0 or 1, non-zero being
    // true, so "yes" yields the default; -2147483647 - 1 is written so because 2147483648 alone
    // does not fit an int.
    struct Case {
        const char* Value;
        int Default;
        int Integer;
        bool Bool;
    } cases[] = {
        {"2", 0, 2, true},           {"0", 1, 0, false},
        {"-7", 0, -7, true},         {"yes", 1, 1, true},
        {"yes", 0, 0, false},        {"", 5, 5, true},
        {"12abc", 3, 3, true},       {" 8 ", 0, 8, true},
        {"99999999999", 4, 4, true}, {"-2147483648", 0, -2147483647 - 1, true},
    };
    TTempDir dir;
    for (const Case& c : cases) {
        std::string name = dir.File("b.ini");
        WriteWholeFile(name, std::string("[S]\nK=") + c.Value + "\n");
        TIniFile ini(name);
        EXPECT_EQ(ini.ReadInteger("S", "K", c.Default), c.Integer) << c.Value;
        EXPECT_EQ(ini.ReadBool("S", "K", c.Default != 0), c.Bool) << c.Value;
    }
}

TEST_F(IniOptionsTest, NoFileGivesDefaultsAndSaveWritesEverySectionInOrder) {
    // With no ini file every option takes its default.
    LoadOptions();
    EXPECT_EQ(IniOptions.PicTimeout, 120);
    EXPECT_EQ(IniOptions.UserAgent.Get(), "Mozilla/4.0(compatibleMSIE6.0WindowsNT5.0)");
    EXPECT_EQ(IniOptions.Count, 51);
    EXPECT_EQ(IniOptions.PicNamePattern.Get(), "sssss");
    EXPECT_EQ(IniOptions.Filter, 5);
    EXPECT_TRUE(IniOptions.ByName);
    EXPECT_TRUE(IniOptions.Asc);
    EXPECT_FALSE(IniOptions.Detail);
    EXPECT_EQ(IniOptions.User.Get(), "a");
    // The storage folder defaults to kestra-download under the program folder.
    EXPECT_EQ(GetStorageDir(), Dir.Path() + "/kestra-download/");

    // The program folder written as Dir comes back with a trailing slash.
    IniOptions.Dir = ProgramDir();
    SaveOptions();
    std::string text = ReadWholeFile(GetIniFileName());
    size_t last = 0;
    // Sections must appear in this order; each find is checked not to fall before the previous
    // one.
    for (const char* section :
         {"[DL]", "[View]", "[Search]", "[Proxy]", "[Defualt]", "[Storage]", "[Sort]", "[pos]"}) {
        size_t at = text.find(section);
        ASSERT_NE(at, std::string::npos) << section;
        EXPECT_GE(at, last) << section;
        last = at;
    }
    EXPECT_NE(text.find("Dir=" + Dir.Path() + "/\n"), std::string::npos);
    EXPECT_NE(text.find("[DL]\nIntervalPerPicDownload=2\nPicTimeout=120\n"), std::string::npos);
    EXPECT_NE(text.find("[pos]\nSearchkeywordWidth=100\nSearchNameWidth=100\nSearchWidth=100\n"),
              std::string::npos);
}

TEST_F(IniOptionsTest, HandEditedSwitchesReadAsNumbers) {
    // Lower-case section and key names still match, and 2 reads as a true switch.
    WriteWholeFile(GetIniFileName(), "[search]\nusegoogle=2\nuseyahoo=yes\nusedltto=0\n");
    LoadOptions();
    EXPECT_TRUE(IniOptions.UseGoogle);
    EXPECT_TRUE(IniOptions.UseYahoo); // not an integer: the default
}

// Every numeric key is held to its range when read, and the held value is the one used and
// written back: below, at and past each end, far past (more digits than an int holds),
// and what is not a number.
TEST_F(IniOptionsTest, NumbersAreHeldToTheirRangesWhenRead) {
    // Field is a pointer to member, so one table drives every option.
    struct Key {
        const char* Section;
        const char* Name;
        std::atomic<int> TIniOptions::*Field;
        int Low, High, Default;
    } keys[] = {
        {"DL", "IntervalPerPicDownload", &TIniOptions::IntervalPerPicDownload, 0, 99, 2},
        {"DL", "PicTimeout", &TIniOptions::PicTimeout, 1, 999, 120},
        {"DL", "PicRetryCount", &TIniOptions::PicRetryCount, 0, 99, 2},
        {"DL", "PicBufferSize", &TIniOptions::PicBufferSize, 0, 999, 10},
        {"DL", "MaxThreadCount", &TIniOptions::MaxThreadCount, 1, 99, 10},
        {"DL", "SpeedLimit", &TIniOptions::SpeedLimit, 0, 99999, 2},
        {"DL", "ConnectSpeed", &TIniOptions::ConnectSpeed, 0, 99999, 20},
        {"View", "ThumbWidth", &TIniOptions::ThumbWidth, 1, 80, 72},
        {"View", "ThumbHeight", &TIniOptions::ThumbHeight, 1, 60, 48},
        {"View", "PicPerPage", &TIniOptions::PicPerPage, 1, 30, 20},
        {"View", "IntervalSlideShow", &TIniOptions::IntervalSlideShow, 1, 100, 5},
        {"Search", "Count", &TIniOptions::Count, 0, 999999999, 51},
        {"Proxy", "Port", &TIniOptions::Port, 0, 65535, 80},
        {"Catalog", "Port", &TIniOptions::CatalogPort, 1, 65535, 5432},
        {"Defualt", "Mature", &TIniOptions::Mature, 0, 2, 2},
        {"Defualt", "FilterId", &TIniOptions::FilterId, 0, 2147483647, 2},
        {"Defualt", "Filter", &TIniOptions::Filter, 0, 2147483647, 5},
        {"pos", "SearchkeywordWidth", &TIniOptions::SearchkeywordWidth, 0, 10000, 100},
        {"pos", "SearchNameWidth", &TIniOptions::SearchNameWidth, 0, 10000, 100},
        {"pos", "SearchWidth", &TIniOptions::SearchWidth, 0, 10000, 100},
    };
    auto text = [](long long value) { return std::to_string(value); };
    for (const Key& key : keys) {
        // Twelve inputs per key: one below, at and one above each end, the smallest int,
        // twenty-digit values far past either end, and three that are not numbers; the 1LL makes
        // Low - 1 and High + 1 long long, so a High of 2147483647 gives "2147483648" without
        // overflow.
        const std::pair<std::string, int> cases[] = {
            {text(key.Low - 1LL), key.Low},
            {text(key.Low), key.Low},
            {text(key.Low + 1LL), key.Low + 1},
            {text(key.High - 1LL), key.High - 1},
            {text(key.High), key.High},
            {text(key.High + 1LL), key.High},
            {"-2147483648", key.Low},
            {"-99999999999999999999", key.Low},
            {"99999999999999999999", key.High},
            {"12abc", key.Default},
            {"", key.Default},
            {"0x10", key.Default},
        };
        for (const auto& [value, held] : cases) {
            WriteWholeFile(GetIniFileName(),
                           "[" + std::string(key.Section) + "]\n" + key.Name + "=" + value + "\n");
            LoadOptions();
            // IniOptions.*key.Field reads the option's atomic through the member pointer.
            EXPECT_EQ(IniOptions.*key.Field, held) << key.Name << "=" << value;
            // Saving and reading back shows the held value, not the text from the file, is what
            // gets written.
            SaveOptions();
            EXPECT_EQ(TIniFile(GetIniFileName()).ReadString(key.Section, key.Name, "none"),
                      std::to_string(held))
                << key.Name << "=" << value;
        }
    }
}

// Kestra.ini names a server's catalog in a section of its own, which Kestra writes without
// a password.
TEST_F(IniOptionsTest, TheCatalogSectionNamesAServerButNeverAPassword) {
    WriteWholeFile(GetIniFileName(), "[Catalog]\nKind=postgresql\nHost=db.lan\nPort=6000\n"
                                     "Database=pictures\nUser=ann\nSslMode=require\n");
    LoadOptions();
    // Describe joins kind, user, host, port, database and sslmode into one address without a
    // password.
    EXPECT_EQ(CatalogInOptions(IniOptions).Describe(),
              "postgresql://ann@db.lan:6000/pictures?sslmode=require");
    SaveOptions();
    const std::string text = ReadWholeFile(GetIniFileName());
    const size_t catalog = text.find("[Catalog]\nKind=postgresql\nHost=db.lan\nPort=6000\n");
    ASSERT_NE(catalog, std::string::npos) << text;
    // The section runs to the next line starting with "["; when there is none find gives npos and
    // substr stops at the end of the text.
    const std::string section = text.substr(catalog, text.find("\n[", catalog) - catalog);
    EXPECT_EQ(section.find("Password"), std::string::npos) << section;
    // Without the section the catalog is this computer's Kestra.mdb.
    WriteWholeFile(GetIniFileName(), "");
    LoadOptions();
    // An empty file leaves no server catalog.
    EXPECT_FALSE(CatalogInOptions(IniOptions).IsServer());
}

TEST_F(IniOptionsTest, UnwritableFileRaisesUnableToWrite) {
    // Root ignores permission bits, so the test can only work for other users.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes through file permissions";
    LoadOptions();
    WriteWholeFile(GetIniFileName(), "");
    // The file and its folder are both made read-only, so neither an overwrite nor a new file in
    // the folder is possible.
    chmod(GetIniFileName().c_str(), 0444);
    chmod(Dir.Path().c_str(), 0555);
    try {
        SaveOptions();
        FAIL() << "no error";
    } catch (const EIniWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + GetIniFileName());
    }
    // Write permission is given back so the temporary folder can be removed.
    chmod(Dir.Path().c_str(), 0755);
}

TEST_F(IniOptionsTest, UnwritablePathRaisesUnableToWrite) {
    // A folder that does not exist cannot take the file, for root as for anyone.
    SetProgramDir(Dir.File("missing/folder"));
    LoadOptions();
    try {
        SaveOptions();
        FAIL() << "no error";
    } catch (const EIniWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + GetIniFileName());
    }
}

TEST(IniOptionsThreads, ReadersNeverSeeHalfWrittenValues) {
    // Different lengths and letters make any mix of the two strings show as neither a nor b.
    const std::string a(300, 'a'), b(500, 'b');
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    IniOptions.UserAgent = a;
    IniOptions.SpeedLimit = 1000000;
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!done) {
                std::string ua = IniOptions.UserAgent;
                if (ua != a && ua != b)
                    ++torn;
                int limit = IniOptions.SpeedLimit;
                // SpeedLimit flips between plus and minus one million, so any other value counts
                // as a torn read.
                if (limit != 1000000 && limit != -1000000)
                    ++torn;
            }
        });
    }
    for (int i = 0; i < 20000; ++i) {
        IniOptions.UserAgent = (i % 2) ? a : b;
        IniOptions.SpeedLimit = (i % 2) ? 1000000 : -1000000;
    }
    done = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(torn, 0);
    // Defaults are put back by hand, since this test has no fixture to do it.
    IniOptions.UserAgent = DefaultUserAgent;
    IniOptions.SpeedLimit = 2;
}
