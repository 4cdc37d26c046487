#include "imaging/ThumbData.h"
#include "PictureMaker.h"
#include "TestDatabase.h"
#include "TestPaths.h"
#include "core/DebugTrace.h"
#include "core/Globals.h"
#include "web/SourcePicInfo.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <gtest/gtest.h>
#include <optional>

namespace {

QSize FileImageSize(const std::string& path) {
    return QImageReader(QString::fromStdString(path)).size();
}

// The first entry of a JPEG's first quantisation table: 3 at quality 90, 8 at 75.
int FirstQuantValue(const std::string& jpeg) {
    size_t dqt = jpeg.find("\xFF\xDB");
    return dqt == std::string::npos ? -1 : static_cast<unsigned char>(jpeg[dqt + 5]);
}

// A PNG of exactly size bytes: the picture plus a comment chunk (20 bytes of framing).
std::string PngOfSize(int width, int height, size_t size) {
    TPictureRecipe recipe;
    recipe.Type = "PNG";
    recipe.Width = width;
    recipe.Height = height;
    recipe.Noise = false;
    size_t plain = MakePicture(recipe).size();
    EXPECT_LT(plain + 20, size) << "the plain PNG is already too large";
    recipe.CommentBytes = size - plain - 20;
    std::string png = MakePicture(recipe);
    EXPECT_EQ(png.size(), size);
    return png;
}

class ThumbData : public ::testing::Test {
protected:
    TTestDatabase Db;

    void SetUp() override {
        IniOptions.Dir = ""; // the storage root lies in the test database's folder
        IniOptions.ThumbWidth = 72;
        IniOptions.ThumbHeight = 48;
        SetScreenColorDepth(32);
        SetTraceSink([](const std::string&) {}); // broken pictures are traced on purpose
    }
    void TearDown() override {
        SetTraceSink({});
        SetScreenColorDepth(0);
    }

    // A record of search 7 whose files are saved as "<id>.<type>" in the search's folder.
    TPictureInfoPtr Record(const std::string& srcType, const std::string& thumbType,
                           int pictureId = 123) {
        auto record = std::make_shared<TPictureInfo>();
        record->PictureId = pictureId;
        record->SearchId = 7;
        record->SetSrcPicType(srcType);
        record->SetThumbType(thumbType);
        record->SaveAs = std::to_string(pictureId) + "." + srcType;
        Db.Exec("insert into Picture (PictureId, SearchId) values (" + std::to_string(pictureId) +
                ", 7)");
        return record;
    }
    static void Put(const std::string& path, const std::string& bytes) {
        QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
        ASSERT_TRUE(WriteWholeFile(path, bytes)) << path;
    }
    std::string Dims(int pictureId) const {
        return Db.QueryText("select SrcPicWidth || 'x' || SrcPicHeight || 'x' || SrcPicBPP "
                            "from Picture where PictureId = " +
                            std::to_string(pictureId));
    }
    // What a load measured, as Dims writes it; "none" when it measured nothing.
    static std::string Text(const std::optional<TSourceDims>& dims) {
        if (!dims)
            return "none";
        return std::to_string(dims->Width) + "x" + std::to_string(dims->Height) + "x" +
               std::to_string(dims->BPP);
    }
    static QSize ThumbSize(const TThumbData& holder) {
        return holder.Thumbnail ? holder.Thumbnail->Image().size() : QSize();
    }
};

} // namespace

