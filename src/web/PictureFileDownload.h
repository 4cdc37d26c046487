#pragma once
// Fetching and saving one file of a picture: its thumbnail or its source picture.
//
// TPictureFileDownload holds the steps of one such fetch so that its attempts can run one
// at a time: the download worker makes one attempt per turn on a pool thread and, when a
// further attempt is due, has the pool call it back after the pause (PicTimeout seconds)
// instead of sleeping on the thread. DownloadPictureFile runs all the attempts in a row
// on the calling thread.
//
// A fetch goes: Begin (chooses the URL and the file; for a source picture it names the
// file with MakeSrcPicPath and marks the picture as downloading in the store), then
// Attempt until one saves the file, the early check rejects the picture, or no attempt is
// left (PicRetryCount in all; 0: no limit), then End.
#include "core/Filter.h"
#include "core/PictureInfo.h"
#include "core/SearchInfo.h"

#include "web/Sha256.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TEventUnit;
class THttpClient;
class TPictureFileWriter;

enum class TAttemptResult {
    Saved,    // the file is saved and recorded in the store
    Failed,   // the transfer failed; another attempt may follow
    Rejected, // the early check rejected the picture: its row is deleted, no more attempts
    Broken,   // the file could not be saved, or another error: no more attempts
};

class TPictureFileDownload {
public:
    // filter: the early check's filter for a source picture, or nullptr. cancel, when
    // given, aborts a transfer under way once it becomes true.
    TPictureFileDownload(TPictureInfoPtr picture, TSearchInfoPtr search, TFilterPtr filter,
                         bool thumbnail, const std::atomic<bool>* cancel = nullptr);
    ~TPictureFileDownload();
    TPictureFileDownload(const TPictureFileDownload&) = delete;
    TPictureFileDownload& operator=(const TPictureFileDownload&) = delete;

    // False when there is nothing to fetch: the picture has no URL of this kind (the fetch
    // has then failed without any attempt). Throws what MakeSrcPicPath throws; then no
    // transfer is made and End must not be called.
    bool Begin();
    // One attempt: a client, Throttle, the GET written to a temporary file as it arrives
    // (with the early check when the filter limits the colour depth and the picture is not
    // a PNG), the bytes counted, and on success the file renamed to its name and the store
    // updated. A failed or rejected attempt leaves no temporary file.
    TAttemptResult Attempt();
    // After a failed attempt: whether PicRetryCount allows another one.
    bool MayRetry() const;
    // The pause before the next attempt: PicTimeout seconds.
    static std::chrono::milliseconds RetryPause();
    // Ends the fetch: a source picture that was not saved loses its downloading mark in the
    // store (a saved one lost it with the update that recorded it), and a file name
    // reserved for a source picture that was not saved is given back.
    void End(bool saved);

    // Request headers of the engine's own, set on every attempt after the program's (a
    // User-Agent here replaces the option's).
    void SetHeaders(std::vector<std::pair<std::string, std::string>> headers) {
        Headers_ = std::move(headers);
    }
    // A thumbnail's fetch whose source is fetched next: saving the thumbnail marks the
    // picture as downloading its source too (SourceMarked tells whether it did).
    void MarkSourceWhenSaved() { MarkSourceWhenSaved_ = true; }
    bool SourceMarked() const { return Marked_; }
    // A source's fetch whose picture its thumbnail's fetch has marked already.
    void SetSourceMarked() { Marked_ = true; }

    // Called when an attempt's request goes out (a picture host's pace).
    void SetOnRequestSent(std::function<void()> sent) { OnRequestSent_ = std::move(sent); }

    int Attempts() const { return Attempts_; }
    // The address fetched; set by Begin.
    const std::string& Url() const { return Url_; }

private:
    bool NeedsProbe() const;
    // Throttle, then the GET into a new temporary file beside the picture's path (with the
    // early check when NeedsProbe): true when the transfer completed and the picture was
    // not rejected. Throws EFileError when the file cannot be made or written.
    bool TransferWithProbe(THttpClient& client, std::unique_ptr<TPictureFileWriter>& file,
                           TDateTime& lastModified);
    // The early check's measurement of a picture accepted without its header.
    static void MeasureWholePicture(TEventUnit& probe, const TPictureFileWriter& file);
    // Gives the file its name and records it in the store; false when it cannot be saved.
    bool SaveFile(TPictureFileWriter& file, TDateTime lastModified);
    // The type of the bytes received (ReceivedPictureType): recorded for the picture, and
    // the file's name follows it. False when the bytes are no picture at all.
    bool TakeTypeOf(TPictureFileWriter& file, const std::string& contentType);
    // Records the saved file in the store; false when the picture became a duplicate of
    // another of the search (its file is then removed). Throws EDatabaseError, the file
    // removed, when the store could not record it.
    bool RecordInStore(TDateTime lastModified);

    TPictureInfoPtr Picture_;
    TSearchInfoPtr Search_;
    TFilterPtr Filter_;
    const bool Thumbnail_;
    const std::atomic<bool>* Cancel_;
    std::string Type_;
    std::string Url_;
    std::string Path_;
    std::vector<std::pair<std::string, std::string>> Headers_;
    std::function<void()> OnRequestSent_;
    // The content of the source under way, hashed as it arrives (not for thumbnails).
    TSha256 Hash_;
    std::string FirstBytes_; // the body's first ReceivedTypeBytes, for its type
    int Attempts_ = 0;
    bool ReservedName_ = false; // Begin created the source file empty to reserve its name
    bool MarkSourceWhenSaved_ = false;
    // The picture's row is marked as downloading its source (by this fetch or, for a source,
    // by its thumbnail's); a source that is not saved takes the mark off again.
    bool Marked_ = false;
    bool Rejected_ = false; // the early check deleted the picture
};

// Fetches and saves one file of a picture (the thumbnail when thumbnail is true, else the
// source picture) with all its attempts, pausing PicTimeout seconds between two of them on
// the calling thread. True when the file was saved. Throws what Begin throws.
bool DownloadPictureFile(TPictureInfoPtr picture, TSearchInfoPtr search, TFilterPtr filter,
                         bool thumbnail);
