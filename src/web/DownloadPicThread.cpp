/*
 * Runs each picture download as a pooled job that moves from NotBegun through Thumbnail and Source
 * to Ended, with one TPictureFileDownload per file. RunSlice drives RunStage until a file must
 * pause, then returns the time of its next try to the pool. AttemptAtHost gates each attempt by
 * the host's transfer limit and pacer. EndStage posts the result message and picks the next stage.
 * StartPictureDownload creates and queues a worker, unless a hand-off hook guarded by HandOffMutex
 * is installed.
 */
#include "web/DownloadPicThread.h"

#include "core/AppMessage.h"
#include "core/DebugTrace.h"
#include "core/Globals.h"
#include "database/PictureStore.h"
#include "database/SearchStore.h"
#include "web/DownloadPool.h"
#include "web/HostTransferGate.h"
#include "web/PictureHostRules.h"
#include "web/UrlHost.h"

#include <mutex>

namespace {
// How soon a worker asks again for a place at a busy picture host.
constexpr std::chrono::milliseconds HostBusyPause{100};

std::mutex HandOffMutex;
TPictureHandOffHook HandOffHook;

bool WantsThumbnail(const TSearchInfo& search) {
    return search.DownloadType == DownloadThumbAndSrc || search.DownloadType == DownloadThumb;
}

bool WantsSource(const TSearchInfo& search) {
    return search.DownloadType == DownloadThumbAndSrc || search.DownloadType == DownloadSrc;
}

// The hook is copied under the lock, so it runs without holding HandOffMutex while a concurrent
// SetPictureHandOffHook stays safe to call.
TPictureHandOffHook CurrentHook() {
    std::lock_guard lock(HandOffMutex);
    return HandOffHook;
}
} // namespace

Tdownloadpicthread::Tdownloadpicthread() = default;
Tdownloadpicthread::~Tdownloadpicthread() = default;

int Tdownloadpicthread::JobSearchId() const {
    return SearchRec ? SearchRec->SearchId : 0;
}

int Tdownloadpicthread::JobPictureId() const {
    return PictureRec ? PictureRec->PictureId : 0;
}

// Example: DownloadSrc starts at Source, DownloadThumb or DownloadThumbAndSrc at Thumbnail; a type
// wanting neither ends at once.
Tdownloadpicthread::TStage Tdownloadpicthread::FirstStage() const {
    if (WantsThumbnail(*SearchRec))
        return TStage::Thumbnail;
    return WantsSource(*SearchRec) ? TStage::Source : TStage::Ended;
}

std::optional<TPooledJob::TClock::time_point> Tdownloadpicthread::RunSlice() {
    try {
        if (Stage_ == TStage::NotBegun)
            Stage_ = StopRequested() || !PictureRec || !SearchRec ? TStage::Ended : FirstStage();
        while (Stage_ != TStage::Ended) {
            if (auto pause = RunStage())
                return pause;
        }
    } catch (const std::exception& error) {
        // A file that broke off before its transfer (no name could be reserved, no folder
        // made) has failed like any other: the window stops waiting for it.
        KESTRA_ERROR_TRACE(error);
        // A failure message goes out only for a throw during a file stage. Reaching such a stage
        // required a non-null PictureRec.
        if (Stage_ == TStage::Thumbnail || Stage_ == TStage::Source)
            PostAppMessage(Stage_ == TStage::Thumbnail ? WM_THUMBFAILED : WM_SRCPICFAILED,
                           PictureRec->PictureId, PictureRec->SearchId);
        Stage_ = TStage::Ended;
    }
    // Reached only once the job has ended, so any leftover download object is released before the
    // pool drops the job.
    Fetch_.reset();
    return std::nullopt;
}

std::optional<TPooledJob::TClock::time_point> Tdownloadpicthread::RunStage() {
    bool thumbnail = Stage_ == TStage::Thumbnail;
    if (!Fetch_) {
        if (StopRequested()) { // a stopped worker starts no new file
            // Clears the mark the thumbnail's commit set, so the picture is not left shown as
            // downloading a source that never starts.
            if (SourceMarked_) // its thumbnail marked the source as under way
                SetSrcPicDownloading(PictureRec->PictureId, false);
            Stage_ = TStage::Ended;
            return std::nullopt;
        }
        Fetch_ = std::make_unique<TPictureFileDownload>(
            PictureRec, SearchRec, thumbnail ? nullptr : FilterRec, thumbnail, CancelFlag());
        // The thumbnail's update marks the source as under way too, one commit for both.
        if (thumbnail && WantsSource(*SearchRec))
            Fetch_->MarkSourceWhenSaved();
        else if (!thumbnail && SourceMarked_)
            Fetch_->SetSourceMarked();
        // A failed Begin still goes through EndStage, so the failure message is posted and the
        // next stage is chosen.
        if (!Fetch_->Begin()) { // no URL of this kind: failed without any attempt
            EndStage(false);
            return std::nullopt;
        }
    } else if (StopRequested()) { // the search was stopped while this file paused
        EndStage(false);
        return std::nullopt;
    }
    TAttemptResult result = TAttemptResult::Failed;
    // A busy host or an early pacer turn pauses the job without touching result or the retry
    // count.
    if (auto later = AttemptAtHost(result))
        return later; // no attempt used up
    // A failed attempt with retries left pauses for RetryPause and resumes with the same Fetch_. A
    // cancelled job ends the file as failed instead.
    if (result == TAttemptResult::Failed && Fetch_->MayRetry() && !CancelRequested())
        return TClock::now() + TPictureFileDownload::RetryPause();
    EndStage(result == TAttemptResult::Saved);
    return std::nullopt;
}

