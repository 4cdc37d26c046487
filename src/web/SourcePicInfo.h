#pragma once
// Storing what loading a source picture measured. Imaging measures (NewSourceDims,
// LoadThumbnail); the caller that loaded the picture stores the result through these.
#include "core/PictureInfo.h"
#include "imaging/Graphic.h"
#include "imaging/ThumbData.h"

#include <optional>

// Stores the measurements for the picture (UpdatePictureDims); nothing when there are
// none. Errors go to the debug trace.
void UpdateSourcePicInfo(const std::optional<TSourceDims>& dims, int pictureId);

// Stores the loaded picture's width, height and colour depth for the record's PictureId
// unless the record knows all three already or none of the values is new (NewSourceDims).
void UpdateSourcePicInfo(const TGraphic& picture, const TPictureInfo& record);
