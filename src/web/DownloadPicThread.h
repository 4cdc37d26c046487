#pragma once
// The hand-off from a crawl thread to the picture download workers.
//
// StartPictureDownload is the entry point that the download workers fill in: it takes over
// a stored picture with its search and filter and fetches the picture's files. Until the
// workers are built here, it only records the hand-off: the installed hand-off hook
// receives every picture (tests install one to see what the crawl handed over), and
// without a hook the pictures handed over are kept in a list that PictureHandOffs reads.
#include "database/Filter.h"
#include "database/SearchInfo.h"
#include "web/PictureInfo.h"

#include <functional>
#include <vector>

// Takes over picture (stored, with its PictureId and SearchId set) for download. Called
// by crawl threads; thread-safe.
void StartPictureDownload(TPictureInfoPtr picture, TSearchInfoPtr search, TFilterPtr filter);

// Receives every hand-off in place of the default recording; an empty function restores
// the default. The hook runs on the crawl thread that hands the picture over.
using TPictureHandOffHook = std::function<void(TPictureInfoPtr, TSearchInfoPtr, TFilterPtr)>;
void SetPictureHandOffHook(TPictureHandOffHook hook);

// The pictures handed over while no hook was installed, in hand-off order.
std::vector<TPictureInfoPtr> PictureHandOffs();
void ClearPictureHandOffs();
