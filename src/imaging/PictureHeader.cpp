#include "imaging/PictureHeader.h"

#include <array>
#include <cstring>

namespace {

// A read-only window over the prefix. Every read checks its bounds first; a read past the
// end is "need more bytes", never an access outside the prefix.
class TByteCursor {
public:
    TByteCursor(const uint8_t* data, size_t size) : Data_(data), Size_(data ? size : 0) {}

    bool Has(size_t count) const { return count <= Size_ - Pos_; }
    size_t Remaining() const { return Size_ - Pos_; }
    size_t Pos() const { return Pos_; }
    const uint8_t* Here() const { return Data_ + Pos_; }
    void Skip(size_t count) { Pos_ += count; } // callers check Has(count) first
    uint8_t Byte(size_t offset) const { return Data_[Pos_ + offset]; }
    uint32_t BigEndian16(size_t offset) const { return (Byte(offset) << 8) | Byte(offset + 1); }
    uint32_t BigEndian32(size_t offset) const {
        return (uint32_t(BigEndian16(offset)) << 16) | BigEndian16(offset + 2);
    }
    uint32_t LittleEndian16(size_t offset) const { return Byte(offset) | (Byte(offset + 1) << 8); }

private:
    const uint8_t* Data_;
    size_t Size_;
    size_t Pos_ = 0;
};

TPictureHeader Status(THeaderStatus status) {
    return TPictureHeader{status, 0, 0, 0};
}

TPictureHeader Header(uint32_t width, uint32_t height, int bitsPerPixel) {
    return TPictureHeader{THeaderStatus::Ok, int(width), int(height), bitsPerPixel};
}

// Compares the prefix with a signature: a shorter prefix that agrees so far needs more.
THeaderStatus MatchSignature(const uint8_t* data, size_t size, const uint8_t* signature,
                             size_t length) {
    if (!data)
        size = 0;
    size_t compared = size < length ? size : length;
    if (compared > 0 && std::memcmp(data, signature, compared) != 0)
        return THeaderStatus::Damaged;
    return size < length ? THeaderStatus::NeedMore : THeaderStatus::Ok;
}

// ---- PNG ----------------------------------------------------------------------------------

const uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

} // namespace

