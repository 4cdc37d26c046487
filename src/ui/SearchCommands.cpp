#include "ui/SearchCommands.h"

#include "core/AppMessage.h"
#include "core/DebugTrace.h"
#include "core/Globals.h"
#include "database/Database.h"
#include "database/PictureStore.h"
#include "database/SearchStore.h"
#include "ui/ActionList.h"
#include "ui/AppMessageBox.h"
#include "ui/CatalogWatch.h"
#include "ui/ExportForm.h"
#include "ui/ExportRun.h"
#include "ui/MainFormHooks.h"
#include "ui/PictureCommands.h"
#include "ui/PictureListModel.h"
#include "ui/PictureListView.h"
#include "ui/PicturePages.h"
#include "ui/PreviewPane.h"
#include "ui/SearchListPane.h"
#include "ui/ShellOpen.h"
#include "ui/StatusPane.h"
#include "ui/TestEnginesForm.h"
#include "web/EngineReports.h"
#include "web/SearchControl.h"
#include "web/SearchLeases.h"
#include "web/SearchRemoval.h"

#include <QApplication>
#include <QTabWidget>
#include <QTimer>

TSearchCommands::TSearchCommands(TSearchCommandsHost& host, TSearchListPane* searchList,
                                 TPicturePages& pages, QObject* parent)
    : QObject(parent), lvSearch(searchList), Host_(host), Pages_(pages) {
    connect(lvSearch, &TSearchListPane::RowSelected, this,
            [this](int row) { lvSearchSelectItem(lvSearch->Record(row)); });
    connect(lvSearch, &QAbstractItemView::doubleClicked, this, &TSearchCommands::lvSearchDblClick);
}

int TSearchCommands::CurrentSearchId() const {
    return CurrentSearch ? CurrentSearch->SearchId : 0;
}

QWidget* TSearchCommands::Window() const {
    return lvSearch->window();
}

// A new search was stored and started: its row shows the running image, and the status
// panels fit their texts until the new row is selected.
void TSearchCommands::SearchStarted() {
    RepaintSearchList();
    Pages_.statPic->FitStatusPanels(10);
}

void TSearchCommands::LoadSearchList() {
    lvSearch->Model()->Reset(GetSearchList());
    RepaintSearchList();
}

void TSearchCommands::WatchCatalog() {
    if (CatalogWatch_)
        return;
    CatalogWatch_ = new TCatalogWatch(this);
    connect(CatalogWatch_, &TCatalogWatch::CatalogChanged, this,
            [this] { RefreshFromCatalog(false); });
    connect(CatalogWatch_, &TCatalogWatch::SearchChanged, this,
            [this] { RefreshFromCatalog(true); });
    // A lease lost while the window had nothing to watch stops its search within a turn.
    connect(CatalogWatch_, &TCatalogWatch::Turn, this, [this] {
        if (!SearchLeases.Held().empty())
            WatchSearches();
    });
    CatalogWatch_->Start([this] { return CurrentSearchId(); });
}

void TSearchCommands::RefreshFromCatalog(bool page) {
    Host_.RefreshFilters();
    // A catalog that did not answer this time leaves the list as it is: an empty list would
    // take every search off it.
    const TStoreResult<TSearchList> searches = ReadSearchList();
    if (!searches.Ok())
        return;
    // A search still running or ending here stays even when another program deleted it.
    lvSearch->Model()->Merge(*searches, [](int id) { return !SearchMayStart(id); });
    RepaintSearchList();
    const int id = CurrentSearchId();
    if (id > 0 && !ListHolds(id))
        return ForgetCurrentSearch();
    // A search running here shows its pictures as they arrive.
    if (!page || id <= 0 || IsSearchRunning(id))
        return;
    Pages_.ReloadPage();
}

bool TSearchCommands::ListHolds(int searchId) const {
    for (const TSearchInfoPtr& record : lvSearch->Model()->Records())
        if (record->SearchId == searchId)
            return true;
    return false;
}

// The shown search went (another program deleted it): its pictures and its record go from
// the window, so that no command acts on a search that is no more.
void TSearchCommands::ForgetCurrentSearch() {
    CurrentSearch.reset();
    Pages_.ClearPictureItems();
    Pages_.ImgDemo->Clear();
    Pages_.CurrentPage = 1;
    Pages_.PictureCount = 0;
    Pages_.UpdatePageInfo();
    Pages_.ShowPictureStatus();
}

void TSearchCommands::RepaintSearchList() {
    lvSearch->Repaint();
}

void TSearchCommands::WatchSearches() {
    // Both run every time: a deletion may wait for a stop.
    auto service = [] {
        const bool searches = ServiceSearches();
        const bool deletions = DeleteEndedSearches();
        return searches || deletions;
    };
    if (!SearchWatch_) {
        SearchWatch_ = new QTimer(this);
        SearchWatch_->setInterval(250);
        connect(SearchWatch_, &QTimer::timeout, this, [this, service] {
            if (!service())
                SearchWatch_->stop();
            RepaintSearchList();
        });
    }
    if (service())
        SearchWatch_->start();
    else
        SearchWatch_->stop();
    RepaintSearchList();
}

