#include "ui/PictureDelete.h"

#include "core/DebugTrace.h"
#include "database/PictureStore.h"
#include "ui/PictureDecoder.h"
#include "ui/PictureListModel.h"
#include "ui/PictureListView.h"
#include "ui/PicturePages.h"

#include <exception>
#include <filesystem>
#include <string>

namespace {
void DeleteFileIfThere(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error) && !std::filesystem::remove(path, error))
        KESTRA_TRACE(path + ": " + error.message());
}
} // namespace

void DeletePictureByUserWithFiles(const TPictureInfo& record) {
    try {
        DeletePictureByUser(record);
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
    // A record without a stored file name has no source file of its own.
    if (!record.SaveAs.Empty())
        DeleteFileIfThere(record.SrcPicPath());
    DeleteFileIfThere(record.ThumbPath());
}

void DeletePictureItem(TPicturePages& pages, int row) {
    TPictureListModel* model = pages.lvPicData->Model();
    if (row < 0 || row >= model->Count())
        return;
    // A helper still making this item's thumbnail would write its file after the delete,
    // and so would the preview's decoder (a JPEG source decoded writes its thumbnail).
    const bool loading = model->Item(row).ThumbnailLoading;
    if (loading) {
        pages.PauseThumbnails();
    } else if (pages.PreviewDecoder) {
        pages.PreviewDecoder->Drop();
        pages.PreviewDecoder->WaitForDone();
    }
    TThumbData& holder = model->Item(row).Data;
    if (const TPictureInfoPtr record = holder.PicInfo)
        DeletePictureByUserWithFiles(*record);
    FreeThumbData(holder);
    model->Remove(row);
    if (loading)
        pages.ResumeThumbnails();
}
