#pragma once
// A loaded picture: its kind (the reader that made it), its pixels, its size and colour
// depth as the file gives them, and for a JPEG the compressed bytes as read, so that an
// unchanged JPEG can be saved again byte for byte. Pixels are a QImage (never a QPixmap),
// so pictures can be loaded and fitted on any thread.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <memory>
#include <string>

class QIODevice;

enum class TGraphicKind { Gif, Png, Jpeg };

class TGraphic {
public:
    explicit TGraphic(TGraphicKind kind) : Kind_(kind) {}

    TGraphicKind Kind() const { return Kind_; }
    bool Empty() const { return Image_.isNull(); }
    // The picture's size in pixels. A large JPEG may be decoded at reduced size for a
    // thumbnail; Width and Height still give the picture's own size then.
    int Width() const { return Size_.width(); }
    int Height() const { return Size_.height(); }
    // Colour depth in bits per pixel: 24 for a JPEG (8 on a screen of 8 bits per pixel or
    // less), the file's bits per sample x samples per pixel for PNG and GIF.
    int BitsPerPixel() const { return BitsPerPixel_; }
    const QImage& Image() const { return Image_; }
    // The compressed bytes of a JPEG as read; empty once the pixels have changed.
    const QByteArray& Data() const { return Data_; }

    // A picture read from a file: the pixels as decoded, the file's own size and depth.
    void SetDecoded(const QImage& image, QSize size, int bitsPerPixel, const QByteArray& data);
    // New pixels (a fitted copy): the picture's size becomes the image's; kind and depth
    // stay; a JPEG forgets its compressed bytes and is encoded again when saved.
    void Assign(const QImage& image);

    // Writes the picture in its own format: a JPEG whose pixels never changed as the bytes
    // read, any other JPEG at jpegQuality. The file appears whole or not at all. Throws
    // EFileError when it cannot be written.
    void SaveToFile(const std::string& path, int jpegQuality) const;

private:
    TGraphicKind Kind_;
    QImage Image_;
    QSize Size_;
    int BitsPerPixel_ = 0;
    QByteArray Data_;
};

using TGraphicPtr = std::unique_ptr<TGraphic>;

// A new empty picture for the type "GIF", "PNG" or "JPG" (exact, case-sensitive), or none.
TGraphicPtr CreateGraphic(const std::string& type);

// Reads a picture of the type from the stream, or none: for an unknown type, or when the
// data cannot be read as that type (the error goes to the debug trace). When reduceTo is
// valid and the decoder can do it cheaply (JPEG), the pixels may be decoded at a reduced
// size that still has at least twice the pixels per side that fitting into reduceTo needs.
TGraphicPtr LoadGraphicFromStream(const std::string& type, QIODevice& stream,
                                  QSize reduceTo = QSize());

// Scales the picture in place so that it fits the box, keeping its aspect ratio and its
// kind: the smaller of boxWidth / width and boxHeight / height, both sides truncated.
// Pictures smaller than the box are enlarged. A side that would truncate to 0 becomes 1.
// False, with the picture unchanged, when it is empty or cannot be scaled.
bool FitGraphic(TGraphic& picture, int boxWidth, int boxHeight);

// The fitted size of FitGraphic for a picture of width x height.
QSize FittedSize(int width, int height, int boxWidth, int boxHeight);

// The screen's colour depth (bits per pixel). Read once from the primary screen by
// InitScreenColorDepth, at start-up or on the first call on the window thread; 24 while
// no screen has been read (worker threads before that, tools without a screen).
int ScreenColorDepth();
void InitScreenColorDepth();
// Tests set the depth that JPEG pictures are measured with.
void SetScreenColorDepth(int bitsPerPixel);