void TSearchCommands::StartTelling(const std::vector<TSearchInfo*>& searches) {
    QStringList refusals;
    for (TSearchInfo* search : searches) {
        if (!SearchMayStart(search->SearchId))
            continue;
        StartSearch(*search);
        const std::string refusal = SearchStartRefusal(search->SearchId);
        if (!refusal.empty())
            refusals << QString::fromStdString(refusal);
    }
    WatchSearches();
    if (!refusals.isEmpty())
        AppMessage.Information(Window(), refusals.join("\r\r"));
}

void TSearchCommands::StartStopAll(bool start) {
    // "Start All" can run while the filter tab shows an edit not yet posted; the crawls
    // read their filters from the table.
    Host_.PostFilterEdit();
    std::vector<TSearchInfo*> starts;
    for (const TSearchInfoPtr& record : lvSearch->Model()->Records()) {
        if (!start && IsSearchRunning(record->SearchId))
            StopSearch(record->SearchId);
        else if (start)
            starts.push_back(record.get());
    }
    StartTelling(starts);
}

void TSearchCommands::actSearchAllStartExecute() {
    StartStopAll(true);
}

void TSearchCommands::actSearchAllStopExecute() {
    StartStopAll(false);
}

// lvSearchSelectItem: the row's search becomes the current one and shows its first page.
void TSearchCommands::lvSearchSelectItem(const TSearchInfoPtr& record) {
    CurrentSearch = record;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        Pages_.ImgDemo->Clear();
        Pages_.CurrentPage = 1;
        Pages_.PictureCount = GetDownloadedPicCount(record->SearchId).ValueOr(0);
        Pages_.UpdatePageInfo();
        Pages_.LoadPicturePage(record->SearchId, Pages_.CurrentPage);
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
    Pages_.ShowPictureStatus();
    QApplication::restoreOverrideCursor();
}

void TSearchCommands::lvSearchDblClick() {
    const std::vector<int> rows = lvSearch->SelectedRows();
    if (rows.empty())
        return;
    TSearchInfo& search = *lvSearch->Record(rows.front());
    if (SearchMayStart(search.SearchId))
        return StartTelling({&search});
    StopSearch(search.SearchId);
    WatchSearches();
}

void TSearchCommands::actSearchNewExecute() {
    auto record = std::make_shared<TSearchInfo>();
    Host_.ShowSearchTab();
    auto& dialog = MainFormHooks().SearchDialog;
    if (!dialog || !dialog(Window(), *record, false, [this] { SearchStarted(); }))
        return;
    lvSearch->SelectOnly(lvSearch->Model()->Append(record));
}

void TSearchCommands::actSearchEditExecute() {
    const int id = CurrentSearchId();
    auto& dialog = MainFormHooks().SearchDialog;
    if (id <= 0 || !dialog || !dialog(Window(), *CurrentSearch, true, [this] { SearchStarted(); }))
        return;
    for (int row = 0; row < lvSearch->RowCount(); ++row) {
        if (lvSearch->Record(row)->SearchId == id) {
            lvSearch->Model()->Refresh(row);
            break;
        }
    }
}

void TSearchCommands::actSearchDeleteExecute() {
    if (CurrentSearchId() <= 0)
        return;
    std::vector<int> rows = lvSearch->SelectedRows();
    // A search another machine runs stays: that machine would go on storing its pictures.
    QStringList refusals;
    std::erase_if(rows, [&](int row) {
        const TSearchInfo& search = *lvSearch->Record(row);
        const std::optional<std::string> refusal =
            RunsElsewhere(search.SearchId, search.SearchName, "be deleted");
        if (refusal)
            refusals << QString::fromStdString(*refusal);
        return refusal.has_value();
    });
    if (!refusals.isEmpty())
        AppMessage.Information(Window(), refusals.join("\r\r"));
    int searches = 0;
    int pictures = 0;
    // A search still ending after its stop counts as stopped: it goes once it has ended.
    for (int row : rows) {
        if (SearchMayStart(lvSearch->Record(row)->SearchId)) {
            ++searches;
            pictures += lvSearch->Record(row)->PicNum;
        }
    }
    if (searches == 0 && !refusals.isEmpty())
        return;
    if (!AppMessage.Confirm(Window(), QString("Are you sure to delete selected %1 search(s) and %2 "
                                              "picture(s)?")
                                          .arg(searches)
                                          .arg(pictures)))
        return;
    const int first = rows.empty() ? -1 : rows.front();
    // No thumbnail may be written into a folder while it is deleted; the page goes below.
    Pages_.PauseThumbnails();
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        const int id = lvSearch->Record(*row)->SearchId;
        if (!SearchMayStart(id))
            continue;
        // Its rows and folder go once its crawl threads and download jobs have ended.
        RequestSearchDeletion(id);
        lvSearch->Model()->Remove(*row);
    }
    WatchSearches();
    if (lvSearch->RowCount() > 0 && first >= 0)
        lvSearch->SelectOnly(std::min(first, lvSearch->RowCount() - 1));
    Pages_.ClearPictureItems();
}