TEST(Graphic, CreateGraphicTakesExactTypeNames) {
    struct Case {
        const char* Type;
        bool Made;
        TGraphicKind Kind;
    } cases[] = {
        {"GIF", true, TGraphicKind::Gif},
        {"PNG", true, TGraphicKind::Png},
        {"JPG", true, TGraphicKind::Jpeg},
        {"jpg", false, {}},
        {"JPEG", false, {}},
        {"BMP", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        TGraphicPtr graphic = CreateGraphic(c.Type);
        ASSERT_EQ(graphic != nullptr, c.Made) << c.Type;
        if (graphic) {
            EXPECT_EQ(graphic->Kind(), c.Kind) << c.Type;
        }
    }
}

// Sizes are exact: the limiting side meets the box, the other is truncated; smaller
// pictures are enlarged; a side that truncates to nothing keeps one pixel.
TEST(Graphic, FitGraphicSizes) {
    struct Case {
        int W, H, BoxW, BoxH, FitW, FitH;
    } cases[] = {
        {640, 480, 72, 48, 64, 48}, {123, 457, 72, 48, 12, 48}, {30, 20, 72, 48, 72, 48},
        {81, 60, 80, 60, 80, 59},   {80, 60, 80, 60, 80, 60},   {4000, 3000, 72, 48, 64, 48},
        {1000, 3, 72, 48, 72, 1},   {3, 1000, 72, 48, 1, 48},   {1, 5000, 80, 60, 1, 60},
    };
    for (const Case& c : cases) {
        // The pixels may be a reduced decode; the fit follows the picture's own size.
        TGraphic picture(TGraphicKind::Jpeg);
        picture.SetDecoded(PatternImage(40, 30, QImage::Format_RGB32, false), QSize(c.W, c.H), 24,
                           QByteArray("jpeg bytes"));
        ASSERT_TRUE(FitGraphic(picture, c.BoxW, c.BoxH));
        EXPECT_EQ(picture.Image().size(), QSize(c.FitW, c.FitH)) << c.W << "x" << c.H;
        EXPECT_EQ(QSize(picture.Width(), picture.Height()), QSize(c.FitW, c.FitH));
        EXPECT_EQ(picture.Kind(), TGraphicKind::Jpeg);
        EXPECT_EQ(picture.BitsPerPixel(), 24);
        EXPECT_TRUE(picture.Data().isEmpty()) << "a fitted JPEG is encoded again when saved";
    }
    TGraphic empty(TGraphicKind::Png);
    EXPECT_FALSE(FitGraphic(empty, 72, 48));
}

// Every file of tests/data: the sound ones load, the broken ones give none.
TEST(Graphic, BrokenTestPicturesGiveNone) {
    SetTraceSink([](const std::string&) {});
    struct Case {
        const char* File;
        const char* Type;
        bool Loads;
    } cases[] = {
        {"good.jpg", "JPG", true},         {"good.png", "PNG", true},
        {"good.gif", "GIF", true},         {"truncated.jpg", "JPG", false},
        {"truncated.png", "PNG", false},   {"truncated.gif", "GIF", false},
        {"header-only.jpg", "JPG", false}, {"png-inside.jpg", "JPG", false},
        {"jpeg-inside.gif", "GIF", false}, {"empty.jpg", "JPG", false},
        {"error-page.jpg", "JPG", false},  {"huge.png", "PNG", false},
        {"huge.gif", "GIF", false},        {"huge.jpg", "JPG", false},
    };
    for (const Case& c : cases) {
        QFile file(QString::fromStdString(TestDataDir() + "/" + c.File));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.File;
        TGraphicPtr picture = LoadGraphicFromStream(c.Type, file, QSize(80, 60));
        EXPECT_EQ(picture != nullptr, c.Loads) << c.File;
        if (picture) {
            EXPECT_EQ(QSize(picture->Width(), picture->Height()), QSize(16, 12)) << c.File;
        }
    }
    SetTraceSink({});
}

// A file at or below its threshold is not read: the thumbnail falls back to the source,
// and a source at the threshold gives nothing.
TEST_F(ThumbData, FileSizeThresholds) {
    struct Case {
        size_t ThumbBytes; // 0: no thumbnail file
        size_t SourceBytes;
        bool Loads;
        QSize Fitted; // 48 x 48 from the 10 x 10 thumbnail, 72 x 36 from the 100 x 50 source
    } cases[] = {
        {512, 2049, true, {72, 36}}, {513, 2049, true, {48, 48}}, {0, 2048, false, {}},
        {0, 2049, true, {72, 36}},   {512, 2048, false, {}},
    };
    int id = 100;
    for (const Case& c : cases) {
        TPictureInfoPtr record = Record("PNG", "PNG", ++id);
        if (c.ThumbBytes)
            Put(record->ThumbPath(), PngOfSize(10, 10, c.ThumbBytes));
        Put(record->SrcPicPath(), PngOfSize(100, 50, c.SourceBytes));
        TThumbData holder;
        holder.PicInfo = record;
        EXPECT_EQ(LoadThumbnail(holder), c.Loads) << c.ThumbBytes << "/" << c.SourceBytes;
        EXPECT_EQ(ThumbSize(holder), c.Fitted) << c.ThumbBytes << "/" << c.SourceBytes;
    }
}

// A JPEG source without a thumbnail file writes one: the source's own bytes when it fits
// 80 x 60, else a copy fitted into 80 x 60 at quality 90. A large source is decoded at
// reduced size, yet the fitted sizes and the stored measurements are the picture's own.
TEST_F(ThumbData, JpegSourceWritesThumbnailFile) {
    struct Case {
        int W, H;
        QSize ThumbFile;
        QSize Listed;
    } cases[] = {
        {80, 60, {80, 60}, {64, 48}},
        {81, 60, {80, 59}, {64, 48}},
        {1600, 1200, {80, 60}, {64, 48}},
        {300, 2000, {9, 60}, {7, 48}},
    };
    int id = 200;
    for (const Case& c : cases) {
        TPictureInfoPtr record = Record("JPG", "JPG", ++id);
        std::string source = MakeJpeg(c.W, c.H);
        Put(record->SrcPicPath(), source);
        TThumbData holder;
        holder.PicInfo = record;
        std::optional<TSourceDims> measured;
        ASSERT_TRUE(LoadThumbnail(holder, &measured)) << c.W << "x" << c.H;
        EXPECT_EQ(ThumbSize(holder), c.Listed) << c.W << "x" << c.H;
        std::string thumbFile = ReadWholeFile(record->ThumbPath());
        EXPECT_EQ(FileImageSize(record->ThumbPath()), c.ThumbFile) << c.W << "x" << c.H;
        if (c.W <= 80 && c.H <= 60)
            EXPECT_EQ(thumbFile, source) << "copied byte for byte";
        else
            EXPECT_EQ(FirstQuantValue(thumbFile), 3) << "written at quality 90";
        EXPECT_EQ(Text(measured), std::to_string(c.W) + "x" + std::to_string(c.H) + "x24");
        EXPECT_EQ(Dims(id), "0x0x0") << "loading measures; the caller stores";
    }
}

// Only JPEG sources write thumbnail files; others still give a fitted thumbnail, and a
// thumbnail file of another type than JPG is not written from a JPEG.
TEST_F(ThumbData, OtherSourcesWriteNoThumbnailFile) {
    struct Case {
        std::string SrcType, ThumbType, Bytes, StoredDims;
    } cases[] = {
        {"PNG", "PNG", MakePng(120, 90, 8), "120x90x8"},
        {"GIF", "GIF", MakeGif(120, 90, 4), "120x90x4"},
        {"JPG", "GIF", MakeJpeg(120, 90), "120x90x24"},
    };
    int id = 300;
    for (const Case& c : cases) {
        TPictureInfoPtr record = Record(c.SrcType, c.ThumbType, ++id);
        Put(record->SrcPicPath(), c.Bytes);
        TThumbData holder;
        holder.PicInfo = record;
        std::optional<TSourceDims> measured;
        ASSERT_TRUE(LoadThumbnail(holder, &measured)) << c.SrcType;
        EXPECT_EQ(ThumbSize(holder), QSize(64, 48)) << c.SrcType;
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(record->ThumbPath())))
            << c.SrcType << " thumbnail " << c.ThumbType;
        EXPECT_EQ(Text(measured), c.StoredDims) << c.SrcType;
        EXPECT_EQ(Dims(id), "0x0x0") << c.SrcType << ": loading measures; the caller stores";
    }
}

