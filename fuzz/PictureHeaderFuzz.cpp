// The picture header readers on any bytes, as the early colour-depth check runs them on a
// transfer that is still arriving. Every reader reads only inside its buffer (the buffers
// here are exactly as long as the data, so the address sanitizer sees a byte too far),
// reports sane values when it answers Ok, and answers on a prefix either "need more" or
// exactly what it answers on the whole file.
#include "FuzzCheck.h"
#include "imaging/PictureHeader.h"

#include <memory>
#include <string>
#include <vector>

namespace {
bool Same(const TPictureHeader& a, const TPictureHeader& b) {
    return a.Status == b.Status && a.Width == b.Width && a.Height == b.Height &&
           a.BitsPerPixel == b.BitsPerPixel;
}

TPictureHeader ReadCopy(const std::string& type, const uint8_t* data, size_t size, int screen) {
    // A heap block of exactly size bytes: one byte read too far is a sanitizer report.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    std::copy(data, data + size, copy.get());
    return ReadPictureHeader(type, copy.get(), size, screen);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const types[] = {"JPG", "PNG", "GIF", "BMP"};
    // The first byte picks where the prefix is cut and the screen depth; the rest is the file.
    size_t cutSeed = size > 0 ? data[0] : 0;
    int screen = (cutSeed & 1) ? 8 : 24;
    const uint8_t* file = size > 0 ? data + 1 : data;
    size_t fileSize = size > 0 ? size - 1 : 0;
    size_t cut = fileSize == 0 ? 0 : (cutSeed * 7919u) % (fileSize + 1);

    for (const char* type : types) {
        TPictureHeader whole = ReadCopy(type, file, fileSize, screen);
        if (whole.Ok()) {
            FUZZ_CHECK(whole.Width > 0 && whole.Height > 0);
            FUZZ_CHECK(whole.BitsPerPixel > 0 && whole.BitsPerPixel <= 64);
        } else {
            FUZZ_CHECK(whole.Width == 0 && whole.Height == 0 && whole.BitsPerPixel == 0);
        }
        TPictureHeader prefix = ReadCopy(type, file, cut, screen);
        FUZZ_CHECK(prefix.Status == THeaderStatus::NeedMore || Same(prefix, whole));
        IsPictureComplete(type, file, fileSize);
    }
    std::string sniffed = SniffPictureType(file, fileSize);
    FUZZ_CHECK(sniffed.empty() || sniffed == "JPG" || sniffed == "PNG" || sniffed == "GIF");
    Crc32(file, fileSize);
    return 0;
}
