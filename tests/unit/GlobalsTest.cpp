/*
 * Checks the path and storage-folder helpers, the picture and search identifier draws, conversion
 * of day numbers to and from Qt and Unix time, and which errors the trace writes. Tests that
 * change global options or the trace sink set them back to empty before they end.
 */
#include "core/DateTime.h"
#include "core/DebugTrace.h"
#include "core/Errors.h"
#include "core/Globals.h"

#include <gtest/gtest.h>
#include <set>

// One "/" joins the parts whether either side brings its own. An empty first part gives the second
// unchanged, and an empty second part still leaves a trailing "/".
TEST(Globals, JoinPath) {
    struct Case {
        const char *A, *B, *Joined;
    } cases[] = {
        {"", "b", "b"},          {"/a/", "/b", "/a/b"}, {"/a/", "b", "/a/b"},
        {"/a", "/b", "/a/b"},    {"/a", "b", "/a/b"},   {"/a", "", "/a/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinPath(c.A, c.B), c.Joined) << c.A << " + " << c.B;
}

TEST(Globals, StorageDirWithAndWithoutTrailingSlash) {
    IniOptions.Dir = "/d/pics";
    EXPECT_EQ(GetStorageDir(), "/d/pics/kestra-download/");
    IniOptions.Dir = "/d/pics/";
    EXPECT_EQ(GetStorageDir(), "/d/pics/kestra-download/");
    IniOptions.Dir = "";
    SetProgramDir("/opt/kestra");
    EXPECT_EQ(GetStorageDir(), "/opt/kestra/kestra-download/");
    SetProgramDir("");
}

// At day 40000 the id equals its offset. One day earlier it is 400000 higher, so the id falls by
// 400000 a day.
TEST(Globals, PictureIdFallsByADayAndWraps) {
    EXPECT_EQ(PictureIdAt(40000.0, 0), 0);
    EXPECT_EQ(PictureIdAt(40000.0, 39998), 39998);
    EXPECT_EQ(PictureIdAt(39999.0, 5) - PictureIdAt(40000.0, 5), 400000);
    // 17 March 2024 about 17:01 the value passes -2^31 and wraps to near 2^31 - 1.
    double wrap = 40000.0 + 2147483648.0 / 400000.0;
    int32_t after = PictureIdAt(wrap + 0.0001, 0);
    EXPECT_GT(after, 2147000000);
    EXPECT_NEAR(EncodeDateTime(2024, 3, 17, 17, 1, 8), wrap, 1.0 / 86400);
    EXPECT_EQ(EncodeDateTime(2009, 7, 6), 40000.0);
}

TEST(Globals, IdentifierRanges) {
    SeedRandom();
    std::set<int> seen;
    // 200,000 draws missed 0 about once in 450 runs; drawing on until it comes (at most
    // 2,000,000 draws) misses it practically never.
    for (int i = 0; i < 2000000 && (i < 200000 || !seen.count(0)); ++i) {
        int id = NewSearchId();
        ASSERT_GE(id, 0);
        ASSERT_LE(id, 32766);
        seen.insert(id);
    }
    EXPECT_TRUE(seen.count(0)); // 0 can be drawn
    // The -400 margin allows for about 86 s passing between the two calls at 400000 a day. The
    // +39998 margin is the largest offset seen above.
    int32_t a = NewPictureId();
    int32_t expected = PictureIdAt(Now(), 0);
    EXPECT_GE(a, expected - 400);
    EXPECT_LE(a, expected + 39998);
}

TEST(DateTime, RoundTripsAndKnownPoints) {
    // Day 0 is 30 December 1899, so noon on 1 January 1900 is 2.5 days.
    EXPECT_EQ(EncodeDateTime(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1, 12), 2.5);
    QDateTime t(QDate(2026, 12, 12), QTime(16, 30, 15));
    EXPECT_EQ(DateTimeToQt(DateTimeFromQt(t)), t);
    EXPECT_EQ(DateTimeToUnix(DateTimeFromUnix(1700000000)), 1700000000);
}

TEST(DebugTrace, ErrorTraceLeavesOutExpectedErrors) {
    std::vector<std::string> lines;
    SetTraceSink([&](const std::string& line) { lines.push_back(line); });
    KESTRA_ERROR_TRACE(EConnectionError("refused"));
    KESTRA_ERROR_TRACE(EHttpError(404, "not found"));
    KESTRA_ERROR_TRACE(EReadTimeout("slow"));
    KESTRA_ERROR_TRACE(ESocketError("reset"));
    KESTRA_ERROR_TRACE(EConvertError("abc"));
    KESTRA_ERROR_TRACE(EUrlDecodeError("bad escape"));
    KESTRA_TRACE("plain");
    SetTraceSink({});
    // Of the six errors only EUrlDecodeError reaches the sink. Error lines begin with "=" and the
    // file name, and plain lines begin with the file name and quote their text.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("=GlobalsTest.cpp: ", 0), 0u);
    EXPECT_NE(lines[0].find("<EUrlDecodeError> bad escape"), std::string::npos);
    EXPECT_EQ(lines[1].rfind("GlobalsTest.cpp:", 0), 0u);
    EXPECT_NE(lines[1].find("\"plain\""), std::string::npos);
}
