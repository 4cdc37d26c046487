/*
 * Makes thumbnails from source files on a TNewestRequestWorker, using one thread fewer than the
 * machine's ideal count. Request hands the worker a shared copy of the record. A helper runs Load,
 * which wraps that copy in a TThumbData, calls MakeThumbnail and packs the outcome into plain
 * values. The worker's completion callback then emits Loaded with the result.
 */
#include "ui/ThumbnailLoader.h"

#include "core/DebugTrace.h"
#include "core/Globals.h"
#include "web/SourcePicInfo.h"

#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <exception>
#include <memory>

namespace {
// One core stays free for the window and the download workers.
int HelperThreadCount() {
    // An ideal count of 8 gives 7 helpers; a count of 1 still gives 1.
    return std::max(1, QThread::idealThreadCount() - 1);
}

// Makes the thumbnail of a helper's own copy of a record from its source file.
TThumbnailResult Load(const TPictureInfoPtr& record, uint64_t generation) {
    TThumbnailResult result;
    result.Generation = generation;
    result.PictureId = record->PictureId;
    try {
        TThumbData holder;
        holder.PicInfo = record;
        std::optional<TSourceDims> measured;
        result.Outcome = MakeThumbnail(holder, &measured);
        // Called whatever the outcome, with whatever MakeThumbnail measured, which may be nothing.
        UpdateSourcePicInfo(measured, record->PictureId);
        if (result.Outcome == TThumbnailOutcome::Made) {
            result.Image = holder.Thumbnail->Image();
            result.Kind = holder.Thumbnail->Kind();
            result.BitsPerPixel = holder.Thumbnail->BitsPerPixel();
        }
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
        // Any exception becomes NotMade, so the window still gets a result for this PictureId.
        result.Outcome = TThumbnailOutcome::NotMade;
    }
    return result;
}
} // namespace

TGraphicPtr TThumbnailResult::Graphic() const {
    auto graphic = std::make_unique<TGraphic>(Kind);
    // Rebuilds a graphic of the stored kind from the plain values, passing an empty byte array
    // alongside the decoded image.
    graphic->SetDecoded(Image, Image.size(), BitsPerPixel, QByteArray());
    return graphic;
}

TThumbnailOutcome LoadThumbnailFile(TThumbData& holder) {
    if (!holder.PicInfo)
        return TThumbnailOutcome::NoPicture;
    return KeepFittedThumbnail(holder, LoadPicture(*holder.PicInfo, true));
}

bool SourceFileLoadable(const TPictureInfo& record) {
    try {
        const QFileInfo info(QString::fromStdString(record.SrcPicPath()));
        return info.isFile() && info.size() > SrcFileThreshold &&
               CreateGraphic(record.GetSrcPicType()) != nullptr;
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
    return false;
}

TThumbnailLoader::TThumbnailLoader(QObject* parent)
    : QObject(parent), Worker_(HelperThreadCount()) {
    qRegisterMetaType<TThumbnailResult>();
    // JPEG pictures are measured with the screen's depth, which only this thread can read.
    InitScreenColorDepth();
}

void TThumbnailLoader::Request(const TPictureInfo& record) {
    auto copy = std::make_shared<TPictureInfo>(record);
    Worker_.Run([copy](uint64_t generation) { return Load(copy, generation); },
                [this](const TThumbnailResult& result) { emit Loaded(result); });
}
