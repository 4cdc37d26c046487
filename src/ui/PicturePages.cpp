// Picture pages: paging and the page number box, the labels, the sort commands and the
// two views of the picture list.
#include "ui/PicturePages.h"

#include "core/Globals.h"
#include "database/PictureStore.h"
#include "database/SearchStore.h"
#include "ui/ActionList.h"
#include "ui/PictureDecoder.h"
#include "ui/PictureListView.h"
#include "ui/PreviewPane.h"
#include "ui/SortCommands.h"
#include "ui/StatusPane.h"
#include "ui/ThumbnailLoader.h"
#include "web/SearchControl.h"

#include <QAbstractItemView>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <cmath>
#include <set>

std::span<const TSortCommand> SortCommands() {
    static const TSortCommand commands[] = {
        {"actSortByBpp", "Color Depth", &TIniOptions::ByBPP},
        {"actSortByCreateDate", "Create Date", &TIniOptions::ByCreateDate},
        {"actSortByDownloadDate", "Download Date", &TIniOptions::ByDownloadDate},
        {"actSortByHeight", "Height", &TIniOptions::ByHeight},
        {"actSortByName", "Name", &TIniOptions::ByName},
        {"actSortByPicUrl", "Picture URL", &TIniOptions::ByPicUrl},
        {"actSortByReferUrl", "Refer URL", &TIniOptions::ByReferUrl},
        {"actSortByRelative", "Relative", &TIniOptions::ByRelative},
        {"actSortBySize", "Size", &TIniOptions::BySize},
        {"actSortByType", "Type", &TIniOptions::ByType},
        {"actSortByWidth", "Width", &TIniOptions::ByWidth},
        {"actSortByWidthHeight", "Width * Height", &TIniOptions::ByWidthHeight},
    };
    return commands;
}

TPicturePages::TPicturePages(TPicturePagesHost& host, const TPicturePagesWidgets& widgets,
                             QObject* parent)
    : QObject(parent), lvPicData(widgets.List), edtPicPageNum(widgets.PageNumber),
      lblPicPageInfo(widgets.PageInfo), ImgDemo(widgets.Preview), statPic(widgets.Status),
      ActManMain(widgets.Actions), Host_(host) {
    ThumbLoader = new TThumbnailLoader(this);
    connect(ThumbLoader, &TThumbnailLoader::Loaded, this, &TPicturePages::ThumbnailArrived,
            Qt::QueuedConnection);
    PreviewDecoder = new TPictureDecoder(this);
    connect(PreviewDecoder, &TPictureDecoder::Decoded, this, &TPicturePages::PreviewSourceArrived,
            Qt::QueuedConnection);
    connect(lvPicData, &TPictureListView::ItemSelected, this, &TPicturePages::lvPicDataSelectItem);
    connect(lvPicData, &TPictureListView::ItemDoubleClicked, this,
            &TPicturePages::lvPicDataDblClick);
    connect(lvPicData, &TPictureListView::EnterPressed, this,
            [this] { ActManMain->Run("actPicDownloadSrc"); });
    connect(ImgDemo, &TPreviewPane::DoubleClicked, this, [this] { OpenViewer(false); });
}

TPicturePages::~TPicturePages() {
    // First: the loader waits for its helper threads, and what they still post to the
    // pages is dropped with the pages' other events.
    delete ThumbLoader;
    ThumbLoader = nullptr;
    delete PreviewDecoder;
    PreviewDecoder = nullptr;
}

QWidget* TPicturePages::Window() const {
    return lvPicData->window();
}

int TPicturePages::PicPerPage() {
    return std::max(1, IniOptions.PicPerPage.load());
}

int TPicturePages::PageCount() const {
    return int(std::trunc(double(PictureCount - 1) / PicPerPage() + 1));
}

void TPicturePages::LoadPicturePage(int searchId, int page) {
    const int perPage = PicPerPage();
    // One page past a full last page is allowed (it shows empty); page 0 shows page 1.
    CurrentPage = std::max(1, std::min(page, PictureCount / perPage + 1));
    edtPicPageNum->setText(QString::number(CurrentPage));
    edtPicPageNum->selectAll();
    lvPicData->setUpdatesEnabled(false);
    ClearPictureItems();
    ForgetStorageNotice(); // each page view says it again when the folder is still missing
    // A running search lists its pictures as they arrive; a stopped one by the sort key.
    const TPictureOrder order =
        IsSearchRunning(searchId) ? TPictureOrder::Arrival : TPictureOrder::SortOptions;
    // Three pages' worth, so that pictures without a loadable thumbnail are replaced.
    const TPictureList records =
        GetPicturePage(searchId, order, (CurrentPage - 1) * perPage, (CurrentPage + 2) * perPage);
    int added = 0;
    auto next = records.begin();
    for (; next != records.end() && added < perPage; ++next)
        if (AddPictureItem(*next) >= 0)
            ++added;
    // The rest stand in for pictures whose thumbnail turns out not to load after all.
    PageReserve_.assign(next, records.end());
    lvPicData->setUpdatesEnabled(true);
    const TStoreResult<int> count = GetDownloadedPicCount(CurrentSearchId());
    PictureCount = count.ValueOr(0);
    UpdatePageInfo();
    // A catalog that cannot be read (its server went away) is said in the status bar; the
    // page stays empty rather than wait.
    if (count.Ok())
        statPic->TakeBackNotice();
    else
        statPic->ShowNotice(QString::fromStdString(count.Error()));
}