TEST_F(ThumbData, SmallThumbnailIsEnlargedToTheBox) {
    TPictureInfoPtr record = Record("JPG", "PNG");
    Put(record->ThumbPath(), MakePng(30, 20, 24, 600));
    TThumbData holder;
    holder.PicInfo = record;
    std::optional<TSourceDims> measured;
    ASSERT_TRUE(LoadThumbnail(holder, &measured));
    EXPECT_EQ(ThumbSize(holder), QSize(72, 48));
    EXPECT_EQ(Text(measured), "none") << "a thumbnail is not measured";
}

// Known measurements are not taken again; a depth of 0 is measured every time the values
// differ from the record's; a JPEG's depth follows the screen.
TEST_F(ThumbData, SourceMeasurements) {
    struct Case {
        const char* What;
        int KnownW, KnownH, KnownBpp, Screen;
        std::string Stored;
    } cases[] = {
        {"all three known", 640, 480, 24, 32, "1x1x1"},
        {"depth unknown", 640, 480, 0, 32, "200x100x24"},
        {"screen of 8 bits", 0, 0, 0, 8, "200x100x8"},
        {"screen of 16 bits", 0, 0, 0, 16, "200x100x24"},
    };
    int id = 400;
    for (const Case& c : cases) {
        TPictureInfoPtr record = Record("JPG", "JPG", ++id);
        record->SrcPicWidth = c.KnownW;
        record->SrcPicHeight = c.KnownH;
        record->SrcPicBPP = c.KnownBpp;
        Put(record->SrcPicPath(), MakeJpeg(200, 100));
        SetScreenColorDepth(c.Screen);
        // A mark in the row shows whether a measurement was stored.
        Db.Exec("update Picture set SrcPicWidth = 1, SrcPicHeight = 1, SrcPicBPP = 1 "
                "where PictureId = " +
                std::to_string(id));
        TGraphicPtr picture = LoadPicture(*record, false);
        ASSERT_TRUE(picture) << c.What;
        UpdateSourcePicInfo(*picture, *record);
        EXPECT_EQ(Dims(id), c.Stored) << c.What;
        // The record in memory keeps its values; loading again measures again.
        EXPECT_EQ(record->SrcPicBPP, c.KnownBpp);
        Db.Exec("update Picture set SrcPicBPP = 1 where PictureId = " + std::to_string(id));
        UpdateSourcePicInfo(*picture, *record);
        EXPECT_EQ(Dims(id), c.Stored) << c.What << ", measured again";
    }
}

