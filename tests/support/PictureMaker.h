#pragma once
// Real picture files of chosen size and colour depth for tests, the test server and the
// benchmarks. JPEG and PNG come from Qt's writers; GIF from a small encoder of our own,
// since Qt reads GIF but does not write it.
#include <QImage>
#include <cstddef>
#include <string>
#include <vector>

struct TPictureRecipe {
    std::string Type = "JPG"; // "JPG", "PNG" or "GIF"
    int Width = 64;
    int Height = 48;
    // PNG: 1 (two colours), 8 (palette), 24 (RGB) or 32 (RGBA); GIF: bits of the global
    // colour table, 1 to 8; JPEG: 8 makes a greyscale file, anything else colour.
    int BitsPerPixel = 24;
    bool Grey = false; // PNG at 8 bits: greyscale instead of a palette
    int Quality = 85;  // JPEG
    // A comment block of this many bytes before the first frame header (JPEG) or the image
    // data (PNG, GIF): pads small files past a size threshold, or pushes a JPEG's frame
    // header far back as a large embedded preview does.
    size_t CommentBytes = 0;
    // Pseudo-random detail on top of the gradient, so JPEGs reach realistic sizes.
    bool Noise = true;
};

// The bytes of a picture file as described; empty when it cannot be made.
std::string MakePicture(const TPictureRecipe& recipe);
// MakePicture into a file; false when either step fails.
bool WritePicture(const std::string& path, const TPictureRecipe& recipe);

// Shorthands for the common cases.
std::string MakeJpeg(int width, int height, size_t commentBytes = 0);
std::string MakePng(int width, int height, int bitsPerPixel = 24, size_t commentBytes = 0);
std::string MakeGif(int width, int height, int colourTableBits = 8, size_t commentBytes = 0);
// count small JPEGs (96 x 72) whose sizes spread evenly from smallest to largest bytes,
// padded with a comment block: the files of a harvest in the benchmarks.
std::vector<std::string> MakeJpegsOfSizes(int count, size_t smallest, size_t largest);

// A gradient with optional noise in the given format (the pixels the makers encode).
QImage PatternImage(int width, int height, QImage::Format format, bool noise);
