#pragma once
// The picture store (table Picture).
//
// Each column of a row feeds the TPictureInfo field of the same name. Texts and dates that
// are Null in the table leave the field at its initial value (empty, 0). Records and lists
// returned belong to the caller.
#include "core/DateTime.h"
#include "core/PictureInfo.h"
#include "database/InsertResult.h"

#include <string>
#include <vector>

class TConnection;
using TPictureList = std::vector<TPictureInfoPtr>;

// Pages order by download date with this expression: the source download date when it is
// positive and earlier than the thumbnail download date, otherwise the thumbnail's.
extern const char* const DownloadDateExpression;

// The rows of "select * from picture " + clause numbered first to last (counting from 0).
// The window is valid when first >= 0, last >= 0 and last >= first; otherwise every row is
// read. On an error, the records read before it (empty when the statement failed).
TPictureList GetPictureList(const std::string& clause, int first, int last);
// GetPictureList(clause, -1, -1).
TPictureList GetPictures(const std::string& clause);
// The picture, or nullptr.
TPictureInfoPtr GetPictureById(int pictureId);
// The pictures of the whole catalog that keep a file of the same content (SrcPicSha256) as
// another: one list per content, each oldest download first; lists in content order.
std::vector<TPictureList> GetDuplicateGroups();

// Stores a picture found by a crawl (without a transaction). IdTaken when a picture with
// the same PictureId exists: the crawl then tries another identifier (StoreNewPicture);
// any other failure is Failed and is written through ErrorTrace.
TInsertResult InsertPicture(const TPictureInfo& info);
// The same on a connection the caller holds, for several tries on one connection.
TInsertResult InsertPicture(TConnection& connection, const TPictureInfo& info);
bool SetSrcPicDownloading(int pictureId, bool flag);
// ThumbDownloadDate = now; ThumbType = type when not empty (the type the file proved to be).
bool SetThumbDownloaded(int pictureId, const std::string& type = "");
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
void ResetDownloadDates(int pictureId);
// The program's delete (the early check rejected the picture): the search still holds the
// address (HeldAddress), so no crawl stores it again.
void DeletePicture(int pictureId);
// The user's delete: the search forgets the address too, and the duplicates of the picture
// lose their holder: they count as not downloaded, so the next start fetches them again.
// Throws on failure; nothing is changed then.
void DeletePictureByUser(const TPictureInfo& picture);
// No picture stays marked as downloading from an earlier run.
void ClearSrcPicDownloading();
// True when a picture of the search is saved under name (SaveAs), or when that cannot be
// told (the store fails): a file may then belong to a picture and must stay.
bool IsSaveAsTaken(int searchId, const std::string& name);
// Appends the decimal PictureId of every downloaded picture; nothing is removed first.
void LoadDownloadedPicIds(std::vector<std::string>& list);
// The order expression of picture pages from the Sort options ("SrcPicHeight desc", ...),
// or empty text when no sort option is on.
std::string GetSortExpression();
