/*
 * Turns a TPictureRecipe into the bytes of a JPEG, PNG or GIF file. MakePicture picks the maker
 * from Type. For JPEG and PNG, PatternImage draws the pixels, QImageWriter encodes them into
 * memory, and a comment block is then spliced in after the format's first header. GIF is built
 * byte by byte: header, fixed palette, optional comment extension and LZW data. Every TNoise
 * starts from the same state, so a recipe always gives the same pixels. An empty string means the
 * recipe could not be made, and WritePicture and the shorthands pass that on.
 */
#include "PictureMaker.h"

#include "TempDir.h"
#include "imaging/PictureHeader.h"

#include <QBuffer>
#include <QImageWriter>
#include <cstdint>
#include <vector>

namespace {

// A small generator of its own, so one TPictureRecipe always gives the same bytes.
class TNoise {
public:
    // A linear congruential step that wraps modulo 2^32 through unsigned overflow. Only the top
    // byte is returned, because the low bits of such a generator repeat with short periods.
    uint8_t Next() {
        State_ = State_ * 1664525u + 1013904223u;
        return uint8_t(State_ >> 24);
    }

private:
    // A fixed starting state, so each new TNoise yields the same sequence.
    uint32_t State_ = 12345;
};

// Most significant byte first, as PNG length and CRC fields are stored; 13 becomes 00 00 00 0D.
std::string BigEndian32(uint32_t value) {
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// Encodes into an in-memory buffer, with quality -1 leaving the writer's default. Returns empty
// when the writer reports failure, and every caller treats that as a picture that cannot be made.
std::string Encode(const QImage& image, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return bytes.toStdString();
}

// JPEG comment segments (FF FE), each holding at most 65533 bytes, right after SOI.
std::string InsertJpegComment(const std::string& jpeg, size_t commentBytes) {
    std::string segments;
    // Each segment holds the FF FE marker, a big-endian length that counts its own two bytes, then
    // the payload. 70000 bytes give one segment of 65533 and one of 4467.
    while (commentBytes > 0) {
        size_t part = std::min<size_t>(commentBytes, 65533);
        segments += "\xFF\xFE";
        segments += char((part + 2) >> 8);
        segments += char((part + 2) & 0xFF);
        segments.append(part, 'c');
        commentBytes -= part;
    }
    // Splices after the two-byte SOI, so the comment comes before every other segment. With zero
    // bytes, segments is empty and the JPEG comes back unchanged.
    return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

// A tEXt chunk right after IHDR (signature 8 + IHDR chunk 25 bytes).
std::string InsertPngComment(const std::string& png, size_t commentBytes) {
    // Zero bytes adds no chunk at all, not even an empty one.
    if (commentBytes == 0)
        return png;
    // A tEXt body is the keyword, a zero separator, then the text.
    std::string body = "Comment";
    body += '\0';
    body.append(commentBytes, 'c');
    std::string typed = "tEXt" + body;
    // The CRC covers the chunk type and body but not the length field, so it is taken over typed.
    uint32_t crc = Crc32(reinterpret_cast<const uint8_t*>(typed.data()), typed.size());
    std::string chunk = BigEndian32(uint32_t(body.size())) + typed + BigEndian32(crc);
    // 33 is the 8-byte signature plus IHDR's 4 length, 4 type, 13 data and 4 CRC bytes, so the
    // chunk lands directly after IHDR.
    return png.substr(0, 33) + chunk + png.substr(33);
}

// Any depth not listed gives Format_Invalid, which MakePngBytes turns into an empty result.
QImage::Format PngFormat(const TPictureRecipe& recipe) {
    switch (recipe.BitsPerPixel) {
    case 1:
        return QImage::Format_Mono;
    case 8:
        return recipe.Grey ? QImage::Format_Grayscale8 : QImage::Format_Indexed8;
    case 24:
        return QImage::Format_RGB32;
    case 32:
        return QImage::Format_ARGB32;
    default:
        return QImage::Format_Invalid;
    }
}

QImage PngImage(const TPictureRecipe& recipe) {
    QImage::Format format = PngFormat(recipe);
    // Mono and Indexed8 need a colour table. The pattern is drawn in RGB32 and mapped onto a fixed
    // table of 2 or 256 colours by thresholding, without error diffusion.
    if (format == QImage::Format_Mono || format == QImage::Format_Indexed8) {
        int colours = format == QImage::Format_Mono ? 2 : 256;
        QImage rgb = PatternImage(recipe.Width, recipe.Height, QImage::Format_RGB32, recipe.Noise);
        QList<QRgb> table;
        for (int i = 0; i < colours; ++i)
            table.append(qRgb(i * 255 / (colours - 1), (i * 7) & 0xFF, 255 - i * 255 / colours));
        return rgb.convertToFormat(format, table, Qt::ThresholdDither);
    }
    return PatternImage(recipe.Width, recipe.Height, format, recipe.Noise);
}

std::string MakePngBytes(const TPictureRecipe& recipe) {
    if (PngFormat(recipe) == QImage::Format_Invalid)
        return {};
    return InsertPngComment(Encode(PngImage(recipe), "png", -1), recipe.CommentBytes);
}

std::string MakeJpegBytes(const TPictureRecipe& recipe) {
    // Only 8 selects greyscale; every other value, invalid ones included, makes a colour JPEG.
    QImage::Format format =
        recipe.BitsPerPixel == 8 ? QImage::Format_Grayscale8 : QImage::Format_RGB32;
    std::string jpeg = Encode(PatternImage(recipe.Width, recipe.Height, format, recipe.Noise),
                              "jpeg", recipe.Quality);
    // Skips the splice when encoding failed, so the failure stays an empty string.
    return jpeg.empty() ? jpeg : InsertJpegComment(jpeg, recipe.CommentBytes);
}

// ---- GIF ----------------------------------------------------------------------------------

void AppendLittleEndian16(std::string& out, int value) {
    // GIF stores 16-bit fields low byte first; 300 becomes 2C 01.
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

// Splits data into GIF sub-blocks of at most 255 bytes, ending with a zero-length block.
void AppendSubBlocks(std::string& out, const std::string& data) {
    // For example, 600 bytes become blocks of 255, 255 and 90, each after its length byte, then
    // the zero terminator. Empty data gives only the terminator.
    for (size_t pos = 0; pos < data.size(); pos += 255) {
        size_t part = std::min<size_t>(255, data.size() - pos);
        out += char(part);
        out.append(data, pos, part);
    }
    out += '\0';
}

// LZW data that a decoder reads back as the given indices. The encoder sends a clear code
// before the code table would grow past one extra bit, so every code has the same width:
// larger than a real encoder's output, but valid and simple.
std::string LzwUncompressed(const std::vector<uint8_t>& indices, int minCodeSize) {
    // Clear is 2^minCodeSize and end of information is clear + 1, so the first free table code is
    // clear + 2. Codes stay minCodeSize + 1 bits wide while the decoder's table stays below
    // 2^width entries.
    const uint32_t clear = 1u << minCodeSize;
    const int width = minCodeSize + 1;
    std::string out;
    uint32_t bitBuffer = 0;
    int bitCount = 0;
    auto putCode = [&](uint32_t code) {
        // GIF packs codes least significant bit first. Each code is ORed above the bits still
        // waiting, and whole bytes leave from the bottom.
        bitBuffer |= code << bitCount;
        bitCount += width;
        while (bitCount >= 8) {
            out += char(bitBuffer & 0xFF);
            bitBuffer >>= 8;
            bitCount -= 8;
        }
    };
    uint32_t sinceClear = clear; // forces a clear code first
    for (uint8_t index : indices) {
        // Each literal after the first makes the decoder add a table entry. Sending a clear after
        // clear - 2 literals keeps the next code below 2^width, so the decoder never widens its
        // codes. With minCodeSize 2, clear is 4, width is 3, and a clear comes every 2 literals.
        if (sinceClear >= clear - 2) {
            putCode(clear);
            sinceClear = 0;
        }
        putCode(index);
        ++sinceClear;
    }
    putCode(clear + 1); // end of information
    // Flushes the last partial byte, whose unused high bits stay zero.
    if (bitCount > 0)
        out += char(bitBuffer & 0xFF);
    return out;
}

std::string MakeGifBytes(const TPictureRecipe& recipe) {
    // Colour tables above 8 bits and sizes beyond the 16-bit fields cannot be written, so they
    // give an empty result.
    int bits = recipe.BitsPerPixel;
    if (bits < 1 || bits > 8 || recipe.Width < 1 || recipe.Height < 1 || recipe.Width > 65535 ||
        recipe.Height > 65535)
        return {};
    int colours = 1 << bits;
    std::string gif = "GIF89a";
    AppendLittleEndian16(gif, recipe.Width);
    AppendLittleEndian16(gif, recipe.Height);
    // For 8 bits this is 0xF7: the global-table flag, colour resolution 7 and table size 7.
    gif += char(0x80 | ((bits - 1) << 4) | (bits - 1)); // global table of 2^bits colours
    gif += '\0';                                        // background colour
    gif += '\0';                                        // aspect ratio
    for (int i = 0; i < colours; ++i) {
        // A fixed palette. In a 2-colour table, entry 0 is (0, 0, 255) and entry 1 is (255, 37,
        // 128).
        gif += char(i * 255 / std::max(1, colours - 1));
        gif += char((i * 37) & 0xFF);
        gif += char(255 - i * 255 / colours);
    }
    if (recipe.CommentBytes > 0) {
        // Comment extension: introducer 0x21 and label 0xFE, then the text as sub-blocks.
        gif += "\x21\xFE";
        AppendSubBlocks(gif, std::string(recipe.CommentBytes, 'c'));
    }
    // Image descriptor at origin 0,0 covering the whole canvas.
    gif += ',';
    AppendLittleEndian16(gif, 0);
    AppendLittleEndian16(gif, 0);
    AppendLittleEndian16(gif, recipe.Width);
    AppendLittleEndian16(gif, recipe.Height);
    gif += '\0'; // no local table, not interlaced
    std::vector<uint8_t> indices;
    indices.reserve(size_t(recipe.Width) * recipe.Height);
    TNoise noise;
    for (int y = 0; y < recipe.Height; ++y)
        for (int x = 0; x < recipe.Width; ++x)
            indices.push_back(uint8_t((x + y + (recipe.Noise ? noise.Next() % 3 : 0)) % colours));
    // GIF's LZW minimum code size is at least 2, so 1-bit pictures still use 2.
    int minCodeSize = std::max(2, bits);
    gif += char(minCodeSize);
    AppendSubBlocks(gif, LzwUncompressed(indices, minCodeSize));
    // The trailer byte ends the file.
    gif += ';';
    return gif;
}

} // namespace

// Always draws in RGB32 first and converts afterwards. A size QImage cannot allocate gives a null
// image, which is returned as it is.
QImage PatternImage(int width, int height, QImage::Format format, bool noise) {
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    TNoise random;
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // One noise value is shared by all three channels, and & 0xFF wraps any overflow. With
            // width 64, x 32 and n 10, red is 32*255/64 + 10 = 137.
            int n = noise ? random.Next() % 64 : 0;
            line[x] = qRgb((x * 255 / width + n) & 0xFF, (y * 255 / height + n) & 0xFF,
                           ((x + y) * 4 + n) & 0xFF);
        }
    }
    // Alpha is written after the conversion, giving a left-to-right ramp: 0 at x 0 and 251 at x 63
    // of width 64.
    if (format == QImage::Format_ARGB32) {
        image = image.convertToFormat(format);
        for (int y = 0; y < height; ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] = (line[x] & 0x00FFFFFF) | (uint32_t((x * 255) / width) << 24);
        }
        return image;
    }
    return image.convertToFormat(format);
}

