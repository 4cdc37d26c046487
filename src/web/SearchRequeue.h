#pragma once
// Pictures a search found in an earlier run but never got the files of: their download
// jobs were still queued when the search stopped, when the program ended or when it was
// killed. A start of the search hands them to the download workers again, oldest first,
// before its crawl hands over anything new.
#include "core/Filter.h"
#include "core/PictureInfo.h"
#include "core/SearchInfo.h"

#include <mutex>
#include <vector>

// The search's stored pictures that lack a file its DownloadType asks for: no thumbnail
// date (with a thumbnail address) under thumbnails, no source date (with a source address)
// under source pictures. Oldest first as the catalog knows age: identifiers fall as time
// goes on, so the largest PictureId comes first.
std::vector<TPictureInfoPtr> PicturesLackingFiles(const TSearchInfo& search);

// The requeue of one start of a search, shared by the start's crawl threads: the first
// thread to call Run hands the pictures over, the others wait until it has.
class TSearchRequeue {
public:
    TSearchRequeue(TSearchInfoPtr search, TFilterPtr filter);

    void Run();
    // Pictures handed to the workers by Run.
    int Queued() const { return Queued_; }

private:
    // The search as the worker of one picture needs it: a picture that has one of its two
    // files fetches only the other one.
    TSearchInfoPtr SearchFor(const TPictureInfo& picture);
    void HandOver();

    const TSearchInfoPtr Search_;
    const TFilterPtr Filter_;
    TSearchInfoPtr ThumbOnly_;
    TSearchInfoPtr SourceOnly_;
    std::once_flag Once_;
    int Queued_ = 0;
};
