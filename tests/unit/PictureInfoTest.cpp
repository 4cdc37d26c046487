/*
 * Unit tests for TPictureInfo, which covers the file types, names, info texts and storage paths it
 * derives from a picture's URLs and fields, whether a TFilter accepts it, and how MakeSrcPicPath
 * picks and reserves a file in a search's folder. The helper Picture builds picture 7 of search 3.
 * TStorage points the global IniOptions.Dir at a temporary folder and makes the folder of search 3
 * there, so the naming tests can create files in it. Tests that set IniOptions.Dir themselves
 * reset it to empty afterwards, so no test inherits another's storage root.
 */
#include "core/PictureInfo.h"
#include "TempDir.h"
#include "core/Errors.h"
#include "core/Filter.h"
#include "core/Globals.h"
#include "core/PicFileName.h"
#include "core/SearchInfo.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {
// The fixed ids matter: 7 is the name a unique pattern or an empty URL name falls back to, and 3
// selects the folder TStorage makes.
TPictureInfo Picture(const std::string& srcUrl, const std::string& thumbUrl = "") {
    TPictureInfo info;
    info.PictureId = 7;
    info.SearchId = 3;
    info.SrcPicUrl = srcUrl;
    info.ThumbUrl = thumbUrl;
    return info;
}

// A storage root in a temporary folder with the folder of search 3 made, as a started
// search leaves it.
class TStorage {
public:
    // IniOptions.Dir must be set before GetStorageDir is called, since the folder is derived from
    // it; the search gets id 3 and URL-based naming so it matches that folder.
    TStorage() {
        IniOptions.Dir = Temp.Path();
        Folder = GetStorageDir() + "3/";
        fs::create_directories(Folder);
        Search.SearchId = 3;
        Search.PicNamePattern = PicNameFromUrl;
    }
    // Clearing the global root keeps later tests from resolving paths into this test's temporary
    // folder.
    ~TStorage() { IniOptions.Dir = ""; }
    TTempDir Temp;
    std::string Folder;
    TSearchInfo Search;
};
} // namespace

