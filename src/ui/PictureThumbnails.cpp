// Thumbnails of the picture list's items. A thumbnail file is read and fitted at once; a
// thumbnail that must be decoded from the source file is made by the thumbnail loader on
// a helper thread while the item shows a placeholder, so a page of large sources appears
// without delay. A picture that gives no thumbnail from either file leaves the page and no
// longer counts as downloaded, whether that is known at once or only after the decode;
// but only while its search's folder is there, and only when the files themselves are
// missing or damaged: a picture that loads but cannot be made into a thumbnail (the
// thumbnail box, memory) stays on the page without its picture, its dates untouched. Without it (a
// disk unplugged, the storage folder moved by hand) nothing is known of the files: the item stays
// without its picture, the store is left as it is, and the status bar says once that the folder is
// missing.
#include "ui/PicturePages.h"

#include "core/Globals.h"
#include "database/PictureStore.h"
#include "ui/PictureDecoder.h"
#include "ui/PictureListView.h"
#include "ui/StatusPane.h"
#include "ui/ThumbnailLoader.h"

#include <QFileInfo>
#include <QPainter>
#include <algorithm>

namespace {
// What an item shows while its thumbnail is made: a pale box of the thumbnail size. Kept
// as an image, since a pixmap may not outlive the application object.
QPixmap PlaceholderPixmap() {
    static QImage placeholder;
    const QSize box(std::max(1, IniOptions.ThumbWidth.load()),
                    std::max(1, IniOptions.ThumbHeight.load()));
    if (placeholder.size() != box) {
        placeholder = QImage(box, QImage::Format_RGB32);
        placeholder.fill(QColor(224, 224, 224));
        QPainter painter(&placeholder);
        painter.setPen(QColor(192, 192, 192));
        painter.drawRect(0, 0, box.width() - 1, box.height() - 1);
    }
    return QPixmap::fromImage(placeholder);
}

// The placeholder with "on <machine>" written in it.
QPixmap ElsewherePixmap(const QString& text) {
    QImage image = PlaceholderPixmap().toImage();
    QPainter painter(&image);
    painter.setPen(QColor(96, 96, 96));
    painter.drawText(image.rect().adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextWordWrap, text);
    return QPixmap::fromImage(image);
}

bool IsFolder(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).isDir();
}

// The folder that is missing when the record's search folder is: the storage root itself,
// or else the search's folder in it.
QString MissingFolder(const TPictureInfo& record) {
    const std::string root = GetStorageDir();
    return QString::fromStdString(IsFolder(root) ? root + std::to_string(record.SearchId) : root);
}
} // namespace

bool TPicturePages::KeepWithoutPicture(TPictureItem& item) {
    if (IsFolder(GetStorageDir() + std::to_string(item.Record().SearchId)))
        return false;
    item.ThumbnailLoading = false;
    item.Pixmap = QPixmap();
    if (!StorageNotice_.isEmpty())
        return true;
    StorageNotice_ = "Storage folder not found: " + MissingFolder(item.Record());
    statPic->SetPanelText(0, StorageNotice_);
    statPic->LayoutStatusBar();
    return true;
}

void TPicturePages::KeepElsewhere(TPictureItem& item) {
    item.ThumbnailLoading = false;
    item.Elsewhere = "on " + QString::fromStdString(item.Record().Machine.Get());
    item.Pixmap = ElsewherePixmap(item.Elsewhere);
}

void TPicturePages::ForgetStorageNotice() {
    if (StorageNotice_.isEmpty())
        return;
    if (statPic->PanelText(0) == StorageNotice_)
        statPic->SetPanelText(0, QString());
    StorageNotice_.clear();
}

// The thumbnail file is shown at once; a thumbnail that must come from the source file is
// asked of the loader. A picture that cannot be made into a thumbnail for a reason other
// than its files stays without one. False when neither file can give one.
bool TPicturePages::StartThumbnail(TPictureItem& item) {
    item.ThumbnailLoading = false;
    switch (LoadThumbnailFile(item.Data)) {
    case TThumbnailOutcome::Made:
        item.Pixmap = QPixmap::fromImage(item.Data.Thumbnail->Image());
        return true;
    case TThumbnailOutcome::NotMade:
        item.Pixmap = QPixmap();
        return true;
    case TThumbnailOutcome::NoPicture:
        break;
    }
    if (!SourceFileLoadable(item.Record()))
        return false;
    ThumbLoader->Request(item.Record());
    item.ThumbnailLoading = true;
    item.Pixmap = PlaceholderPixmap();
    return true;
}

