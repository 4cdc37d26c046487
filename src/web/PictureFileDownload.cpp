#include "web/PictureFileDownload.h"

#include "core/DebugTrace.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "database/PictureStore.h"
#include "web/EventUnit.h"
#include "web/HttpFetch.h"
#include "web/PictureFileSave.h"
#include "web/PictureFileWriter.h"
#include "web/ReceivedPictureType.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

TPictureFileDownload::TPictureFileDownload(TPictureInfoPtr picture, TSearchInfoPtr search,
                                           TFilterPtr filter, bool thumbnail,
                                           const std::atomic<bool>* cancel)
    : Picture_(std::move(picture)), Search_(std::move(search)), Filter_(std::move(filter)),
      Thumbnail_(thumbnail), Cancel_(cancel) {}

TPictureFileDownload::~TPictureFileDownload() = default;

bool TPictureFileDownload::Begin() {
    TPictureInfo& picture = *Picture_;
    // The file goes into this machine's storage folder, whichever machine found the picture;
    // the store records the move with the download's date.
    picture.AdoptHere();
    if (Thumbnail_) {
        Type_ = picture.GetThumbType();
        Url_ = picture.ThumbUrl;
        if (Url_.empty())
            return false;
        Path_ = picture.ThumbPath();
        return true;
    }
    Type_ = picture.GetSrcPicType();
    Url_ = picture.SrcPicUrl;
    if (Url_.empty())
        return false;
    // The search's folder is made when the search starts; an on-demand download may come
    // after it was removed.
    std::error_code ignored;
    std::filesystem::create_directories(GetStorageDir() + std::to_string(Search_->SearchId),
                                        ignored);
    bool hadName = !picture.SaveAs.Empty();
    // The mark comes before the name is reserved: a kill between the two then leaves a
    // marked picture, whose empty reservation the next start-up finds and removes.
    if (!Marked_)
        SetSrcPicDownloading(picture.PictureId, true);
    Marked_ = true;
    try {
        Path_ = picture.MakeSrcPicPath(*Search_);
        if (picture.SaveAs.Empty())
            throw EFileError("no file name for picture " + std::to_string(picture.PictureId) +
                             " under the naming pattern \"" + Search_->PicNamePattern + "\"");
    } catch (...) {
        SetSrcPicDownloading(picture.PictureId, false); // no download got under way
        Marked_ = false;
        throw;
    }
    ReservedName_ = !hadName && Search_->PicNamePattern == PicNameFromUrl;
    return true;
}

bool TPictureFileDownload::NeedsProbe() const {
    return !Thumbnail_ && Filter_ && (Filter_->MinBPP > 0 || Filter_->MaxBPP > 0) && Type_ != "PNG";
}

TAttemptResult TPictureFileDownload::Attempt() {
    ++Attempts_;
    try {
        std::unique_ptr<TPictureFileWriter> file;
        TDateTime lastModified = 0;
        bool received = false;
        bool rejected = false;
        std::string contentType;
        {
            std::unique_ptr<THttpClient> client = CreatePictureClient(Url_);
            for (const auto& [name, value] : Headers_)
                client->SetHeader(name, value);
            if (OnRequestSent_)
                client->SetOnRequestSent(OnRequestSent_);
            received = TransferWithProbe(*client, file, lastModified);
            rejected = !received && client->AbortMark() == ProbeRejectedMark;
            contentType = client->ContentType();
        }
        if (!received) {
            file.reset(); // the temporary file goes before anything else happens
            if (!rejected)
                return TAttemptResult::Failed;
            DeletePicture(Picture_->PictureId);
            Rejected_ = true;
            return TAttemptResult::Rejected;
        }
        // An error page sent with a good status is a failed transfer, not a picture.
        if (!TakeTypeOf(*file, contentType))
            return TAttemptResult::Failed;
        return SaveFile(*file, lastModified) ? TAttemptResult::Saved : TAttemptResult::Broken;
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
        return TAttemptResult::Broken;
    }
}

bool TPictureFileDownload::TakeTypeOf(TPictureFileWriter& file, const std::string& contentType) {
    const std::string type =
        ReceivedPictureType(reinterpret_cast<const uint8_t*>(FirstBytes_.data()),
                            FirstBytes_.size(), contentType, Url_);
    if (type.empty()) {
        KESTRA_TRACE(Url_ + " sent no picture (" +
                     (contentType.empty() ? std::string("no Content-Type") : contentType) + ")");
        return false;
    }
    if (type == Type_)
        return true;
    Type_ = type;
    if (Thumbnail_) {
        Picture_->SetThumbType(type);
        Path_ = Picture_->ThumbPath();
    } else {
        Path_ = Picture_->RetypeSrcPic(*Search_, type);
    }
    file.SetPath(Path_);
    return true;
}

namespace {
// Adds the bytes of a transfer to the process-wide count when the transfer is over,
// however it ended.
struct TByteCount {
    uint64_t Bytes = 0;
    ~TByteCount() { AddBytesDownloaded(Bytes); }
};
} // namespace

