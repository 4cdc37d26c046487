// The items of the picture list: adding and refreshing them, their tips, the preview and
// the status panels of the selected picture, the selection commands and the viewer.
#include "ui/PicturePages.h"

#include "core/DebugTrace.h"
#include "core/Globals.h"
#include "database/PictureStore.h"
#include "ui/MainFormHooks.h"
#include "ui/PictureDecoder.h"
#include "ui/PictureListView.h"
#include "ui/PreviewPane.h"
#include "ui/StatusPane.h"
#include "ui/ThumbnailLoader.h"
#include "web/SearchControl.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QListView>

namespace {
// The preview's picture is decoded at least this large, so that a pane not laid out yet
// (or made larger later) still shows a sharp picture.
const QSize MinPreviewBox(320, 240);
} // namespace

int TPicturePages::AddPictureItem(TPictureInfoPtr record) {
    if (!record)
        return -1;
    TPictureItem item;
    item.Caption = DisplayName(*record);
    item.Data.PicInfo = std::move(record);
    // A picture whose files lie on another machine, out of reach, is not missing: it stays
    // with a placeholder that says where it is.
    if (item.Data.PicInfo->FilesElsewhere()) {
        KeepElsewhere(item);
        return lvPicData->Model()->Insert(std::move(item));
    }
    // A picture whose thumbnail cannot be loaded from either file leaves the page and no
    // longer counts as downloaded, unless its folder is missing altogether.
    if (!StartThumbnail(item) && !KeepWithoutPicture(item)) {
        ResetDownloadDates(item.Data.PicInfo->PictureId);
        return -1;
    }
    return lvPicData->Model()->Insert(std::move(item));
}

void TPicturePages::ClearPictureItems() {
    // Thumbnails still being made belong to the items that go now.
    ThumbLoader->NewGeneration();
    PreviewDecoder->Drop();
    PageReserve_.clear();
    PreviewAwaitsId_ = 0;
    TPictureListModel* model = lvPicData->Model();
    for (int row = 0; row < model->Count(); ++row)
        FreeThumbData(model->Item(row).Data);
    model->Clear();
}

void TPicturePages::RefreshItemFromStore(int pictureId) {
    TPictureListModel* model = lvPicData->Model();
    const int row = model->FindLast(pictureId);
    if (row < 0)
        return;
    if (TPictureInfoPtr fresh = GetPictureById(pictureId).ValueOr(nullptr)) {
        model->Item(row).Data.PicInfo = std::move(fresh);
        model->Refresh(row);
    }
}

// A newly downloaded picture of the current search: added to the page, or, with the page
// full, shown on a page of its own (replacePage).
void TPicturePages::ShowNewestPicture(TPictureInfoPtr record, bool replacePage) {
    lvPicData->setUpdatesEnabled(false);
    if (replacePage)
        ClearPictureItems();
    const int row = AddPictureItem(std::move(record));
    if (row >= 0 && IniOptions.ShowNewestPic) {
        PreviewDecoder->Drop(); // the newest picture takes the preview
        const TPictureItem& item = lvPicData->Model()->Item(row);
        // A thumbnail still being made shows in the preview when it arrives.
        PreviewAwaitsId_ = item.ThumbnailLoading ? item.Record().PictureId : 0;
        if (item.Data.Thumbnail)
            ShowPreview(item.Data.Thumbnail->Image(), item.Record());
    }
    if (replacePage)
        CurrentPage = PageCount();
    lvPicData->setUpdatesEnabled(true);
}

void TPicturePages::ShowPreview(const QImage& picture, const TPictureInfo& record) {
    ImgDemo->SetPicture(picture);
    if (IniOptions.ShowHintOnDemo)
        ImgDemo->setToolTip(BuildPictureTip(record).replace('\r', '\n'));
}

void TPicturePages::ShowPictureStatus() {
    const int row = lvPicData->FirstSelected();
    if (row >= 0) {
        const TPictureInfo& record = lvPicData->Model()->Item(row).Record();
        statPic->SetPanelText(0, DisplayName(record));
        statPic->SetPanelText(1, QString::fromStdString(record.SizeText("")));
        statPic->SetPanelText(2, QString::fromStdString(record.InfoText("")));
        statPic->SetPanelText(3, DateText(record.SrcPicDownloadDate));
        statPic->SetPanelText(4, DateText(record.SrcPicCreationDate));
    } else {
        for (int panel = 1; panel <= 4; ++panel)
            statPic->SetPanelText(panel, QString());
    }
    statPic->LayoutStatusBar();
}

// lvPicDataSelectItem: the preview shows the item's thumbnail at once, else the thumbnail
// file, else the thumbnail that is still being made, when it arrives; the source picture,
// decoded on a helper thread (and measured into the store on the way), replaces it.
void TPicturePages::lvPicDataSelectItem(int row) {
    try {
        const TPictureItem& item = lvPicData->Model()->Item(row);
        const TPictureInfoPtr record = item.Data.PicInfo;
        PreviewAwaitsId_ = 0;
        PreviewDecoder->Drop();
        if (SourceFileLoadable(*record))
            PreviewDecoder->Request(*record, ImgDemo->size().expandedTo(MinPreviewBox));
        if (item.Data.Thumbnail) {
            ShowPreview(item.Data.Thumbnail->Image(), *record);
        } else if (TGraphicPtr thumbnail = LoadPicture(*record, true)) {
            ShowPreview(thumbnail->Image(), *record);
        } else if (item.ThumbnailLoading) {
            PreviewAwaitsId_ = record->PictureId;
        }
        ShowPictureStatus();
        const QString title = DisplayName(*record) + TitleSuffix;
        Window()->setWindowTitle(title);
        QApplication::setApplicationName(title);
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
}

void TPicturePages::PreviewSourceArrived(const TDecodedPicture& picture) {
    // A result for a picture no longer selected, or whose row has gone, is dropped.
    if (!PreviewDecoder->IsCurrent(picture) || !picture.Loaded)
        return;
    const int row = lvPicData->Model()->FindLast(picture.PictureId);
    if (row < 0)
        return;
    PreviewAwaitsId_ = 0;
    ShowPreview(picture.Image, lvPicData->Model()->Item(row).Record());
}

void TPicturePages::lvPicDataDblClick() {
    if (lvPicData->FirstSelected() >= 0)
        OpenViewer(false);
}

void TPicturePages::SelectAllPictures() {
    lvPicData->SelectAll();
}

void TPicturePages::InvertPictureSelection() {
    TPictureListModel* model = lvPicData->Model();
    if (model->Count() == 0)
        return;
    // One toggle over every row: the list reports one selection change, not one per item.
    const QItemSelection all(model->index(0, 0),
                             model->index(model->Count() - 1, TPictureListModel::ColumnCount - 1));
    lvPicData->ThumbView()->selectionModel()->select(all, QItemSelectionModel::Toggle);
}

void TPicturePages::OpenViewer(bool slideShow) {
    const int first = lvPicData->FirstSelected();
    if (first < 0)
        return;
    // The viewer starts at the first selected picture.
    for (int row : lvPicData->SelectedRows())
        if (row != first)
            lvPicData->SetSelected(row, false);
    if (auto& viewer = MainFormHooks().Viewer)
        viewer(*this, slideShow);
}

void TPicturePages::actPicViewExecute() {
    OpenViewer(false);
}

void TPicturePages::actPicSlideShowExecute() {
    if (!IsSearchRunning(CurrentSearchId()))
        OpenViewer(true);
}