// Broken files in the storage folder: a thumbnail that is not of its type falls back to the
// source; with no usable source either the item cannot be shown.
TEST_F(ThumbData, BrokenFilesFallBackOrFail) {
    std::string bigJpeg = MakeJpeg(200, 150);
    std::string html = "<html>" + std::string(700, ' ') + "</html>";
    struct Case {
        const char* What;
        std::string Thumb, Source;
        bool Loads;
    } cases[] = {
        {"thumbnail not a JPEG, sound source", html, bigJpeg, true},
        {"thumbnail a PNG, sound source", MakePng(30, 30, 24, 600), bigJpeg, true},
        {"both broken", html, bigJpeg.substr(0, bigJpeg.size() / 2), false},
        {"thumbnail cut, source a GIF", bigJpeg.substr(0, 800), MakeGif(100, 100, 8), false},
        {"no thumbnail, source empty", "", "", false},
    };
    int id = 500;
    for (const Case& c : cases) {
        TPictureInfoPtr record = Record("JPG", "JPG", ++id);
        if (!c.Thumb.empty())
            Put(record->ThumbPath(), c.Thumb);
        Put(record->SrcPicPath(), c.Source);
        TThumbData holder;
        holder.PicInfo = record;
        EXPECT_EQ(LoadThumbnail(holder), c.Loads) << c.What;
        EXPECT_EQ(holder.Thumbnail != nullptr, c.Loads) << c.What;
    }
}

