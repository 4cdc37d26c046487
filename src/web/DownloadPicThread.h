#pragma once
// The picture download workers.
//
// A picture accepted by a crawl, or picked in the picture list for an on-demand source
// download, is handed to StartPictureDownload, which gives it to a worker: a
// Tdownloadpicthread job in DownloadPool. The worker fetches the thumbnail and then the
// source picture, as the search's DownloadType asks, saves them in the storage folder,
// records them in the store and posts WM_THUMBDOWNLOADED / WM_THUMBFAILED and
// WM_SRCPICDOWNLOADED / WM_SRCPICFAILED (wParam PictureId, lParam SearchId) to the window.
//
// The pool runs at most MaxThreadCount transfers at once; further workers wait in arrival
// order. Between two attempts at a file a worker waits PicTimeout seconds without holding
// a thread or a place. StopSearch asks the workers of a search to stop: a worker that has
// not begun ends without doing anything, and a stopped worker starts no new transfer (a
// file waiting for its next attempt ends as failed, with its failure message).
//
// The picture, search and filter records are shared pointers: the search and the filter
// stay valid for the crawl threads, the other workers and the search list alike, and the
// worker takes the picture over.
#include "core/Filter.h"
#include "core/PictureInfo.h"
#include "core/SearchInfo.h"
#include "engines/EngineDefinition.h"
#include "web/PictureFileDownload.h"
#include "web/PooledJob.h"

#include <functional>
#include <memory>
#include <optional>

class Tdownloadpicthread : public TPooledJob {
public:
    Tdownloadpicthread();
    ~Tdownloadpicthread() override;

    // The job, given by AssignJob.
    TPictureInfoPtr PictureRec;
    TFilterPtr FilterRec; // the early check's filter; nullptr for on-demand downloads
    TSearchInfoPtr SearchRec;
    // The engine whose result the picture is, or nullptr. The rules of the file's host
    // (PictureHostRules: transfers at once, pace, headers) come from it and from every
    // loaded definition that speaks for the host; a worker that finds the host busy, or
    // its turn not come, pauses and asks again.
    TEngineDefinitionPtr Finder;

    // One turn of the worker's run: begins the job (or ends it at once when it was asked
    // to stop), then fetches until a file needs a pause before its next attempt.
    std::optional<TClock::time_point> RunSlice() override;
    int JobSearchId() const override;
    int JobPictureId() const override;

private:
    enum class TStage { NotBegun, Thumbnail, Source, Ended };

    TStage FirstStage() const;
    // Runs the current file's fetch; the time of its next attempt when it must pause.
    std::optional<TClock::time_point> RunStage();
    // One attempt under the rules of the file's host; the time to ask again when the host
    // has no place or its turn has not come (no attempt is used up then).
    std::optional<TClock::time_point> AttemptAtHost(TAttemptResult& result);
    // Ends the current file: posts its message and moves to the next stage.
    void EndStage(bool saved);

    TStage Stage_ = TStage::NotBegun;
    std::unique_ptr<TPictureFileDownload> Fetch_;
    // The thumbnail's update marked the picture as downloading its source.
    bool SourceMarked_ = false;
};

// Gives a worker its job. The worker takes over the picture record; it shares the search
// and the filter.
void AssignJob(Tdownloadpicthread& worker, TPictureInfoPtr picture, TSearchInfoPtr search,
               TFilterPtr filter);

// Hands a picture to a worker when there is something to fetch: a ThumbUrl while the
// mode is not DownloadSrc, or a SrcPicUrl while it is not DownloadThumb. True when a worker
// took it. finder: the engine whose result the picture is (nullptr: not known), for the
// rules of its hosts. Thread-safe; never waits for a transfer.
bool StartPictureDownload(TPictureInfoPtr picture, TSearchInfoPtr search, TFilterPtr filter,
                          TEngineDefinitionPtr finder = nullptr);

// The on-demand source download of a picture shown in the picture list: a copy of the
// record with IsSrcPicDownloading set, the search read afresh from the store with
// DownloadType DownloadSrc, and no filter. False when the search cannot be read or there is
// no source to fetch; the caller then clears the mark it set on its own record.
bool StartSourceDownload(const TPictureInfo& picture, int searchId);

// Tests of the crawl see the hand-offs instead of the workers: while a hook is installed,
// StartPictureDownload passes every picture to it (and answers true) and starts no worker.
// An empty function restores the workers. The hook runs on the caller's thread.
using TPictureHandOffHook = std::function<void(TPictureInfoPtr, TSearchInfoPtr, TFilterPtr)>;
void SetPictureHandOffHook(TPictureHandOffHook hook);
