#include "imaging/Graphic.h"

#include "core/DebugTrace.h"
#include "core/Errors.h"
#include "imaging/PictureHeader.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <atomic>

namespace {

std::atomic<int> ScreenDepth{0}; // 0: not read yet

// The Qt reader's format name and our type name of each kind.
struct TKindNames {
    const char* Format;
    const char* Type;
};

TKindNames NamesOf(TGraphicKind kind) {
    switch (kind) {
    case TGraphicKind::Gif:
        return {"gif", "GIF"};
    case TGraphicKind::Png:
        return {"png", "PNG"};
    case TGraphicKind::Jpeg:
        return {"jpeg", "JPG"};
    }
    return {"", ""};
}

const char* ReaderFormat(TGraphicKind kind) {
    return NamesOf(kind).Format;
}
const char* TypeName(TGraphicKind kind) {
    return NamesOf(kind).Type;
}

// The decode size for a JPEG that is only going to be fitted into reduceTo: the picture
// divided by the largest of the decoder's own factors 2, 4 and 8 that still leaves twice
// the fitted size on each side, so the box filter has pixels enough to average.
QSize ReducedDecodeSize(QSize size, QSize reduceTo) {
    if (!reduceTo.isValid() || size.isEmpty())
        return QSize();
    QSize fitted = FittedSize(size.width(), size.height(), reduceTo.width(), reduceTo.height());
    for (int factor : {8, 4, 2}) {
        QSize reduced(size.width() / factor, size.height() / factor);
        if (reduced.width() >= 2 * fitted.width() && reduced.height() >= 2 * fitted.height())
            return reduced;
    }
    return QSize();
}

// Colour depth as the table of loaded pictures gives it: JPEG by the screen, PNG and GIF
// from the file's header. A file that Qt decodes but whose header we cannot read keeps
// the decoded image's depth.
int LoadedDepth(TGraphicKind kind, const QByteArray& data, const QImage& image) {
    if (kind == TGraphicKind::Jpeg)
        return JpegDecodedDepth(ScreenColorDepth());
    TPictureHeader header = ReadPictureHeader(
        TypeName(kind), reinterpret_cast<const uint8_t*>(data.constData()), data.size(), 32);
    return header.Ok() ? header.BitsPerPixel : image.depth();
}

TGraphicPtr Decode(TGraphicKind kind, const QByteArray& data, QSize reduceTo) {
    // A cut file decodes with its missing rest in grey; it is a damaged picture all the same.
    if (!IsPictureComplete(TypeName(kind), reinterpret_cast<const uint8_t*>(data.constData()),
                           data.size())) {
        KESTRA_TRACE(std::string("Not a whole ") + TypeName(kind) +
                     " picture (cut short or of another type)");
        return nullptr;
    }
    QByteArray bytes = data; // shared, not copied
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Only the reader of the type: a PNG under a JPEG's name is not a JPEG picture.
    QImageReader reader(&buffer, ReaderFormat(kind));
    reader.setAutoDetectImageFormat(false);
    // Pixels as stored, so that the size agrees with the header the early check reads.
    reader.setAutoTransform(false);
    QSize size = reader.size();
    if (kind == TGraphicKind::Jpeg) {
        QSize reduced = ReducedDecodeSize(size, reduceTo);
        if (reduced.isValid())
            reader.setScaledSize(reduced);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        KESTRA_TRACE(std::string("Cannot read ") + TypeName(kind) +
                     " picture: " + reader.errorString().toStdString());
        return nullptr;
    }
    if (!reader.scaledSize().isValid())
        size = image.size();
    auto graphic = std::make_unique<TGraphic>(kind);
    graphic->SetDecoded(image, size, LoadedDepth(kind, data, image),
                        kind == TGraphicKind::Jpeg ? data : QByteArray());
    return graphic;
}

} // namespace

void TGraphic::SetDecoded(const QImage& image, QSize size, int bitsPerPixel,
                          const QByteArray& data) {
    Image_ = image;
    Size_ = size;
    BitsPerPixel_ = bitsPerPixel;
    Data_ = data;
}

void TGraphic::Assign(const QImage& image) {
    Image_ = image;
    Size_ = image.size();
    Data_.clear();
}

void TGraphic::SaveToFile(const std::string& path, int jpegQuality) const {
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        throw EFileError("Cannot create " + path + ": " + file.errorString().toStdString());
    bool written;
    if (!Data_.isEmpty()) {
        written = file.write(Data_) == Data_.size();
    } else {
        QImageWriter writer(&file, ReaderFormat(Kind_));
        if (Kind_ == TGraphicKind::Jpeg)
            writer.setQuality(jpegQuality);
        written = writer.write(Image_);
    }
    if (!written || !file.commit())
        throw EFileError("Cannot write " + path + ": " + file.errorString().toStdString());
}

TGraphicPtr CreateGraphic(const std::string& type) {
    if (type == "GIF")
        return std::make_unique<TGraphic>(TGraphicKind::Gif);
    if (type == "PNG")
        return std::make_unique<TGraphic>(TGraphicKind::Png);
    if (type == "JPG")
        return std::make_unique<TGraphic>(TGraphicKind::Jpeg);
    return nullptr;
}

TGraphicPtr LoadGraphicFromStream(const std::string& type, QIODevice& stream, QSize reduceTo) {
    TGraphicPtr kind = CreateGraphic(type);
    if (!kind)
        return nullptr;
    try {
        // A read error leaves the data short, and the decoder then reports it.
        return Decode(kind->Kind(), stream.readAll(), reduceTo);
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
    return nullptr;
}

QSize FittedSize(int width, int height, int boxWidth, int boxHeight) {
    // Exact rational arithmetic: the limiting side meets the box exactly and the other is
    // truncated, which floating point could turn into one pixel less.
    int64_t w = width, h = height, bw = boxWidth, bh = boxHeight;
    int64_t fittedWidth, fittedHeight;
    if (bw * h <= bh * w) {
        fittedWidth = bw;
        fittedHeight = h * bw / w;
    } else {
        fittedHeight = bh;
        fittedWidth = w * bh / h;
    }
    return QSize(int(std::max<int64_t>(1, fittedWidth)), int(std::max<int64_t>(1, fittedHeight)));
}

bool FitGraphic(TGraphic& picture, int boxWidth, int boxHeight) {
    if (picture.Empty() || picture.Width() <= 0 || picture.Height() <= 0 || boxWidth <= 0 ||
        boxHeight <= 0)
        return false;
    QSize fitted = FittedSize(picture.Width(), picture.Height(), boxWidth, boxHeight);
    QImage scaled = picture.Image().scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull())
        return false;
    picture.Assign(scaled);
    return true;
}

int ScreenColorDepth() {
    if (ScreenDepth.load() <= 0)
        InitScreenColorDepth(); // reads the screen when called on the window thread
    int depth = ScreenDepth.load();
    return depth > 0 ? depth : 24;
}

void InitScreenColorDepth() {
    // QScreen belongs to the window thread; elsewhere keep what was read or the default.
    if (!qGuiApp || QThread::currentThread() != qGuiApp->thread())
        return;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        ScreenDepth = screen->depth();
}

void SetScreenColorDepth(int bitsPerPixel) {
    ScreenDepth = bitsPerPixel;
}
