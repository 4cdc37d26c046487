#pragma once
// Pictures of the storage folder in memory: loading a record's thumbnail or source file,
// measuring a loaded source picture into the store, fitting pictures into the thumbnail
// box, and the holder that keeps a list item's fitted thumbnail so that drawing never
// touches the disk. Loading a JPEG source also writes its missing thumbnail file.
//
// No function here keeps state or touches a widget, so the window may run them on a
// helper thread to keep itself responsive; no error escapes them.
#include "core/PictureInfo.h"
#include "imaging/Graphic.h"

#include <QSize>
#include <string>

// Files at or below these sizes (core/Globals.h) are not read: ThumbFileThreshold for
// thumbnail files, SrcFileThreshold for source files.

// JPEG quality of thumbnail files written from JPEG sources.
inline constexpr int ThumbFileJpegQuality = 90;

// The holder attached to every item of the picture list. It owns both references.
class TThumbData {
public:
    // The picture record the item shows; set right after the holder is made.
    TPictureInfoPtr PicInfo;
    // The picture fitted to the current thumbnail box; empty until LoadThumbnail succeeds
    // and again after the thumbnail size changes.
    TGraphicPtr Thumbnail;
};

// Loads the record's thumbnail file (thumbnail true) or source file and returns a picture
// the caller owns, or none: for a missing file, a file at or below its threshold, an
// unknown type or data that is not of the type. reduceTo as in LoadGraphicFromStream: a
// caller that only fits the picture into that box lets a large JPEG decode smaller.
TGraphicPtr LoadPicture(const TPictureInfo& record, bool thumbnail, QSize reduceTo = QSize());

// LoadPicture preferring one file and falling back to the other.
TGraphicPtr LoadAnyPicture(const TPictureInfo& record, bool preferThumbnail);

// Stores the loaded picture's width, height and colour depth for the record's PictureId
// (UpdatePictureDims) unless the record knows all three already or none of the values is
// new. The record in memory keeps its values. Errors go to the debug trace.
void UpdateSourcePicInfo(const TGraphic& picture, const TPictureInfo& record);

// Fills holder.Thumbnail from the thumbnail file, else from the source file (which is then
// measured into the store, and a JPEG source writes the thumbnail file), fitted to the
// options ThumbWidth x ThumbHeight. False when neither file gives a picture.
bool LoadThumbnail(TThumbData& holder);

// Releases the holder's record and thumbnail.
void FreeThumbData(TThumbData& holder);