// The item leaves the page and its picture no longer counts as downloaded.
void TPicturePages::DropPictureItem(int row) {
    TPictureListModel* model = lvPicData->Model();
    TThumbData& holder = model->Item(row).Data;
    ResetDownloadDates(holder.PicInfo->PictureId);
    FreeThumbData(holder);
    model->Remove(row);
}

bool TPicturePages::RemoveItemIfNoThumbnail(int row) {
    TPictureListModel* model = lvPicData->Model();
    TPictureItem& item = model->Item(row);
    if (item.Data.Thumbnail || item.ThumbnailLoading)
        return false;
    if (StartThumbnail(item) || KeepWithoutPicture(item)) {
        model->Refresh(row);
        return false;
    }
    DropPictureItem(row);
    return true;
}

void TPicturePages::RefreshThumbnails() {
    bool removed = false;
    for (int row = lvPicData->Model()->Count() - 1; row >= 0; --row)
        removed = RemoveItemIfNoThumbnail(row) || removed;
    if (removed)
        lvPicData->Arrange();
}

void TPicturePages::ForgetThumbnails() {
    ThumbLoader->NewGeneration();
    PreviewAwaitsId_ = 0;
    TPictureListModel* model = lvPicData->Model();
    for (int row = 0; row < model->Count(); ++row) {
        model->Item(row).ThumbnailLoading = false;
        model->SetThumbnail(row, nullptr);
    }
}

void TPicturePages::PauseThumbnails() {
    DropThumbnailRequests();
    WaitForThumbnailHelpers();
}

void TPicturePages::DropThumbnailRequests() {
    ThumbLoader->NewGeneration();
    PreviewDecoder->Drop(); // a JPEG source decoded for the preview writes a thumbnail file
}

bool TPicturePages::WaitForThumbnailHelpers(int msecs) {
    const bool thumbnails = ThumbLoader->WaitForDone(msecs);
    return PreviewDecoder->WaitForDone(msecs) && thumbnails;
}

void TPicturePages::ResumeThumbnails() {
    TPictureListModel* model = lvPicData->Model();
    for (int row = 0; row < model->Count(); ++row)
        if (model->Item(row).ThumbnailLoading)
            ThumbLoader->Request(model->Item(row).Record());
}

void TPicturePages::ThumbnailArrived(const TThumbnailResult& result) {
    // A result for a page or a thumbnail size that is gone, or for an item since deleted.
    if (!ThumbLoader || !ThumbLoader->IsCurrent(result))
        return;
    TPictureListModel* model = lvPicData->Model();
    const int row = model->FindLast(result.PictureId);
    if (row < 0 || !model->Item(row).ThumbnailLoading)
        return;
    model->Item(row).ThumbnailLoading = false;
    if (result.Outcome == TThumbnailOutcome::NotMade) {
        // Nothing is known against the files: the item stays, without its picture.
        model->Item(row).Pixmap = QPixmap();
        model->Refresh(row);
        return;
    }
    if (result.Outcome == TThumbnailOutcome::NoPicture) {
        ThumbnailFailed(row);
        return;
    }
    model->SetThumbnail(row, result.Graphic());
    if (PreviewAwaitsId_ == result.PictureId) {
        PreviewAwaitsId_ = 0;
        ShowPreview(result.Image, model->Item(row).Record());
    }
    if (lvPicData->IsSelected(row))
        ShowPictureStatus();
}

// The source file gave no thumbnail after all: the item goes as one that fails at once
// does, and the next picture of the page's query takes its place.
void TPicturePages::ThumbnailFailed(int row) {
    if (KeepWithoutPicture(lvPicData->Model()->Item(row))) {
        lvPicData->Model()->Refresh(row);
        return;
    }
    const bool selected = lvPicData->IsSelected(row);
    if (PreviewAwaitsId_ == lvPicData->Model()->Item(row).Record().PictureId)
        PreviewAwaitsId_ = 0;
    lvPicData->setUpdatesEnabled(false);
    DropPictureItem(row);
    PictureCount = std::max(0, PictureCount - 1);
    RefillPage();
    lvPicData->setUpdatesEnabled(true);
    lvPicData->Arrange();
    UpdatePageInfo();
    if (selected)
        ShowPictureStatus();
}

void TPicturePages::RefillPage() {
    TPictureListModel* model = lvPicData->Model();
    while (!PageReserve_.empty() && model->Count() < PicPerPage()) {
        TPictureInfoPtr record = std::move(PageReserve_.front());
        PageReserve_.pop_front();
        // A picture reported while the page was shown may already stand on it.
        if (model->FindLast(record->PictureId) >= 0)
            continue;
        if (AddPictureItem(std::move(record)) < 0)
            PictureCount = std::max(0, PictureCount - 1);
    }
}
