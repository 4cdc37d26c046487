#pragma once
// The picture record: one row of table Picture in memory, with the values derived from it
// (picture types, names, paths, display texts) and the acceptance rule of a filter.
//
// A record made by an engine adapter passes to its crawl thread and then to the download
// worker that fetches it. A record shown in the picture list can also be handed to a worker
// for an on-demand source download while the window keeps reading it: the fields that are
// filled lazily (SrcPicType, ThumbType, SaveAs) are therefore locked texts, and
// IsSrcPicDownloading is atomic. The other fields are set before a record is shared and
// only read afterwards.
#include "core/DateTime.h"
#include "core/PictureProvenance.h"
#include "core/SyncText.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class TSearchInfo;
class TFilter;

class TPictureInfo {
public:
    // "JPG", "PNG", "GIF" or empty; filled lazily by GetSrcPicType or set from the store.
    mutable TSyncText SrcPicType;
    // Stored display name; when empty GetPicName derives one from the URL.
    std::string PicName;
    // Type of the thumbnail, same values; filled lazily by GetThumbType.
    mutable TSyncText ThumbType;
    int PictureId = 0;
    int SearchId = 0;
    std::string SrcPicUrl;
    std::string SrcPicReferUrl;
    int SrcPicHeight = 0; // pixels, 0 when unknown
    int SrcPicWidth = 0;
    int SrcPicSize = 0; // KB as the engine reports it, 0 when unknown
    TDateTime SrcPicDownloadDate = 0;
    TDateTime SrcPicCreationDate = 0; // the source's Last-Modified date
    int SrcPicBPP = 0;                // bits per pixel, 0 when unknown
    std::atomic<bool> IsSrcPicDownloading{false};
    std::string ThumbUrl;
    TDateTime ThumbDownloadDate = 0;
    // File name (without folder) under which the source picture is or will be saved.
    mutable TSyncText SaveAs;
    // Licence, creator and landing page, from engines that give them.
    TPictureProvenance Provenance;
    // The saved source's SHA-256 in lower-case hex; empty until it is saved.
    std::string SrcPicSha256;
    // The picture of the same search whose file holds the same content; 0: none. A
    // duplicate keeps no file of its own.
    int DuplicateOf = 0;
    // The machine whose storage folder holds the picture's files, and that folder there
    // (ending in "/"), as the catalog records them; both empty in rows from before a
    // catalog was shared (this machine's).
    TSyncText Machine;
    TSyncText StorageDir;

    TPictureInfo() = default;
    TPictureInfo(const TPictureInfo& other);
    TPictureInfo& operator=(const TPictureInfo& other);

    // True when ThumbUrl or SrcPicUrl is set.
    bool IsValid() const { return !ThumbUrl.empty() || !SrcPicUrl.empty(); }
    void SetPicName(const std::string& name) { PicName = name; }
    void SetSrcPicType(const std::string& type) { SrcPicType = type; }
    void SetThumbType(const std::string& type) { ThumbType = type; }

    // The source type: from SrcPicUrl, else the thumbnail's; remembered when not empty.
    std::string GetSrcPicType() const;
    // The thumbnail type: from ThumbUrl, else the source's; remembered when not empty.
    std::string GetThumbType() const;
    // PicName, else the last part of SrcPicUrl (or ThumbUrl) decoded twice. Throws
    // EUrlDecodeError on a malformed escape.
    std::string GetPicName() const;
    // Fills in the values the picture store keeps that are derived from the addresses: both
    // picture types (as GetSrcPicType and GetThumbType remember them) and PicName
    // (GetPicName; left empty when the name does not decode, a literal "%" in the address).
    // The store only binds fields, so a record is settled before it is stored.
    void SettleStoredValues();
    // "JPG", "PNG" or "GIF" from the extension of url (before any "?"); "JPEG" gives "JPG";
    // anything else gives empty text.
    static std::string FileTypeFromUrl(const std::string& url);

    // "<size> KB" when SrcPicSize > 0, else text unchanged.
    std::string SizeText(const std::string& text) const;
    // text + "800x600x24b JPG" style description: nothing when width or height and the
    // depth are unknown.
    std::string InfoText(const std::string& text) const;

    // Where the picture's files are looked for: this machine's storage folder for its own
    // pictures (the user may have moved it since), else the folder the catalog names for
    // the other machine (a folder every machine mounts is found there).
    std::string StorageRoot() const;
    // True for a picture whose files lie on another machine in a folder not reachable from
    // here: it is not missing, only elsewhere.
    bool FilesElsewhere() const;
    // A download on this machine writes into its storage folder: the record says so.
    void AdoptHere();

    // StorageRoot() + SearchId + "/thumbnails/" + PictureId + "." + thumbnail type.
    std::string ThumbPath() const;
    // StorageRoot() + SearchId + "/" + SaveAs.
    std::string SrcPicPath() const;
    // Chooses SaveAs before a source download (once; a set SaveAs is kept) and returns the
    // full path in the search's folder. Pattern "0": PictureId + "." + source type.
    // Pattern "1": the picture's own name made safe (see SafePicFileName), numbered
    // "(1)name", "(2)name", ... while taken, and reserved by creating the file empty.
    // Throws EFileError when no file can be created, EUrlDecodeError from GetPicName.
    std::string MakeSrcPicPath(const TSearchInfo& search);
    // The source proved to be of type: SrcPicType becomes it, and a SaveAs chosen by
    // MakeSrcPicPath whose extension names another picture type gets the type's extension
    // (pattern "0": PictureId + "." + type; pattern "1": the name's own extension replaced,
    // the new name reserved and the old reservation, still empty, removed). Returns the
    // full path. Throws EFileError when no new name can be reserved.
    std::string RetypeSrcPic(const TSearchInfo& search, const std::string& type);
    // The first candidate of pattern "1": the picture's own name made safe, or its unique
    // name when it has none. Throws EUrlDecodeError from GetPicName.
    std::string OwnFileName() const;

    // The acceptance rule: width, height and size limits (an unknown value passes), the
    // picture type (an unknown type passes) and the domain suffixes. No filter accepts.
    bool IsAccepted(const TFilter* filter) const;

private:
    // Serialises MakeSrcPicPath on one record.
    std::mutex NameMutex_;
};

using TPictureInfoPtr = std::shared_ptr<TPictureInfo>;