bool TPictureFileDownload::TransferWithProbe(THttpClient& client,
                                             std::unique_ptr<TPictureFileWriter>& file,
                                             TDateTime& lastModified) {
    // The first bytes, as far as the early check may need them; the rest of the body goes
    // only to the file.
    std::string head;
    std::unique_ptr<TEventUnit> probe;
    if (NeedsProbe()) {
        client.SetAbortMark(0);
        probe = std::make_unique<TEventUnit>(Filter_, head, Picture_->PictureId, Type_);
    }
    // A cancel also ends a transfer that has stalled.
    client.SetStopFlag(Cancel_);
    client.SetProgress([&](uint64_t bytesSoFar, const char*, size_t) {
        if (!probe)
            return true;
        bool goesOn = probe->WorkProgress(client, bytesSoFar);
        if (probe->Decided && head.capacity() > 0)
            std::string().swap(head);
        return goesOn;
    });
    Throttle();
    // A file that cannot be written ends the fetch (Attempt: Broken) before any transfer.
    file = std::make_unique<TPictureFileWriter>(Path_);
    TByteCount count; // a failed or aborted transfer counts too
    TPictureFileWriter& writer = *file;
    Hash_.Reset(); // each attempt writes the file from its first byte
    FirstBytes_.clear();
    auto sink = [&](const char* data, size_t length) {
        writer.Write(data, length);
        if (FirstBytes_.size() < ReceivedTypeBytes)
            FirstBytes_.append(data, std::min(length, ReceivedTypeBytes - FirstBytes_.size()));
        if (!Thumbnail_)
            Hash_.Add(data, length);
        count.Bytes += length;
        if (probe && !probe->Decided && head.size() < ProbeHeaderLimit)
            head.append(data, length);
    };
    try {
        client.Get(sink);
    } catch (const EFileError&) {
        throw; // the disk, not the transfer, failed: another attempt would fail the same way
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
        return false;
    }
    lastModified = client.LastModified();
    if (!probe)
        return true;
    // A header that was still arriving is judged on the whole picture.
    if (!probe->WorkEnd(client))
        return false;
    if (probe->MeasuresWhenWhole())
        MeasureWholePicture(*probe, writer);
    return true;
}

void TPictureFileDownload::MeasureWholePicture(TEventUnit& probe, const TPictureFileWriter& file) {
    try {
        file.ReadWritten([&](const uint8_t* data, size_t size) { probe.MeasureWhole(data, size); });
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error); // the picture stays, unmeasured, as one without a header
    }
}

bool TPictureFileDownload::SaveFile(TPictureFileWriter& file, TDateTime lastModified) {
    try {
        file.Commit();
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
        return false;
    }
    if (!RecordInStore(lastModified))
        return true; // a duplicate: its file is gone, the picture that holds it stays
    if (!Thumbnail_ && Search_->KeepTime && lastModified != 0) {
        try {
            SetFileLastWriteTime(Path_, lastModified);
        } catch (const std::exception& error) {
            KESTRA_ERROR_TRACE(error);
        }
    }
    return true;
}

namespace {
// A file whose row could not be recorded (the catalog's server stayed away) is not reported
// as stored: it goes, and the next start of its search fetches it again.
[[noreturn]] void DropUnrecordedFile(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    throw EDatabaseError("the catalog did not record " + path + "; the file was removed");
}
} // namespace

bool TPictureFileDownload::RecordInStore(TDateTime lastModified) {
    // The stores trace their own failures.
    if (Thumbnail_) {
        const bool marks = MarkSourceWhenSaved_ && !Picture_->SrcPicUrl.empty();
        if (!SetThumbDownloaded(Picture_->PictureId, Type_, marks))
            DropUnrecordedFile(Path_);
        Marked_ = marks;
        return true;
    }
    TPictureInfo& picture = *Picture_;
    picture.SrcPicSha256 = Hash_.Hex();
    const int holder =
        SetSrcPicDownloaded(picture.PictureId, picture.SaveAs.Get(), lastModified, Type_,
                            picture.SrcPicSha256, !IniOptions.KeepEveryResult);
    if (holder < 0)
        DropUnrecordedFile(Path_);
    if (holder == 0)
        return true;
    // The search holds this content under another address: one file is enough.
    std::error_code ignored;
    std::filesystem::remove(Path_, ignored);
    picture.DuplicateOf = holder;
    picture.SaveAs = "";
    return false;
}

bool TPictureFileDownload::MayRetry() const {
    int attempts = IniOptions.PicRetryCount;
    return attempts <= 0 || Attempts_ < attempts;
}

std::chrono::milliseconds TPictureFileDownload::RetryPause() {
    return std::chrono::seconds(std::max(0, IniOptions.PicTimeout.load()));
}

void TPictureFileDownload::End(bool saved) {
    if (Thumbnail_)
        return;
    if (!saved && ReservedName_) {
        // The empty file that held the name goes, unless something was written to it.
        struct stat info {};
        if (::stat(Path_.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0)
            ::unlink(Path_.c_str());
    }
    // A saved source's update took the mark off; a failed one must too, or the picture
    // would show as downloading, and refuse to be fetched again, until the next start.
    if (!saved && !Rejected_ && (Marked_ || Picture_->IsSrcPicDownloading))
        SetSrcPicDownloading(Picture_->PictureId, false);
}

bool DownloadPictureFile(TPictureInfoPtr picture, TSearchInfoPtr search, TFilterPtr filter,
                         bool thumbnail) {
    TPictureFileDownload fetch(std::move(picture), std::move(search), std::move(filter), thumbnail);
    bool saved = false;
    if (fetch.Begin()) {
        for (;;) {
            TAttemptResult result = fetch.Attempt();
            saved = result == TAttemptResult::Saved;
            if (result != TAttemptResult::Failed || !fetch.MayRetry())
                break;
            std::this_thread::sleep_for(TPictureFileDownload::RetryPause());
        }
    }
    fetch.End(saved);
    return saved;
}