// The cases show that .jpeg and .jpg both give JPG, case and a query string are ignored, and only
// JPG, PNG and GIF are known; .bmp, no extension, or an extension that is not last (a.gif.php)
// give an empty type.
TEST(PictureInfo, FileTypeFromUrl) {
    struct Case {
        const char *Url, *Type;
    } cases[] = {
        {"", ""},
        {"http://h.com/a.jpeg", "JPG"},
        {"http://h.com/a.JPG?x=1", "JPG"},
        {"http://h.com/a.png", "PNG"},
        {"http://h.com/a.Gif", "GIF"},
        {"http://h.com/a.bmp", ""},
        {"http://h.com/pic", ""},
        {"http://h.com/a.gif.php", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TPictureInfo::FileTypeFromUrl(c.Url), c.Type) << c.Url;
}

TEST(PictureInfo, TypesFillLazilyFromEitherUrl) {
    // A thumbnail URL without an extension keeps the type its adapter set.
    TPictureInfo google = Picture("", "http://t.example.com/images?q=tbn:abc");
    // With no source URL, the source type is taken from the thumbnail type the adapter set, even
    // though the thumbnail URL has no extension.
    google.SetThumbType("JPG");
    EXPECT_EQ(google.GetThumbType(), "JPG");
    EXPECT_EQ(google.GetSrcPicType(), "JPG");

    TPictureInfo thumbOnly = Picture("", "http://t.example.com/x.png");
    EXPECT_EQ(thumbOnly.GetSrcPicType(), "PNG");
    // A derived type is stored in the lazy field, not only returned.
    EXPECT_EQ(thumbOnly.SrcPicType.Get(), "PNG");

    TPictureInfo sourceOnly = Picture("http://h.com/x.gif");
    EXPECT_EQ(sourceOnly.GetThumbType(), "GIF");

    TPictureInfo none = Picture("");
    EXPECT_EQ(none.GetSrcPicType(), "");
    EXPECT_EQ(none.GetThumbType(), "");
    // An empty result is not cached, so a URL set later is still read on the next call.
    none.ThumbUrl = "http://t.example.com/x.jpeg"; // an empty type was not remembered
    EXPECT_EQ(none.GetSrcPicType(), "JPG");
}

// The name is the last path segment of the source URL, or of the thumbnail URL when there is none,
// decoded twice: %2520 becomes %20 and then a space, and the query stays on the name.
TEST(PictureInfo, PicNameFromTheUrlDecodedTwice) {
    EXPECT_EQ(Picture("http://h.com/dir/my%2520pic.jpg?x=1").GetPicName(), "my pic.jpg?x=1");
    // First decoding gives "thumb+1", and the second turns the plus into a space.
    EXPECT_EQ(Picture("", "http://t.com/thumb%2B1.jpg").GetPicName(), "thumb 1.jpg");
    TPictureInfo named = Picture("http://h.com/a.jpg");
    named.SetPicName("stored.jpg");
    EXPECT_EQ(named.GetPicName(), "stored.jpg");
    // A lone % that cannot be decoded throws instead of giving a raw name.
    EXPECT_THROW(Picture("http://h.com/100%.jpg").GetPicName(), EUrlDecodeError);
}

// InfoText appends "WxH" only when both sizes are nonzero, then "xDb" or "Db" for the depth, then
// a space and the type; 800, 0, 8 with PNG gives "8b PNG" because the lone width is dropped. With
// no size and no depth nothing is appended, even with a known type.
TEST(PictureInfo, InfoAndSizeTexts) {
    struct Case {
        int Width, Height, Depth;
        const char *Url, *Appended;
    } cases[] = {
        {800, 600, 24, "http://h.com/a.jpg", "800x600x24b JPG"},
        {640, 480, 0, "http://h.com/a.gif", "640x480 GIF"},
        {0, 0, 8, "http://h.com/a.png", "8b PNG"},
        {800, 0, 8, "http://h.com/a.png", "8b PNG"},
        {800, 600, 0, "http://h.com/a", "800x600 "},
        {0, 0, 0, "http://h.com/a.jpg", ""},
        {800, 0, 0, "http://h.com/a.jpg", ""},
    };
    for (const Case& c : cases) {
        TPictureInfo info = Picture(c.Url);
        info.SrcPicWidth = c.Width;
        info.SrcPicHeight = c.Height;
        info.SrcPicBPP = c.Depth;
        EXPECT_EQ(info.InfoText("Hint: "), std::string("Hint: ") + c.Appended);
    }
    TPictureInfo info = Picture("http://h.com/a.jpg");
    EXPECT_EQ(info.SizeText("unknown"), "unknown");
    // SizeText returns the fallback while SrcPicSize is 0, otherwise the size in KB.
    info.SrcPicSize = 120;
    EXPECT_EQ(info.SizeText("unknown"), "120 KB");
}

// Both paths lie under <root>/kestra-download/<search id>/; the thumbnail name is the picture id,
// kept negative, plus the upper-case type, and the source name is SaveAs.
TEST(PictureInfo, PathsBelowTheStorageRoot) {
    IniOptions.Dir = "/pics";
    TPictureInfo info = Picture("http://h.com/a.png");
    info.PictureId = -5;
    info.SaveAs = "a.png";
    EXPECT_EQ(info.ThumbPath(), "/pics/kestra-download/3/thumbnails/-5.PNG");
    EXPECT_EQ(info.SrcPicPath(), "/pics/kestra-download/3/a.png");
    IniOptions.Dir = "";
}

TEST(PictureInfo, CopyKeepsEveryField) {
    TPictureInfo info = Picture("http://h.com/a.png", "http://t.com/b.gif");
    // Calling the getter fills the lazy SrcPicType, so the copy is checked for derived values as
    // well as set ones.
    info.GetSrcPicType();
    info.SaveAs = "a.png";
    info.IsSrcPicDownloading = true;
    info.SrcPicCreationDate = 40000.25;
    TPictureInfo copy(info);
    EXPECT_EQ(copy.SrcPicType.Get(), "PNG");
    EXPECT_EQ(copy.SaveAs.Get(), "a.png");
    EXPECT_TRUE(copy.IsSrcPicDownloading);
    EXPECT_EQ(copy.SrcPicCreationDate, 40000.25);
    EXPECT_EQ(copy.ThumbUrl, info.ThumbUrl);
}

// Zero width, height and size count as unknown and pass every limit, a minimum is inclusive (100
// passes, 99 fails), and a type the filter does not know passes. For suffixes, a generic label
// such as COM before a listed country code is accepted, listing GOV still rejects a .gov host, and
// no source URL skips the check.
TEST(PictureInfo, Acceptance) {
    using Setup = std::function<void(TFilter&)>;
    struct Case {
        const char* What;
        int Width, Height, Size;
        const char* Url;
        Setup Filter;
        bool Accepted;
    } cases[] = {
        {"unknown values pass every limit", 0, 0, 0, "http://h.com/a.jpg",
         [](TFilter& f) { f.MinWidth = f.MinHeight = f.MinFileSize = 100; }, true},
        {"below the least width", 99, 0, 0, "http://h.com/a.jpg",
         [](TFilter& f) { f.MinWidth = 100; }, false},
        {"at the least width", 100, 0, 0, "http://h.com/a.jpg",
         [](TFilter& f) { f.MinWidth = 100; }, true},
        {"above the largest height", 0, 501, 0, "http://h.com/a.jpg",
         [](TFilter& f) { f.MaxHeight = 500; }, false},
        {"above the largest size", 0, 0, 301, "http://h.com/a.jpg",
         [](TFilter& f) { f.MaxFileSize = 300; }, false},
        {"a refused type", 0, 0, 0, "http://h.com/a.gif", [](TFilter& f) { f.IsGetGif = false; },
         false},
        {"an unknown type passes", 0, 0, 0, "http://h.com/a.php",
         [](TFilter& f) { f.IsGetJpg = f.IsGetPng = f.IsGetGif = false; }, true},
        {"GOV is never a generic domain", 0, 0, 0, "http://www.nasa.gov/a.jpg",
         [](TFilter& f) { f.Postfixs = {"GOV"}; }, false},
        {"country suffix", 0, 0, 0, "http://www.example.de/a.jpg",
         [](TFilter& f) { f.Postfixs = {"DE"}; }, true},
        {"generic domain with a country", 0, 0, 0, "http://www.example.com.de/a.jpg",
         [](TFilter& f) { f.Postfixs = {"DE"}; }, true},
        {"suffix not in the list", 0, 0, 0, "http://www.example.com/a.jpg",
         [](TFilter& f) { f.Postfixs = {"DE"}; }, false},
        {"generic domain in the list", 0, 0, 0, "http://www.example.com/a.jpg",
         [](TFilter& f) {
             f.Postfixs = {"DE", "COM"};
         },
         true},
        {"no source address skips the suffixes", 0, 0, 0, "",
         [](TFilter& f) { f.Postfixs = {"DE"}; }, true},
    };
    for (const Case& c : cases) {
        TFilter filter;
        // All three types are on before each case's setup, so only the case's own change decides;
        // the thumbnail URL has no extension and adds no type.
        filter.IsGetJpg = filter.IsGetPng = filter.IsGetGif = true;
        c.Filter(filter);
        TPictureInfo info = Picture(c.Url, "http://t.com/t");
        info.SrcPicWidth = c.Width;
        info.SrcPicHeight = c.Height;
        info.SrcPicSize = c.Size;
        EXPECT_EQ(info.IsAccepted(&filter), c.Accepted) << c.What;
    }
    // A null filter accepts any picture.
    EXPECT_TRUE(Picture("http://h.com/a.gif").IsAccepted(nullptr));
}

// With the unique pattern the name is the id plus the upper-case type ("7.JPG" from a.jpeg) and no
// file is reserved; any other pattern leaves SaveAs empty and returns the folder alone.
TEST(PictureInfo, UniqueNamesNeedNoFile) {
    TStorage storage;
    storage.Search.PicNamePattern = PicNameUnique;
    TPictureInfo info = Picture("http://h.com/a.jpeg");
    EXPECT_EQ(info.MakeSrcPicPath(storage.Search), storage.Folder + "7.JPG");
    EXPECT_FALSE(fs::exists(storage.Folder + "7.JPG"));

    // Any other pattern gives no name.
    storage.Search.PicNamePattern = "2";
    TPictureInfo other = Picture("http://h.com/a.jpeg");
    EXPECT_EQ(other.MakeSrcPicPath(storage.Search), storage.Folder);
    EXPECT_TRUE(other.SaveAs.Empty());
}

// A taken name gets a "(n)" prefix counted from 1, so with b.jpg and (1)b.jpg present the pick is
// (2)b.jpg, reserved as an empty file; a second call reuses SaveAs. A missing search folder throws
// EFileError.
TEST(PictureInfo, NamesFromTheUrlAreNumberedAndReserved) {
    TStorage storage;
    ASSERT_TRUE(WriteWholeFile(storage.Folder + "b.jpg", "x"));
    ASSERT_TRUE(WriteWholeFile(storage.Folder + "(1)b.jpg", "x"));
    TPictureInfo info = Picture("http://h.com/b.jpg");
    EXPECT_EQ(info.MakeSrcPicPath(storage.Search), storage.Folder + "(2)b.jpg");
    EXPECT_TRUE(fs::exists(storage.Folder + "(2)b.jpg"));
    EXPECT_EQ(fs::file_size(storage.Folder + "(2)b.jpg"), 0u);
    // A chosen name is kept.
    EXPECT_EQ(info.MakeSrcPicPath(storage.Search), storage.Folder + "(2)b.jpg");
    EXPECT_FALSE(fs::exists(storage.Folder + "(3)b.jpg"));

    EXPECT_THROW(Picture("http://h.com/100%.jpg").MakeSrcPicPath(storage.Search), EUrlDecodeError);
    storage.Search.SearchId = 4; // its folder was never made
    EXPECT_THROW(Picture("http://h.com/c.jpg").MakeSrcPicPath(storage.Search), EFileError);
}

// The expected names show separators, NUL bytes, invalid UTF-8 bytes and leading dots each
// replaced by _, valid UTF-8 kept, and an empty name replaced by the id. A 300-character stem is
// cut to 251 so the name is 255 characters, and the numbered copy "(1)" takes its room from the
// stem, not from the extension.
TEST(PictureInfo, NamesFromTheUrlAlwaysLieInsideTheSearchFolder) {
    TStorage storage;
    std::string longName(300, 'a');
    struct Case {
        std::string Url, SaveAs;
    } cases[] = {
        {"http://h.com/..%252F..%252Fetc%252Fpasswd", "___.._etc_passwd"},
        {"http://h.com/..", "__"},
        {"http://h.com/a%255Cb.jpg", "a_b.jpg"},
        {"http://h.com/a%2500c.jpg", "a_c.jpg"},
        {"http://h.com/%25FF%25FEx.jpg", "__x.jpg"},
        {"http://h.com/caf%25C3%25A9.jpg", "caf\xC3\xA9.jpg"},
        {"http://h.com/", "7"},
        {"http://h.com/" + longName + ".jpg", std::string(251, 'a') + ".jpg"},
        {"http://h.com/" + longName + ".jpg", "(1)" + std::string(248, 'a') + ".jpg"},
    };
    for (const Case& c : cases) {
        TPictureInfo info = Picture(c.Url);
        std::string path = info.MakeSrcPicPath(storage.Search);
        EXPECT_EQ(info.SaveAs.Get(), c.SaveAs) << c.Url;
        EXPECT_EQ(path, storage.Folder + info.SaveAs.Get());
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
        // The folder ends in a slash, so its parent_path is the folder itself: the file must sit
        // directly in it.
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(storage.Folder).parent_path());
    }
    EXPECT_FALSE(fs::exists(storage.Temp.Path() + "/etc"));
}

// Distinct paths from eight simultaneous callers show that reserving a free name is exclusive
// between threads.
TEST(PictureInfo, WorkersNamingTheSamePictureAtOnceGetDistinctFiles) {
    TStorage storage;
    constexpr int Workers = 8;
    std::vector<std::string> paths(Workers);
    std::vector<std::thread> threads;
    for (int w = 0; w < Workers; ++w) {
        threads.emplace_back([&, w] {
            TPictureInfo info = Picture("http://h.com/same.jpg");
            paths[w] = info.MakeSrcPicPath(storage.Search);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), size_t(Workers));
}
