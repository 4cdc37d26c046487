#pragma once
// Width, height and colour depth read from the first bytes of a picture file, without
// decoding any pixels. The download worker's early check runs these on a prefix of a
// transfer that is still arriving, so every reader answers "need more bytes" when the
// prefix ends too soon and "damaged" when the bytes cannot be a picture of its type. They
// read nothing outside [data, data + size), keep no state and may run on any thread.
#include <cstddef>
#include <cstdint>
#include <string>

enum class THeaderStatus {
    Ok,       // width, height and depth are known
    NeedMore, // the prefix ends before the header does
    Damaged,  // the bytes are not a picture of this type
};

struct TPictureHeader {
    THeaderStatus Status = THeaderStatus::Damaged;
    int Width = 0;
    int Height = 0;
    int BitsPerPixel = 0;

    bool Ok() const { return Status == THeaderStatus::Ok; }
};

// PNG: the IHDR chunk; depth is bit depth x samples per pixel of the colour type.
TPictureHeader ReadPngHeader(const uint8_t* data, size_t size);

// GIF: the logical screen; depth is the bits of the global colour table, or of the first
// image's local table when there is no global one.
TPictureHeader ReadGifHeader(const uint8_t* data, size_t size);

// The depth the JPEG decoder delivers: 24, or 8 on a screen of 8 bits per pixel or less,
// where the decoder works in palette mode. The file's own colour space is not consulted.
int JpegDecodedDepth(int screenDepth);

// JPEG: the first start-of-frame marker; depth is JpegDecodedDepth(screenDepth).
TPictureHeader ReadJpegHeader(const uint8_t* data, size_t size, int screenDepth);

// Reads the header with the reader of a picture type ("JPG", "PNG" or "GIF"); any other
// type is Damaged.
TPictureHeader ReadPictureHeader(const std::string& type, const uint8_t* data, size_t size,
                                 int screenDepth);

// True when the bytes hold a whole picture of the type up to its end: a JPEG's end marker
// after its first scan, a GIF's trailer after its last block, a PNG's IEND chunk. Decoders
// fill the missing rest of a cut file with grey; such a file counts as damaged.
bool IsPictureComplete(const std::string& type, const uint8_t* data, size_t size);

// The picture type ("JPG", "PNG", "GIF") whose signature the bytes start with, or empty.
std::string SniffPictureType(const uint8_t* data, size_t size);

// The CRC-32 of PNG chunks (and of zip and gzip).
uint32_t Crc32(const uint8_t* data, size_t size);
