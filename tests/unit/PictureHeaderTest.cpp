#include "imaging/PictureHeader.h"
#include "PictureMaker.h"

#include <QBuffer>
#include <QImageReader>
#include <gtest/gtest.h>
#include <vector>

namespace {

TPictureHeader Read(const std::string& type, const std::string& bytes, int screenDepth = 32) {
    return ReadPictureHeader(type, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                             screenDepth);
}

QSize DecodedSize(const std::string& bytes) {
    QByteArray data = QByteArray::fromStdString(bytes);
    QBuffer buffer(&data);
    return QImageReader(&buffer).read().size();
}

struct TMadeCase {
    TPictureRecipe Recipe;
    int ScreenDepth;
    int ExpectedBpp;
};

std::vector<TMadeCase> MadeCases() {
    auto recipe = [](const char* type, int w, int h, int bpp, bool grey = false) {
        TPictureRecipe s;
        s.Type = type;
        s.Width = w;
        s.Height = h;
        s.BitsPerPixel = bpp;
        s.Grey = grey;
        return s;
    };
    return {
        {recipe("PNG", 33, 17, 1), 32, 1},       {recipe("PNG", 40, 30, 8), 32, 8},
        {recipe("PNG", 40, 30, 8, true), 32, 8}, {recipe("PNG", 300, 200, 24), 32, 24},
        {recipe("PNG", 7, 9, 32), 32, 32},       {recipe("GIF", 20, 10, 1), 32, 1},
        {recipe("GIF", 64, 48, 4), 32, 4},       {recipe("GIF", 640, 3, 8), 32, 8},
        {recipe("JPG", 81, 60, 24), 32, 24},     {recipe("JPG", 81, 60, 24), 16, 24},
        {recipe("JPG", 81, 60, 24), 8, 8},       {recipe("JPG", 50, 70, 8), 24, 24},
        {recipe("JPG", 50, 70, 8), 4, 8},
    };
}

std::string Describe(const TPictureRecipe& recipe) {
    return recipe.Type + " " + std::to_string(recipe.Width) + "x" + std::to_string(recipe.Height) +
           "x" + std::to_string(recipe.BitsPerPixel);
}

} // namespace