std::optional<TPooledJob::TClock::time_point>
Tdownloadpicthread::AttemptAtHost(TAttemptResult& result) {
    const std::string host = UrlHostName(Fetch_->Url());
    const TPictureHostRules rules = PictureHostRules(*CurrentEngines(), Finder.get(), host);
    auto ticket = HostTransferGate().TryEnter(host, rules.MaxTransfers);
    if (!ticket)
        return TClock::now() + HostBusyPause;
    // The pacer is used only when the host rules ask for a minimum interval.
    TRequestPacer* pacer = rules.MinIntervalMs > 0 ? &PictureHostPacer(host) : nullptr;
    if (pacer)
        if (auto later = pacer->TryTurn(rules.MinIntervalMs))
            return later;
    bool sent = false;
    // The sent flag charges the pacer once per attempt, however often the callback fires.
    if (pacer)
        Fetch_->SetOnRequestSent([&sent, pacer, interval = rules.MinIntervalMs] {
            if (!sent)
                pacer->Sent(interval);
            sent = true;
        });
    Fetch_->SetHeaders(rules.Headers);
    result = Fetch_->Attempt();
    // The callback captures the local sent flag by reference, so it must be cleared before this
    // method returns.
    Fetch_->SetOnRequestSent(nullptr);
    // When no request went out, Unsent tells the pacer the turn taken by TryTurn was not used.
    if (pacer && !sent)
        pacer->Unsent();
    return std::nullopt;
}

void Tdownloadpicthread::EndStage(bool saved) {
    Fetch_->End(saved);
    // Read after End, because the download decides there whether its commit marked the source;
    // only a saved thumbnail carries the mark forward.
    SourceMarked_ = Stage_ == TStage::Thumbnail && saved && Fetch_->SourceMarked();
    Fetch_.reset();
    unsigned message;
    if (Stage_ == TStage::Thumbnail) {
        message = saved ? WM_THUMBDOWNLOADED : WM_THUMBFAILED;
        // The source follows even when the thumbnail failed, as long as the search wants it.
        Stage_ = WantsSource(*SearchRec) ? TStage::Source : TStage::Ended;
    } else {
        message = saved ? WM_SRCPICDOWNLOADED : WM_SRCPICFAILED;
        Stage_ = TStage::Ended;
    }
    PostAppMessage(message, PictureRec->PictureId, PictureRec->SearchId);
}

void AssignJob(Tdownloadpicthread& worker, TPictureInfoPtr picture, TSearchInfoPtr search,
               TFilterPtr filter) {
    worker.PictureRec = std::move(picture);
    worker.FilterRec = std::move(filter);
    worker.SearchRec = std::move(search);
}

bool StartPictureDownload(TPictureInfoPtr picture, TSearchInfoPtr search, TFilterPtr filter,
                          TEngineDefinitionPtr finder) {
    // The hook is checked before the null tests, so it receives every hand-off, null records
    // included.
    if (TPictureHandOffHook hook = CurrentHook()) {
        hook(std::move(picture), std::move(search), std::move(filter));
        return true;
    }
    if (!picture || !search)
        return false;
    // Example: DownloadThumb with only a SrcPicUrl is not needed and answers false; the same
    // picture under DownloadThumbAndSrc is needed.
    bool needed = (!picture->ThumbUrl.empty() && search->DownloadType != DownloadSrc) ||
                  (!picture->SrcPicUrl.empty() && search->DownloadType != DownloadThumb);
    if (!needed)
        return false;
    auto worker = std::make_shared<Tdownloadpicthread>();
    AssignJob(*worker, std::move(picture), std::move(search), std::move(filter));
    worker->Finder = std::move(finder);
    DownloadPool.Add(std::move(worker));
    return true;
}

bool StartSourceDownload(const TPictureInfo& picture, int searchId) {
    TSearchInfoPtr search = GetSearchById(searchId).ValueOr(nullptr);
    if (!search)
        return false;
    // The search comes fresh from the store, so this DownloadType change applies only to this
    // job's record.
    search->DownloadType = DownloadSrc;
    auto copy = std::make_shared<TPictureInfo>(picture);
    copy->IsSrcPicDownloading = true;
    return StartPictureDownload(std::move(copy), std::move(search), nullptr);
}

void SetPictureHandOffHook(TPictureHandOffHook hook) {
    std::lock_guard lock(HandOffMutex);
    HandOffHook = std::move(hook);
}