uint32_t Crc32(const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

namespace {

// Samples per pixel of a PNG colour type, 0 when the pair of type and bit depth is invalid.
int PngSamples(uint8_t colourType, uint8_t bitDepth) {
    auto depthIn = [bitDepth](std::initializer_list<int> allowed) {
        for (int d : allowed)
            if (d == bitDepth)
                return true;
        return false;
    };
    switch (colourType) {
    case 0:
        return depthIn({1, 2, 4, 8, 16}) ? 1 : 0; // greyscale
    case 2:
        return depthIn({8, 16}) ? 3 : 0; // RGB
    case 3:
        return depthIn({1, 2, 4, 8}) ? 1 : 0; // palette
    case 4:
        return depthIn({8, 16}) ? 2 : 0; // greyscale with alpha
    case 6:
        return depthIn({8, 16}) ? 4 : 0; // RGBA
    default:
        return 0;
    }
}

bool ValidDimension(uint32_t value, uint32_t largest) {
    return value > 0 && value <= largest;
}

// ---- GIF ----------------------------------------------------------------------------------

// Skips a chain of data sub-blocks ending in a zero-length block.
THeaderStatus SkipSubBlocks(TByteCursor& cursor) {
    for (;;) {
        if (!cursor.Has(1))
            return THeaderStatus::NeedMore;
        size_t length = cursor.Byte(0);
        if (!cursor.Has(1 + length))
            return THeaderStatus::NeedMore;
        cursor.Skip(1 + length);
        if (length == 0)
            return THeaderStatus::Ok;
    }
}

size_t ColourTableBytes(uint8_t packed) {
    return 3u << ((packed & 7) + 1);
}
int ColourTableBits(uint8_t packed) {
    return (packed & 7) + 1;
}

// Walks the blocks after the global colour table up to the first image descriptor.
// Fills in the image's size where the logical screen had none, and its local table depth.
TPictureHeader ReadFirstGifImage(TByteCursor& cursor, uint32_t width, uint32_t height,
                                 int bitsPerPixel) {
    for (;;) {
        if (!cursor.Has(1))
            return Status(THeaderStatus::NeedMore);
        uint8_t introducer = cursor.Byte(0);
        if (introducer == 0x21) { // extension: label, then sub-blocks
            if (!cursor.Has(2))
                return Status(THeaderStatus::NeedMore);
            cursor.Skip(2);
            THeaderStatus skipped = SkipSubBlocks(cursor);
            if (skipped != THeaderStatus::Ok)
                return Status(skipped);
            continue;
        }
        if (introducer != 0x2C) // the trailer or garbage before any image
            return Status(THeaderStatus::Damaged);
        if (!cursor.Has(10))
            return Status(THeaderStatus::NeedMore);
        if (width == 0 || height == 0) {
            width = cursor.LittleEndian16(5);
            height = cursor.LittleEndian16(7);
        }
        uint8_t packed = cursor.Byte(9);
        if (bitsPerPixel == 0)
            // Without any colour table decoders fall back to a 256-colour default table.
            bitsPerPixel = (packed & 0x80) ? ColourTableBits(packed) : 8;
        if (width == 0 || height == 0)
            return Status(THeaderStatus::Damaged);
        return Header(width, height, bitsPerPixel);
    }
}

// ---- JPEG ---------------------------------------------------------------------------------

bool IsStartOfFrame(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool IsStandaloneMarker(uint8_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// Reads the next marker (with any fill bytes before it) and leaves the cursor on what
// follows it: the segment's length field, unless the marker stands alone.
THeaderStatus NextJpegMarker(TByteCursor& cursor, uint8_t& marker) {
    if (!cursor.Has(1))
        return THeaderStatus::NeedMore;
    if (cursor.Byte(0) != 0xFF)
        return THeaderStatus::Damaged;
    while (cursor.Has(1) && cursor.Byte(0) == 0xFF)
        cursor.Skip(1);
    if (!cursor.Has(1))
        return THeaderStatus::NeedMore;
    marker = cursor.Byte(0);
    cursor.Skip(1);
    return THeaderStatus::Ok;
}

// Skips a segment from its length field; Damaged for a length below the field's own.
THeaderStatus SkipJpegSegment(TByteCursor& cursor) {
    if (!cursor.Has(2))
        return THeaderStatus::NeedMore;
    size_t length = cursor.BigEndian16(0);
    if (length < 2)
        return THeaderStatus::Damaged;
    if (!cursor.Has(length))
        return THeaderStatus::NeedMore;
    cursor.Skip(length);
    return THeaderStatus::Ok;
}

// True when a first scan begins after the frame header and an end-of-image marker follows
// it. Inside compressed data 0xFF is always followed by 0x00 or a restart marker, so the
// first 0xFF 0xD9 after the scan is the image's end.
bool JpegComplete(TByteCursor cursor) {
    if (!cursor.Has(2) || cursor.Byte(0) != 0xFF || cursor.Byte(1) != 0xD8)
        return false;
    cursor.Skip(2);
    for (;;) {
        uint8_t marker = 0;
        if (NextJpegMarker(cursor, marker) != THeaderStatus::Ok)
            return false;
        if (IsStandaloneMarker(marker))
            continue;
        if (marker == 0xDA)
            break;
        if (marker == 0x00 || marker == 0xD8 || marker == 0xD9 ||
            SkipJpegSegment(cursor) != THeaderStatus::Ok)
            return false;
    }
    // Searched from the end: the marker is normally the last two bytes, and any 0xFF 0xD9
    // after the scan's start is the end of the image.
    const uint8_t* scan = cursor.Here();
    for (size_t end = cursor.Remaining(); end >= 2; --end)
        if (scan[end - 2] == 0xFF && scan[end - 1] == 0xD9)
            return true;
    return false;
}

// True when the blocks after the global colour table run up to the trailer.
bool GifComplete(TByteCursor cursor) {
    if (!cursor.Has(13) || std::memcmp(cursor.Here(), "GIF8", 4) != 0)
        return false;
    uint8_t packed = cursor.Byte(10);
    cursor.Skip(13);
    if (packed & 0x80) {
        if (!cursor.Has(ColourTableBytes(packed)))
            return false;
        cursor.Skip(ColourTableBytes(packed));
    }
    for (;;) {
        if (!cursor.Has(1))
            return false;
        uint8_t introducer = cursor.Byte(0);
        if (introducer == 0x3B)
            return true;
        size_t fixed = introducer == 0x21 ? 2 : introducer == 0x2C ? 10 : 0;
        if (fixed == 0 || !cursor.Has(fixed))
            return false;
        uint8_t imagePacked = introducer == 0x2C ? cursor.Byte(9) : 0;
        cursor.Skip(fixed);
        if (introducer == 0x2C) {
            size_t table = (imagePacked & 0x80) ? ColourTableBytes(imagePacked) : 0;
            if (!cursor.Has(table + 1)) // the local table and the LZW code size
                return false;
            cursor.Skip(table + 1);
        }
        if (SkipSubBlocks(cursor) != THeaderStatus::Ok)
            return false;
    }
}

// True when the chunks after the signature run up to IEND.
bool PngComplete(TByteCursor cursor) {
    if (!cursor.Has(8) || std::memcmp(cursor.Here(), PngSignature, 8) != 0)
        return false;
    cursor.Skip(8);
    while (cursor.Has(12)) {
        size_t length = cursor.BigEndian32(0);
        bool end = std::memcmp(cursor.Here() + 4, "IEND", 4) == 0;
        if (length > 0x7FFFFFFF || !cursor.Has(12 + length))
            return false;
        cursor.Skip(12 + length);
        if (end)
            return true;
    }
    return false;
}

} // namespace

TPictureHeader ReadPngHeader(const uint8_t* data, size_t size) {
    TByteCursor cursor(data, size);
    THeaderStatus signature = MatchSignature(data, size, PngSignature, 8);
    if (signature != THeaderStatus::Ok)
        return Status(signature);
    cursor.Skip(8);
    // The first chunk must be IHDR with 13 bytes of data and its CRC.
    if (!cursor.Has(8))
        return Status(THeaderStatus::NeedMore);
    if (cursor.BigEndian32(0) != 13 || std::memcmp(cursor.Here() + 4, "IHDR", 4) != 0)
        return Status(THeaderStatus::Damaged);
    if (!cursor.Has(8 + 13 + 4))
        return Status(THeaderStatus::NeedMore);
    uint32_t width = cursor.BigEndian32(8);
    uint32_t height = cursor.BigEndian32(12);
    uint8_t bitDepth = cursor.Byte(16);
    uint8_t colourType = cursor.Byte(17);
    int samples = PngSamples(colourType, bitDepth);
    bool methodsValid = cursor.Byte(18) == 0 && cursor.Byte(19) == 0 && cursor.Byte(20) <= 1;
    bool crcValid = Crc32(cursor.Here() + 4, 4 + 13) == cursor.BigEndian32(21);
    if (!ValidDimension(width, 0x7FFFFFFF) || !ValidDimension(height, 0x7FFFFFFF) || samples == 0 ||
        !methodsValid || !crcValid)
        return Status(THeaderStatus::Damaged);
    return Header(width, height, bitDepth * samples);
}

TPictureHeader ReadGifHeader(const uint8_t* data, size_t size) {
    TByteCursor cursor(data, size);
    THeaderStatus signature =
        MatchSignature(data, size, reinterpret_cast<const uint8_t*>("GIF8"), 4);
    if (signature != THeaderStatus::Ok)
        return Status(signature);
    if (!cursor.Has(6))
        return Status(THeaderStatus::NeedMore);
    if ((cursor.Byte(4) != '7' && cursor.Byte(4) != '9') || cursor.Byte(5) != 'a')
        return Status(THeaderStatus::Damaged);
    if (!cursor.Has(13))
        return Status(THeaderStatus::NeedMore);
    uint32_t width = cursor.LittleEndian16(6);
    uint32_t height = cursor.LittleEndian16(8);
    uint8_t packed = cursor.Byte(10);
    cursor.Skip(13);
    bool globalTable = packed & 0x80;
    if (globalTable && width > 0 && height > 0)
        return Header(width, height, ColourTableBits(packed));
    if (globalTable) {
        if (!cursor.Has(ColourTableBytes(packed)))
            return Status(THeaderStatus::NeedMore);
        cursor.Skip(ColourTableBytes(packed));
    }
    return ReadFirstGifImage(cursor, width, height, globalTable ? ColourTableBits(packed) : 0);
}

int JpegDecodedDepth(int screenDepth) {
    return screenDepth <= 8 ? 8 : 24;
}

TPictureHeader ReadJpegHeader(const uint8_t* data, size_t size, int screenDepth) {
    TByteCursor cursor(data, size);
    const uint8_t startOfImage[2] = {0xFF, 0xD8};
    THeaderStatus signature = MatchSignature(data, size, startOfImage, 2);
    if (signature != THeaderStatus::Ok)
        return Status(signature);
    cursor.Skip(2);
    for (;;) {
        uint8_t marker = 0;
        THeaderStatus next = NextJpegMarker(cursor, marker);
        if (next != THeaderStatus::Ok)
            return Status(next);
        if (IsStandaloneMarker(marker))
            continue;
        // Image data, the end of the image or a second start before any frame header.
        if (marker == 0x00 || marker == 0xD8 || marker == 0xD9 || marker == 0xDA)
            return Status(THeaderStatus::Damaged);
        if (IsStartOfFrame(marker)) {
            if (!cursor.Has(2))
                return Status(THeaderStatus::NeedMore);
            if (cursor.BigEndian16(0) < 8)
                return Status(THeaderStatus::Damaged);
            if (!cursor.Has(8))
                return Status(THeaderStatus::NeedMore);
            uint32_t height = cursor.BigEndian16(3);
            uint32_t width = cursor.BigEndian16(5);
            if (width == 0 || height == 0 || cursor.Byte(7) == 0)
                return Status(THeaderStatus::Damaged);
            return Header(width, height, JpegDecodedDepth(screenDepth));
        }
        THeaderStatus skipped = SkipJpegSegment(cursor);
        if (skipped != THeaderStatus::Ok)
            return Status(skipped);
    }
}

TPictureHeader ReadPictureHeader(const std::string& type, const uint8_t* data, size_t size,
                                 int screenDepth) {
    if (type == "JPG")
        return ReadJpegHeader(data, size, screenDepth);
    if (type == "PNG")
        return ReadPngHeader(data, size);
    if (type == "GIF")
        return ReadGifHeader(data, size);
    return Status(THeaderStatus::Damaged);
}

std::string SniffPictureType(const uint8_t* data, size_t size) {
    auto startsWith = [data, size](const void* signature, size_t length) {
        return data && size >= length && std::memcmp(data, signature, length) == 0;
    };
    const uint8_t jpegStart[3] = {0xFF, 0xD8, 0xFF};
    if (startsWith(jpegStart, 3))
        return "JPG";
    if (startsWith(PngSignature, 8))
        return "PNG";
    if (startsWith("GIF8", 4))
        return "GIF";
    return "";
}

bool IsPictureComplete(const std::string& type, const uint8_t* data, size_t size) {
    TByteCursor cursor(data, size);
    if (type == "JPG")
        return JpegComplete(cursor);
    if (type == "PNG")
        return PngComplete(cursor);
    if (type == "GIF")
        return GifComplete(cursor);
    return false;
}