TEST_F(ThumbData, LoadAnyPicturePrefersAndFallsBack) {
    TPictureInfoPtr record = Record("PNG", "PNG");
    Put(record->ThumbPath(), MakePng(10, 10, 24, 600));
    Put(record->SrcPicPath(), MakePng(100, 50, 24, 3000));
    EXPECT_EQ(LoadAnyPicture(*record, false)->Width(), 100);
    EXPECT_EQ(LoadAnyPicture(*record, true)->Width(), 10);
    QFile::remove(QString::fromStdString(record->SrcPicPath()));
    EXPECT_EQ(LoadAnyPicture(*record, false)->Width(), 10);
    QFile::remove(QString::fromStdString(record->ThumbPath()));
    EXPECT_EQ(LoadAnyPicture(*record, false), nullptr);
    // A full picture for the viewer is never reduced.
    TPictureInfoPtr big = Record("JPG", "JPG", 124);
    Put(big->SrcPicPath(), MakeJpeg(1600, 1200));
    EXPECT_EQ(LoadAnyPicture(*big, false)->Image().size(), QSize(1600, 1200));
}

TEST_F(ThumbData, FreeThumbDataReleasesBoth) {
    TPictureInfoPtr record = Record("JPG", "JPG");
    Put(record->SrcPicPath(), MakeJpeg(100, 100));
    TThumbData holder;
    holder.PicInfo = record;
    ASSERT_TRUE(LoadThumbnail(holder));
    FreeThumbData(holder);
    EXPECT_EQ(holder.PicInfo, nullptr);
    EXPECT_EQ(holder.Thumbnail, nullptr);
    EXPECT_EQ(record.use_count(), 1);
    EXPECT_FALSE(LoadThumbnail(holder)) << "a holder without a record shows nothing";
}

// Only files that are missing or damaged count against a picture: one that loads but
// cannot be made into a thumbnail (a box with no room, as options set in memory may give)
// says nothing about its files.
TEST_F(ThumbData, OnlyMissingOrBrokenFilesGiveNoPicture) {
    struct Case {
        const char* What;
        int Width, Height;
        std::string Thumb, Source;
        TThumbnailOutcome Outcome;
    } cases[] = {
        {"sound files", 72, 48, MakeJpeg(60, 40), MakeJpeg(200, 150), TThumbnailOutcome::Made},
        {"no width", 0, 48, MakeJpeg(60, 40), MakeJpeg(200, 150), TThumbnailOutcome::NotMade},
        {"negative height", 72, -5, "", MakeJpeg(200, 150), TThumbnailOutcome::NotMade},
        {"no files", 0, 0, "", "", TThumbnailOutcome::NoPicture},
        {"damaged files", 72, 48, std::string(900, 'x'), std::string(3000, 'x'),
         TThumbnailOutcome::NoPicture},
    };
    int id = 600;
    for (const Case& c : cases) {
        IniOptions.ThumbWidth = c.Width;
        IniOptions.ThumbHeight = c.Height;
        TPictureInfoPtr record = Record("JPG", "JPG", ++id);
        if (!c.Thumb.empty())
            Put(record->ThumbPath(), c.Thumb);
        if (!c.Source.empty())
            Put(record->SrcPicPath(), c.Source);
        TThumbData holder;
        holder.PicInfo = record;
        EXPECT_EQ(MakeThumbnail(holder), c.Outcome) << c.What;
        EXPECT_EQ(holder.Thumbnail != nullptr, c.Outcome == TThumbnailOutcome::Made) << c.What;
    }
}