// The made pictures are real: Qt decodes them at their size, and the header readers give
// their size and depth (JPEG depth follows the screen, greyscale included).
TEST(PictureHeader, ReadsMadePictures) {
    for (const TMadeCase& c : MadeCases()) {
        std::string bytes = MakePicture(c.Recipe);
        ASSERT_FALSE(bytes.empty()) << Describe(c.Recipe);
        EXPECT_EQ(DecodedSize(bytes), QSize(c.Recipe.Width, c.Recipe.Height)) << Describe(c.Recipe);
        EXPECT_EQ(SniffPictureType(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                  c.Recipe.Type);
        TPictureHeader header = Read(c.Recipe.Type, bytes, c.ScreenDepth);
        ASSERT_TRUE(header.Ok()) << Describe(c.Recipe);
        EXPECT_EQ(header.Width, c.Recipe.Width) << Describe(c.Recipe);
        EXPECT_EQ(header.Height, c.Recipe.Height) << Describe(c.Recipe);
        EXPECT_EQ(header.BitsPerPixel, c.ExpectedBpp)
            << Describe(c.Recipe) << " on a screen of " << c.ScreenDepth;
    }
}

// Every prefix that ends inside the header asks for more bytes; once the header is in,
// every longer prefix gives the same answer. A comment block before the frame header (a
// large embedded preview) moves that point back.
TEST(PictureHeader, PrefixesNeedMoreUntilTheHeaderIsIn) {
    std::vector<std::pair<std::string, std::string>> files = {
        {"PNG", MakePng(30, 20, 24)}, {"PNG", MakePng(30, 20, 8, 5000)},
        {"GIF", MakeGif(30, 20, 4)},  {"GIF", MakeGif(30, 20, 4, 700)},
        {"JPG", MakeJpeg(30, 20)},    {"JPG", MakeJpeg(30, 20, 4000)},
    };
    for (const auto& [type, bytes] : files) {
        TPictureHeader full = Read(type, bytes);
        ASSERT_TRUE(full.Ok()) << type;
        bool seenOk = false;
        for (size_t length = 0; length <= bytes.size(); ++length) {
            TPictureHeader prefix = Read(type, bytes.substr(0, length));
            if (prefix.Ok()) {
                seenOk = true;
                EXPECT_EQ(prefix.Width, full.Width);
                EXPECT_EQ(prefix.Height, full.Height);
                EXPECT_EQ(prefix.BitsPerPixel, full.BitsPerPixel);
            } else {
                ASSERT_FALSE(seenOk) << type << ": no answer at " << length;
                ASSERT_EQ(prefix.Status, THeaderStatus::NeedMore) << type << " at " << length;
            }
        }
    }
    // The 4000-byte comment keeps a JPEG's frame header beyond the early check's 3 KB.
    EXPECT_EQ(Read("JPG", MakeJpeg(30, 20, 4000).substr(0, 3073)).Status, THeaderStatus::NeedMore);
    EXPECT_TRUE(Read("JPG", MakeJpeg(30, 20).substr(0, 3073)).Ok());
}

TEST(PictureHeader, DamagedHeaders) {
    std::string png = MakePng(30, 20, 24);
    std::string gif = MakeGif(30, 20, 4);
    std::string jpeg = MakeJpeg(30, 20);
    auto patched = [](std::string bytes, size_t at, std::string with) {
        return bytes.replace(at, with.size(), with);
    };
    struct Case {
        const char* What;
        std::string Type;
        std::string Bytes;
    } cases[] = {
        {"PNG signature", "PNG", patched(png, 1, "Q")},
        {"PNG first chunk not IHDR", "PNG", patched(png, 12, "IDAT")},
        {"PNG IHDR length", "PNG", patched(png, 11, "\x0E")},
        {"PNG IHDR CRC", "PNG", patched(png, 29, std::string(2, '\0'))},
        {"PNG zero width", "PNG", patched(png, 16, std::string(4, '\0'))},
        {"PNG depth 3 (CRC mended)", "PNG", std::string()},
        {"GIF version", "GIF", patched(gif, 3, "88a")},
        {"GIF trailer before any image", "GIF",
         std::string("GIF89a\x05\x00\x05\x00\x00\x00\x00;", 14)},
        {"GIF zero screen and image size", "GIF",
         std::string("GIF89a\x00\x00\x00\x00\x00\x00\x00,\0\0\0\0\0\0\0\0\0", 23)},
        {"JPEG start", "JPG", patched(jpeg, 1, "\xD9")},
        {"JPEG scan before frame", "JPG", std::string("\xFF\xD8\xFF\xDA\x00\x08", 6)},
        {"JPEG end before frame", "JPG", std::string("\xFF\xD8\xFF\xD9", 4)},
        {"JPEG segment length 1", "JPG", std::string("\xFF\xD8\xFF\xE0\x00\x01", 6)},
        {"JPEG short frame header", "JPG", std::string("\xFF\xD8\xFF\xC0\x00\x05", 6)},
        {"JPEG zero width", "JPG",
         std::string("\xFF\xD8\xFF\xC0\x00\x0B\x08\x00\x10\x00\x00\x01", 12)},
        {"JPEG junk between segments", "JPG", std::string("\xFF\xD8\x00\xFF\xC0", 5)},
        {"text", "JPG", "<html>not found</html>"},
        {"a PNG read as GIF", "GIF", png},
        {"a JPEG read as PNG", "PNG", jpeg},
        {"unknown type", "BMP", jpeg},
    };
    // Bit depth 3 is not a PNG depth; give the chunk a valid CRC so only the depth is wrong.
    std::string depth3 = patched(png, 24, "\x03\x00");
    uint32_t crc = Crc32(reinterpret_cast<const uint8_t*>(depth3.data()) + 12, 17);
    cases[5].Bytes =
        patched(depth3, 29, {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)});
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.Type, c.Bytes).Status, THeaderStatus::Damaged) << c.What;
}

