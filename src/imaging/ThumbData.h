#pragma once
// Pictures of the storage folder in memory: loading a record's thumbnail or source file,
// measuring a loaded source picture, fitting pictures into the thumbnail box, and the
// holder that keeps a list item's fitted thumbnail so that drawing never touches the disk.
// Loading a JPEG source also writes its missing thumbnail file. Nothing here writes the
// store: what a load measured goes back to the caller, which stores it
// (UpdateSourcePicInfo, web/SourcePicInfo.h).
//
// No function here keeps state or touches a widget, so the window may run them on a
// helper thread to keep itself responsive; no error escapes them.
#include "core/PictureInfo.h"
#include "imaging/Graphic.h"

#include <QSize>
#include <optional>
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

// A source picture's width, height and colour depth as its file gives them.
struct TSourceDims {
    int Width = 0;
    int Height = 0;
    int BPP = 0;
};

// The loaded source picture's measurements when they are worth storing for the record:
// nothing when the record knows all three values already, when none of them is known, or
// when none is new. The record in memory keeps its values.
std::optional<TSourceDims> NewSourceDims(const TGraphic& picture, const TPictureInfo& record);

// What making a thumbnail came to. Only NoPicture says something about the files (missing,
// too small, damaged); NotMade is a picture that could not be made into a thumbnail for
// another reason (the thumbnail box, memory), which must never count against the files.
enum class TThumbnailOutcome { Made, NoPicture, NotMade };

// The loaded picture fitted to the options ThumbWidth x ThumbHeight and kept as the
// holder's thumbnail (Made); NoPicture when there is no picture, NotMade when it cannot be
// fitted (the holder is then unchanged).
TThumbnailOutcome KeepFittedThumbnail(TThumbData& holder, TGraphicPtr picture);

// Fills holder.Thumbnail from the thumbnail file, else from the source file (a JPEG source
// then writes the thumbnail file), fitted to the options ThumbWidth x ThumbHeight.
// NoPicture when neither file gives a picture. When the source file was loaded and
// measured is given, *measured gets NewSourceDims of it, for the caller to store.
TThumbnailOutcome MakeThumbnail(TThumbData& holder, std::optional<TSourceDims>* measured = nullptr);
// MakeThumbnail(...) == Made.
bool LoadThumbnail(TThumbData& holder, std::optional<TSourceDims>* measured = nullptr);

// Releases the holder's record and thumbnail.
void FreeThumbData(TThumbData& holder);