void TPicturePages::ReloadPage() {
    // Another program's pictures reload the page while the user works on it: what they
    // chose stays chosen, by picture, wherever the new order puts it.
    QAbstractItemView* view = lvPicData->ActiveView();
    TPictureListModel* model = lvPicData->Model();
    std::set<int> chosen;
    for (int row : lvPicData->SelectedRows())
        chosen.insert(model->Item(row).Record().PictureId);
    const QModelIndex current = view->currentIndex();
    const int currentId = current.isValid() ? model->Item(current.row()).Record().PictureId : 0;
    const int scrolled = view->verticalScrollBar()->value();
    LoadPicturePage(CurrentSearchId(), CurrentPage);
    std::vector<int> rows;
    int currentRow = -1;
    for (int row = 0; row < model->Count(); ++row) {
        const int id = model->Item(row).Record().PictureId;
        if (chosen.contains(id))
            rows.push_back(row);
        if (id == currentId)
            currentRow = row;
    }
    lvPicData->SelectRows(rows, currentRow);
    view->verticalScrollBar()->setValue(scrolled);
}

void TPicturePages::UpdatePageInfo() {
    const int first = PictureCount == 0 ? 0 : (CurrentPage - 1) * PicPerPage() + 1;
    edtPicPageNum->setText(QString::number(CurrentPage));
    lblPicPageInfo->setText(
        QString("/ %1    Pictures: %2 / %3").arg(PageCount()).arg(first).arg(PictureCount));
}

void TPicturePages::PrevPage() {
    LoadPicturePage(CurrentSearchId(), --CurrentPage);
}

void TPicturePages::NextPage() {
    LoadPicturePage(CurrentSearchId(), ++CurrentPage);
}

void TPicturePages::actNavFirstExecute() {
    CurrentPage = 1;
    LoadPicturePage(CurrentSearchId(), CurrentPage);
}

void TPicturePages::actNavLastExecute() {
    CurrentPage = PageCount();
    LoadPicturePage(CurrentSearchId(), CurrentPage);
}

void TPicturePages::edtPicPageNumKeyDown() {
    edtPicPageNum->selectAll();
    bool isNumber = false;
    const int page = edtPicPageNum->text().trimmed().toInt(&isNumber);
    if (!isNumber)
        return; // not a number: ignored without a message
    if (std::max(page, 1) != CurrentPage)
        LoadPicturePage(CurrentSearchId(), page);
    else
        edtPicPageNum->setText(QString::number(CurrentPage));
}

// --- Sorting ---

void TPicturePages::actSortUpdate() {
    ApplySortChecks();
}

void TPicturePages::ApplySortChecks() {
    for (const TSortCommand& command : SortCommands())
        ActManMain->Find(command.Action)->setChecked((IniOptions.*command.Key).load());
    ActManMain->Find("actSortAscend")->setChecked(IniOptions.Asc);
    ActManMain->Find("actSortDescant")->setChecked(!IniOptions.Asc);
}

void TPicturePages::ClearSortKeys() {
    for (const TSortCommand& command : SortCommands()) {
        IniOptions.*command.Key = false;
        ActManMain->Find(command.Action)->setChecked(false);
    }
    IniOptions.ByReferrer = false;
}

// A sort command, or the popup's "Referrer" entry (actionName null).
void TPicturePages::actSortByExecute(const char* actionName) {
    const TSortCommand* chosen = nullptr;
    for (const TSortCommand& command : SortCommands())
        if (actionName && QString(command.Action) == actionName)
            chosen = &command;
    if (chosen && ActManMain->Find(chosen->Action)->isChecked())
        return;
    ClearSortKeys();
    if (chosen) {
        ActManMain->Find(chosen->Action)->setChecked(true);
        IniOptions.*chosen->Key = true;
    } else {
        IniOptions.ByReferrer = true;
    }
    LoadPicturePage(CurrentSearchId(), CurrentPage);
}

void TPicturePages::actSortAscendExecute() {
    SetSortDirection(true);
}

void TPicturePages::actSortDescantExecute() {
    SetSortDirection(false);
}

// "Ascend" and "Descant": nothing when already checked, else the page is read again.
void TPicturePages::SetSortDirection(bool ascending) {
    if (ActManMain->Find(ascending ? "actSortAscend" : "actSortDescant")->isChecked())
        return;
    IniOptions.Asc = ascending;
    ApplySortChecks();
    LoadPicturePage(CurrentSearchId(), CurrentPage);
}

// --- Views ---

void TPicturePages::actViewDetailExecute() {
    if (IniOptions.Detail)
        return;
    IniOptions.Detail = true;
    lvPicData->SetDetail(true);
}

void TPicturePages::actViewThumbnailExecute() {
    if (!IniOptions.Detail)
        return;
    IniOptions.Detail = false;
    lvPicData->SetDetail(false);
    lvPicData->setUpdatesEnabled(false);
    RefreshThumbnails();
    lvPicData->setUpdatesEnabled(true);
}
