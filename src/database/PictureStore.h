#pragma once
// The picture store (table Picture).
//
// Each column of a row feeds the TPictureInfo field of the same name. Texts and dates that
// are Null in the table leave the field at its initial value (empty, 0). Records and lists
// returned belong to the caller.
#include "core/DateTime.h"
#include "core/PictureInfo.h"
#include "database/InsertResult.h"
#include "database/StoreResult.h"

#include <string>
#include <vector>

class TCatalogDialect;
class TConnection;
using TPictureList = std::vector<TPictureInfoPtr>;

// Pages order by download date with this expression: the source download date when it is
// positive and earlier than the thumbnail download date, otherwise the thumbnail's.
std::string DownloadDateExpression(const TCatalogDialect& dialect);

// The order of a page of pictures.
enum class TPictureOrder {
    ById,        // PictureId, lowest first
    Arrival,     // DownloadDateExpression, earliest first: a running search's pictures
    SortOptions, // GetSortExpression(); the table's order when no sort option is on
};

// The pictures of the search with at least one downloaded file, in order, numbered first to
// last (counting from 0). The window is valid when first >= 0, last >= 0 and last >= first;
// otherwise every row is read. Empty when the store fails (traced).
TPictureList GetPicturePage(int searchId, TPictureOrder order, int first, int last);
// Every picture of the search, by PictureId; empty when the store fails (traced).
TPictureList GetSearchPictures(int searchId);
// Every picture of every search, by PictureId; likewise.
TPictureList GetAllPictures();
// The pictures marked as downloading; likewise.
TPictureList GetDownloadingPictures();
// The pictures of the search that lack a thumbnail (thumbnails) or a source (sources) they
// have an address for, highest PictureId first; likewise.
TPictureList GetPicturesLackingFiles(int searchId, bool thumbnails, bool sources);
// The picture, or a null pointer when there is none.
TStoreResult<TPictureInfoPtr> GetPictureById(int pictureId);
// The pictures of the whole catalog that keep a file of the same content (SrcPicSha256) as
// another: one list per content, each oldest download first; lists in content order. Empty
// when the store fails (traced).
std::vector<TPictureList> GetDuplicateGroups();

// What CountPictures counts among the pictures of a search.
enum class TPictureCount {
    Found,               // every picture
    Downloaded,          // with at least one downloaded file
    ThumbnailDownloaded, // with a downloaded thumbnail
    SourceDownloaded,    // with a downloaded source
};
TStoreResult<int> CountPictures(int searchId, TPictureCount which);
// The same inside another store operation, on its connection; throws EDatabaseError.
int CountPictures(class TConnection& connection, int searchId, TPictureCount which);

// Stores a picture found by a crawl (without a transaction); the record is settled
// (TPictureInfo::SettleStoredValues) before. IdTaken when a picture with
// the same PictureId exists: the crawl then tries another identifier (StoreNewPicture);
// any other failure is Failed and is written through ErrorTrace.
TInsertResult InsertPicture(const TPictureInfo& info);
// The same on a connection the caller holds, for several tries on one connection.
TInsertResult InsertPicture(TConnection& connection, const TPictureInfo& info);
bool SetSrcPicDownloading(int pictureId, bool flag);
// ThumbDownloadDate = now; ThumbType = type when not empty (the type the file proved to be).
// With sourceFollows the picture is marked as downloading its source in the same update (the
// source's download begins next), which saves the source a commit of its own.
bool SetThumbDownloaded(int pictureId, const std::string& type = "", bool sourceFollows = false);
// The end of a source download: IsSrcPicDownloading off, SrcPicDownloadDate = now,
// SrcPicCreationDate = lastModified when it is 1.0 or more (else Null), SaveAs = saveAs
// when not empty (else Null); SrcPicType = type when not empty (the type the file proved
// to be).
bool SetSrcPicDownloaded(int pictureId, const std::string& saveAs, TDateTime lastModified,
                         const std::string& type = "");
// The same with the saved content's SHA-256 (SrcPicSha256). With passOverDuplicate, when
// another picture of the search already holds a file of that content, the picture becomes
// its duplicate (DuplicateOf, no SaveAs) in the same commit, so two workers that save the
// same content at once never both keep it. Returns the PictureId that holds the content (the
// caller removes its own file then), 0 when the picture keeps its file, -1 on failure.
int SetSrcPicDownloaded(int pictureId, const std::string& saveAs, TDateTime lastModified,
                        const std::string& type, const std::string& sha256, bool passOverDuplicate);
// Measured dimensions and colour depth replace the engine's values.
bool UpdatePictureDims(int width, int height, int bpp, int pictureId);
// Both download dates become 0: the picture no longer counts as downloaded.
bool ResetDownloadDates(int pictureId);
// The program's delete (the early check rejected the picture): the search still holds the
// address (HeldAddress), so no crawl stores it again.
bool DeletePicture(int pictureId);
// The user's delete: the search forgets the address too, and the duplicates of the picture
// lose their holder: they count as not downloaded, so the next start fetches them again.
// Throws on failure; nothing is changed then.
void DeletePictureByUser(const TPictureInfo& picture);
// No picture stays marked as downloading from an earlier run.
bool ClearSrcPicDownloading();
// True when a picture of the search is saved under name (SaveAs), or when that cannot be
// told (the store fails): a file may then belong to a picture and must stay.
bool IsSaveAsTaken(int searchId, const std::string& name);
// Appends the decimal PictureId of every downloaded picture; nothing is removed first.
void LoadDownloadedPicIds(std::vector<std::string>& list);
// The order expression of picture pages from the Sort options ("SrcPicHeight desc", ...),
// or empty text when no sort option is on.
std::string GetSortExpression();
