#include "web/DownloadPicThread.h"

#include <mutex>

namespace {
std::mutex HandOffMutex;
TPictureHandOffHook HandOffHook;
std::vector<TPictureInfoPtr> HandedOff;
} // namespace

void StartPictureDownload(TPictureInfoPtr picture, TSearchInfoPtr search, TFilterPtr filter) {
    TPictureHandOffHook hook;
    {
        std::lock_guard lock(HandOffMutex);
        if (!HandOffHook) {
            HandedOff.push_back(std::move(picture));
            return;
        }
        hook = HandOffHook;
    }
    // The hook runs without the lock, so it may block or install another hook.
    hook(std::move(picture), std::move(search), std::move(filter));
}

void SetPictureHandOffHook(TPictureHandOffHook hook) {
    std::lock_guard lock(HandOffMutex);
    HandOffHook = std::move(hook);
}

std::vector<TPictureInfoPtr> PictureHandOffs() {
    std::lock_guard lock(HandOffMutex);
    return HandedOff;
}

void ClearPictureHandOffs() {
    std::lock_guard lock(HandOffMutex);
    HandedOff.clear();
}
