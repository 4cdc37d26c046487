#include "imaging/ThumbData.h"

#include "core/DebugTrace.h"
#include "core/Errors.h"
#include "core/Globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

// Writes the thumbnail file of a JPEG source: the source itself when it already fits the
// thumbnail box, else a copy fitted into it. Only a thumbnail of type JPG is written, since
// a thumbnail file holds what its type says and a JPEG under any other name never loads.
void WriteThumbFileFromSource(const TGraphic& source, const TPictureInfo& record) {
    try {
        if (record.GetThumbType() != "JPG")
            return;
        QString path = QString::fromStdString(record.ThumbPath());
        if (QFileInfo::exists(path))
            return;
        QDir().mkpath(QFileInfo(path).path());
        if (source.Width() <= MaxThumbWidth && source.Height() <= MaxThumbHeight) {
            source.SaveToFile(path.toStdString(), ThumbFileJpegQuality);
            return;
        }
        TGraphic copy(TGraphicKind::Jpeg);
        copy.SetDecoded(source.Image(), QSize(source.Width(), source.Height()),
                        source.BitsPerPixel(), QByteArray());
        if (!FitGraphic(copy, MaxThumbWidth, MaxThumbHeight))
            throw EFileError("Cannot fit the thumbnail of " + record.SrcPicPath());
        copy.SaveToFile(path.toStdString(), ThumbFileJpegQuality);
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
}

// The box a thumbnail from a source file is fitted into: the list's box and, for a JPEG,
// the thumbnail file's box.
QSize ThumbnailDecodeBox() {
    return QSize(std::max<int>(IniOptions.ThumbWidth, MaxThumbWidth),
                 std::max<int>(IniOptions.ThumbHeight, MaxThumbHeight));
}

} // namespace

TGraphicPtr LoadPicture(const TPictureInfo& record, bool thumbnail, QSize reduceTo) {
    try {
        std::string path = thumbnail ? record.ThumbPath() : record.SrcPicPath();
        QFileInfo info(QString::fromStdString(path));
        if (path.empty() || !info.isFile())
            return nullptr;
        // A file at or below its threshold is left alone: a download may just have created
        // it, or the host sent an error page instead of a picture.
        std::string type;
        if (thumbnail && info.size() > ThumbFileThreshold)
            type = record.GetThumbType();
        else if (!thumbnail && info.size() > SrcFileThreshold)
            type = record.GetSrcPicType();
        QFile file(info.filePath());
        if (type.empty() || !file.open(QIODevice::ReadOnly))
            return nullptr;
        TGraphicPtr picture = LoadGraphicFromStream(type, file, reduceTo);
        if (picture && !thumbnail && type == "JPG")
            WriteThumbFileFromSource(*picture, record);
        return picture;
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
    return nullptr;
}

TGraphicPtr LoadAnyPicture(const TPictureInfo& record, bool preferThumbnail) {
    TGraphicPtr picture = LoadPicture(record, preferThumbnail);
    if (!picture)
        picture = LoadPicture(record, !preferThumbnail);
    return picture;
}

std::optional<TSourceDims> NewSourceDims(const TGraphic& picture, const TPictureInfo& record) {
    if (record.SrcPicWidth != 0 && record.SrcPicHeight != 0 && record.SrcPicBPP != 0)
        return std::nullopt;
    const TSourceDims dims{picture.Width(), picture.Height(), picture.BitsPerPixel()};
    const bool known = dims.Width > 0 || dims.Height > 0 || dims.BPP > 0;
    const bool changed = dims.Width != record.SrcPicWidth || dims.Height != record.SrcPicHeight ||
                         dims.BPP != record.SrcPicBPP;
    if (!known || !changed)
        return std::nullopt;
    return dims;
}

TThumbnailOutcome KeepFittedThumbnail(TThumbData& holder, TGraphicPtr picture) {
    if (!picture)
        return TThumbnailOutcome::NoPicture;
    try {
        if (!FitGraphic(*picture, IniOptions.ThumbWidth, IniOptions.ThumbHeight))
            return TThumbnailOutcome::NotMade;
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
        return TThumbnailOutcome::NotMade;
    }
    holder.Thumbnail = std::move(picture);
    return TThumbnailOutcome::Made;
}

TThumbnailOutcome MakeThumbnail(TThumbData& holder, std::optional<TSourceDims>* measured) {
    try {
        if (!holder.PicInfo)
            return TThumbnailOutcome::NoPicture;
        const TPictureInfo& record = *holder.PicInfo;
        TGraphicPtr picture = LoadPicture(record, true);
        if (!picture) {
            picture = LoadPicture(record, false, ThumbnailDecodeBox());
            if (picture && measured)
                *measured = NewSourceDims(*picture, record);
        }
        return KeepFittedThumbnail(holder, std::move(picture));
    } catch (const std::exception& error) {
        // Not a fault of the files: LoadPicture catches its own.
        KESTRA_TRACE(error.what());
    }
    return TThumbnailOutcome::NotMade;
}

bool LoadThumbnail(TThumbData& holder, std::optional<TSourceDims>* measured) {
    return MakeThumbnail(holder, measured) == TThumbnailOutcome::Made;
}

void FreeThumbData(TThumbData& holder) {
    holder.PicInfo.reset();
    holder.Thumbnail.reset();
}
