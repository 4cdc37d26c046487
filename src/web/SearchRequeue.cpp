/*
 * Hands a search's stored pictures that lack their files back to the download workers. Run may be
 * called by every crawl thread of one start, or once when no crawl starts; call_once makes
 * HandOver run only once and makes later callers wait for it. HandOver reads the pictures lacking
 * files, skips those whose jobs the pool still works on, and starts one download per picture with
 * a search record that SearchFor narrows to the missing file.
 */
#include "web/SearchRequeue.h"

#include "core/DebugTrace.h"
#include "core/Globals.h"
#include "database/PictureStore.h"
#include "web/DownloadPicThread.h"
#include "web/DownloadPool.h"

#include <algorithm>

namespace {
bool WantsThumbnail(int downloadType) {
    return downloadType == DownloadThumbAndSrc || downloadType == DownloadThumb;
}

bool WantsSource(int downloadType) {
    return downloadType == DownloadThumbAndSrc || downloadType == DownloadSrc;
}

// A copy, so the shared record of the crawl threads keeps its own DownloadType.
TSearchInfoPtr WithDownloadType(const TSearchInfo& search, int downloadType) {
    auto copy = std::make_shared<TSearchInfo>(search);
    copy->DownloadType = downloadType;
    return copy;
}
} // namespace

std::vector<TPictureInfoPtr> PicturesLackingFiles(const TSearchInfo& search) {
    return GetPicturesLackingFiles(search.SearchId, WantsThumbnail(search.DownloadType),
                                   WantsSource(search.DownloadType));
}

TSearchRequeue::TSearchRequeue(TSearchInfoPtr search, TFilterPtr filter)
    : Search_(std::move(search)), Filter_(std::move(filter)) {}

void TSearchRequeue::Run() {
    std::call_once(Once_, [this] { HandOver(); });
}

void TSearchRequeue::HandOver() {
    try {
        // A picture whose job goes on from the run before is left to it.
        std::vector<int> inWork = DownloadPool.PicturesInWork(Search_->SearchId);
        // Sorted once so each picture's check is a binary search.
        std::sort(inWork.begin(), inWork.end());
        for (TPictureInfoPtr& picture : PicturesLackingFiles(*Search_)) {
            if (std::binary_search(inWork.begin(), inWork.end(), picture->PictureId))
                continue;
            // A mark left by an earlier failed attempt is not an on-demand download.
            picture->IsSrcPicDownloading = false;
            TSearchInfoPtr search = SearchFor(*picture);
            // Queued_ counts only the downloads StartPictureDownload accepted.
            if (StartPictureDownload(std::move(picture), std::move(search), Filter_))
                ++Queued_;
        }
    } catch (const std::exception& error) {
        // The crawl goes on; the pictures are tried again at the next start.
        KESTRA_ERROR_TRACE(error);
    }
}

TSearchInfoPtr TSearchRequeue::SearchFor(const TPictureInfo& picture) {
    // Only the combined type can be narrowed; any other type already asks for one file.
    if (Search_->DownloadType != DownloadThumbAndSrc)
        return Search_;
    // A thumbnail already fetched leaves the source; else a fetched source leaves the thumbnail;
    // neither fetched keeps both. Each narrowed copy is made at most once per requeue and shared
    // by its pictures.
    if (picture.ThumbDownloadDate > 0) {
        if (!SourceOnly_)
            SourceOnly_ = WithDownloadType(*Search_, DownloadSrc);
        return SourceOnly_;
    }
    if (picture.SrcPicDownloadDate > 0) {
        if (!ThumbOnly_)
            ThumbOnly_ = WithDownloadType(*Search_, DownloadThumb);
        return ThumbOnly_;
    }
    return Search_;
}
