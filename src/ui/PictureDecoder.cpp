/*
 * Runs each picture request on a one-slot worker and turns the load into a TDecodedPicture.
 * Request first makes older work stale, then gives Decode its own copy of the record, the box and
 * the worker's ticket, and sends the result out through Decoded. Decode stamps the ticket and id
 * before loading, so even a failed or empty load answers with something the receiver can match
 * through IsCurrent.
 */
#include "ui/PictureDecoder.h"

#include "core/DebugTrace.h"
#include "imaging/ThumbData.h"
#include "web/SourcePicInfo.h"

#include <exception>
#include <memory>

TPictureDecoder::TPictureDecoder(QObject* parent) : QObject(parent) {
    qRegisterMetaType<TDecodedPicture>();
    // JPEG pictures are measured with the screen's depth, which only this thread can read.
    InitScreenColorDepth();
}

void TPictureDecoder::Request(const TPictureInfo& record, QSize box) {
    Worker_.StartOver();
    // The job can run after the caller's record is gone, so the lambda keeps its own shared copy
    // alive.
    auto copy = std::make_shared<TPictureInfo>(record);
    Worker_.Run([this, copy, box](uint64_t ticket) { return Decode(*copy, box, ticket); },
                [this](const TDecodedPicture& picture) { emit Decoded(picture); });
}

TDecodedPicture TPictureDecoder::Decode(const TPictureInfo& record, QSize box,
                                        uint64_t ticket) const {
    TDecodedPicture result;
    result.Ticket = ticket;
    result.PictureId = record.PictureId;
    try {
        TGraphicPtr source = LoadPicture(record, false, box);
        if (!source || source->Empty())
            return result;
        UpdateSourcePicInfo(NewSourceDims(*source, record), record.PictureId);
        result.OwnSize = QSize(source->Width(), source->Height());
        const QImage& image = source->Image();
        // Only a picture larger than the box in either direction is scaled. For example, 4000x2000
        // into 800x600 gives 800x400, and 640x480 is kept as it is.
        const bool larger = image.width() > box.width() || image.height() > box.height();
        result.Image = larger && !box.isEmpty()
                           ? image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                           : image;
        result.Loaded = !result.Image.isNull();
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
    return result;
}

void TPictureDecoder::Drop() {
    Worker_.StartOver();
}