std::string MakePicture(const TPictureRecipe& recipe) {
    // Type must match exactly, case included; any other value gives an empty string.
    if (recipe.Type == "JPG")
        return MakeJpegBytes(recipe);
    if (recipe.Type == "PNG")
        return MakePngBytes(recipe);
    if (recipe.Type == "GIF")
        return MakeGifBytes(recipe);
    return {};
}

bool WritePicture(const std::string& path, const TPictureRecipe& recipe) {
    std::string bytes = MakePicture(recipe);
    // An empty picture is never written, so a failed recipe leaves the path untouched.
    return !bytes.empty() && WriteWholeFile(path, bytes);
}

namespace {
std::string MakeShorthand(const char* type, int width, int height, int bitsPerPixel,
                          size_t commentBytes) {
    // Other fields keep their defaults, including Noise on and Quality 85.
    TPictureRecipe recipe;
    recipe.Type = type;
    recipe.Width = width;
    recipe.Height = height;
    recipe.BitsPerPixel = bitsPerPixel;
    recipe.CommentBytes = commentBytes;
    return MakePicture(recipe);
}
} // namespace

std::string MakeJpeg(int width, int height, size_t commentBytes) {
    return MakeShorthand("JPG", width, height, 24, commentBytes);
}

std::vector<std::string> MakeJpegsOfSizes(int count, size_t smallest, size_t largest) {
    std::vector<std::string> files;
    // The size of a comment-free 96 x 72 JPEG; each padded file is this plus comment bytes plus
    // segment heads.
    const std::string base = MakeJpeg(96, 72);
    const size_t blockHead = 8; // a comment block's marker and length, and slack
    for (int k = 0; k < count; ++k) {
        // Targets spread linearly: count 3 from 1000 to 5000 gives 1000, 3000 and 5000. A single
        // file gets smallest.
        size_t target = smallest + (count > 1 ? k * (largest - smallest) / (count - 1) : 0);
        files.push_back(MakeJpeg(
            96, 72, target > base.size() + blockHead ? target - base.size() - blockHead : 0));
    }
    return files;
}

std::string MakePng(int width, int height, int bitsPerPixel, size_t commentBytes) {
    return MakeShorthand("PNG", width, height, bitsPerPixel, commentBytes);
}

std::string MakeGif(int width, int height, int colourTableBits, size_t commentBytes) {
    return MakeShorthand("GIF", width, height, colourTableBits, commentBytes);
}