TEST(PictureHeader, GifWithoutGlobalTableTakesTheFirstImage) {
    // Screen 0 x 0, no global table, a comment, then an image of 7 x 5 with 16 colours.
    std::string gif("GIF89a\x00\x00\x00\x00\x00\x00\x00", 13);
    gif += std::string("\x21\xFE\x03"
                       "abc\x00",
                       7);
    gif += std::string(",\x00\x00\x00\x00\x07\x00\x05\x00\x83", 10);
    TPictureHeader header = Read("GIF", gif);
    ASSERT_TRUE(header.Ok());
    EXPECT_EQ(header.Width, 7);
    EXPECT_EQ(header.Height, 5);
    EXPECT_EQ(header.BitsPerPixel, 4);
    EXPECT_EQ(Read("GIF", gif.substr(0, gif.size() - 1)).Status, THeaderStatus::NeedMore);
}

TEST(PictureHeader, HugeDimensionsAreReadNotRefused) {
    // The header alone does not decide whether a picture is too large to decode.
    std::string jpeg("\xFF\xD8\xFF\xC0\x00\x11\x08\xFF\xFF\xFF\xFF\x03", 12);
    TPictureHeader header = Read("JPG", jpeg);
    ASSERT_TRUE(header.Ok());
    EXPECT_EQ(header.Width, 65535);
    EXPECT_EQ(header.Height, 65535);
}

// The readers run on prefixes of data from the network: no mutation or truncation of a
// header may make them read outside the bytes given (run under the address sanitizer,
// this catches any such read) or give a size that is not positive.
TEST(PictureHeader, MutatedPrefixesNeverCrash) {
    std::vector<std::pair<std::string, std::string>> files = {
        {"PNG", MakePng(9, 9, 8)}, {"GIF", MakeGif(9, 9, 2)}, {"JPG", MakeJpeg(9, 9)}};
    const uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xC0, 0xD8, 0xDA, 0xFE, 0xFF};
    for (const auto& [type, bytes] : files) {
        size_t span = std::min<size_t>(bytes.size(), 700);
        for (size_t at = 0; at < span; ++at) {
            for (uint8_t value : values) {
                std::string mutated = bytes.substr(0, span);
                mutated[at] = char(value);
                for (size_t cut : {at + 1, span}) {
                    std::vector<uint8_t> exact(mutated.begin(), mutated.begin() + cut);
                    TPictureHeader header = ReadPictureHeader(type, exact.data(), exact.size(), 32);
                    if (header.Ok()) {
                        ASSERT_GT(header.Width, 0);
                        ASSERT_GT(header.Height, 0);
                        ASSERT_GT(header.BitsPerPixel, 0);
                    }
                }
            }
        }
    }
    EXPECT_EQ(ReadPictureHeader("PNG", nullptr, 0, 32).Status, THeaderStatus::NeedMore);
}

// A whole file is complete; every shorter prefix is not, even when a comment holds a whole
// small JPEG (as an embedded preview does) whose end marker comes before the main scan.
TEST(PictureHeader, CompletenessNeedsTheEndOfTheFile) {
    std::string small = MakeJpeg(8, 8);
    std::string withPreview = MakeJpeg(40, 30);
    std::string preview = "\xFF\xFE" + std::string(1, char((small.size() + 2) >> 8)) +
                          std::string(1, char((small.size() + 2) & 0xFF)) + small;
    withPreview.insert(2, preview);
    std::vector<std::pair<std::string, std::string>> files = {
        {"PNG", MakePng(30, 20, 8)},
        {"GIF", MakeGif(30, 20, 4, 300)},
        {"JPG", MakeJpeg(30, 20)},
        {"JPG", withPreview},
    };
    for (const auto& [type, bytes] : files) {
        auto complete = [&type = type](const std::string& b) {
            return IsPictureComplete(type, reinterpret_cast<const uint8_t*>(b.data()), b.size());
        };
        EXPECT_TRUE(complete(bytes)) << type;
        EXPECT_TRUE(complete(bytes + "trailing junk")) << type;
        for (size_t length = 0; length < bytes.size(); ++length)
            ASSERT_FALSE(complete(bytes.substr(0, length))) << type << " cut at " << length;
    }
    EXPECT_TRUE(Read("JPG", withPreview).Ok());
    EXPECT_EQ(Read("JPG", withPreview).Width, 40);
}