void TSearchCommands::actSearchResumeExecute() {
    const std::vector<int> rows = lvSearch->SelectedRows();
    if (rows.empty())
        return;
    // A search still ending after a stop starts once it has ended.
    std::vector<TSearchInfo*> starts;
    for (int row : rows)
        starts.push_back(lvSearch->Record(row).get());
    StartTelling(starts);
    Pages_.statPic->LayoutStatusBar();
}

void TSearchCommands::actSearchStopExecute() {
    const std::vector<int> rows = lvSearch->SelectedRows();
    if (rows.empty())
        return;
    int stopped = 0;
    int downloaded = 0;
    for (int row : rows) {
        TSearchInfo& search = *lvSearch->Record(row);
        StopSearch(search.SearchId);
        ++stopped;
        // A count the store could not make leaves the record's count as it was.
        const TStoreResult<int> count = GetDownloadedPicCount(search.SearchId);
        if (!count.Ok())
            continue;
        downloaded += *count - search.PicNum;
        search.PicNum = *count;
    }
    WatchSearches();
    QApplication::beep();
    // With nothing left running (stopped runs still ending aside), the speed bar falls to 0.
    if (!AnySearchActive())
        QCoreApplication::postEvent(Window(), new TAppMessageEvent(WM_DOWNLOADSPEED, 0, 0));
    AppMessage.Information(
        Window(),
        QString("%1 search(s) stopped.\r%2 picture(s) downloaded.").arg(stopped).arg(downloaded),
        false);
}

void TSearchCommands::actSearchOpenFolderExecute() {
    ShellOpen(Window(), GetStorageDir() + std::to_string(CurrentSearchId()) + "/");
}

bool TSearchCommands::AddDownloadedPicId(int pictureId) {
    // DownloadedPicIds stays the list of record; the set finds an id without a walk over
    // every id of every search.
    if (DownloadedPicIdSet_.size() != DownloadedPicIds.size())
        DownloadedPicIdSet_ = {DownloadedPicIds.begin(), DownloadedPicIds.end()};
    const std::string key = std::to_string(pictureId);
    if (!DownloadedPicIdSet_.insert(key).second)
        return false;
    DownloadedPicIds.push_back(key);
    return true;
}

void TSearchCommands::HandleDownloadMessage(unsigned message, int pictureId, int searchId) {
    if (message == WM_SRCPICFAILED && searchId == CurrentSearchId())
        SourceDownloadFailed(Pages_, pictureId);
    if (message != WM_THUMBDOWNLOADED && message != WM_SRCPICDOWNLOADED)
        return;
    const bool isNew = AddDownloadedPicId(pictureId);
    if (searchId != CurrentSearchId())
        return;
    if (isNew && IsSearchRunning(CurrentSearchId())) {
        ++Pages_.PictureCount;
        Pages_.UpdatePageInfo();
    }
    if (!isNew && message == WM_SRCPICDOWNLOADED)
        Pages_.RefreshItemFromStore(pictureId);
    if (!isNew)
        return;
    try {
        if (Pages_.lvPicData->Model()->Count() < IniOptions.PicPerPage)
            Pages_.ShowNewestPicture(GetPictureById(pictureId).ValueOr(nullptr), false);
        else if (IniOptions.ShowNewestPic)
            Pages_.ShowNewestPicture(GetPictureById(pictureId).ValueOr(nullptr), true);
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
}

void TSearchCommands::actSearchTestEnginesExecute() {
    QString keyword;
    if (CurrentSearch)
        keyword = QString::fromStdString(CurrentSearch->SearchKeyword);
    TTestEnginesForm dialog(keyword, Window());
    dialog.exec();
}

void TSearchCommands::ExportSearch(bool onlySelected) {
    if (!CurrentSearch)
        return;
    std::vector<int> selected;
    for (int row : Pages_.lvPicData->SelectedRows())
        selected.push_back(Pages_.lvPicData->Model()->Item(row).Record().PictureId);
    TExportForm dialog(QString::fromStdString(CurrentSearch->SearchName), selected, onlySelected,
                       Window());
    if (dialog.exec() != QDialog::Accepted)
        return;
    TExportRequest request = dialog.Request();
    request.CatalogFile = ResolvedDatabaseFilePath();
    request.StorageDir = GetStorageDir();
    request.SearchId = CurrentSearch->SearchId;
    TExportRun::Start(Window(), request);
}

void TSearchCommands::ReportEmptyRun(int searchId) {
    std::vector<TEngineRunReport> reports = EngineReportsOf(searchId);
    if (reports.empty() || KeptInLastRun(searchId) > 0)
        return;
    QString text = tr("The search found no pictures.");
    for (const TEngineRunReport& report : reports)
        if (!report.LastError.empty())
            text += " " + QString::fromStdString(report.Engine + ": " + report.LastError + ".");
    Pages_.statPic->SetPanelText(0, text);
    Pages_.statPic->LayoutStatusBar();
}
