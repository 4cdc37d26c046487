/*
 * Stores picture measurements, catching any std::exception into the debug trace so a failed update
 * never reaches the loader.
 */
#include "web/SourcePicInfo.h"

#include "core/DebugTrace.h"
#include "database/PictureStore.h"

void UpdateSourcePicInfo(const std::optional<TSourceDims>& dims, int pictureId) {
    try {
        if (dims)
            UpdatePictureDims(dims->Width, dims->Height, dims->BPP, pictureId);
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
}

void UpdateSourcePicInfo(const TGraphic& picture, const TPictureInfo& record) {
    UpdateSourcePicInfo(NewSourceDims(picture, record), record.PictureId);
}
