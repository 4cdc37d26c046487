// The search list and the search commands: selecting, creating, editing, deleting,
// starting and stopping searches, and the download messages of running searches.
#include "core/AppMessage.h"
#include "core/DebugTrace.h"
#include "core/Globals.h"
#include "database/Database.h"
#include "database/PictureStore.h"
#include "database/SearchStore.h"
#include "ui/ActionList.h"
#include "ui/AppMessageBox.h"
#include "ui/FilterPaneBase.h"
#include "ui/MainForm.h"
#include "ui/MainFormHooks.h"
#include "ui/PictureCommands.h"
#include "ui/PictureListView.h"
#include "ui/PreviewPane.h"
#include "ui/SearchListPane.h"
#include "ui/ShellOpen.h"
#include "ui/StatusPane.h"
#include "ui/TestEnginesForm.h"
#include "web/BaseDownloadThread.h"
#include "web/EngineReports.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>

void TMainForm::LoadSearchList() {
    lvSearch->Model()->Reset(GetSearchList(""));
    RepaintSearchList();
}

void TMainForm::RepaintSearchList() {
    lvSearch->Repaint();
}

void TMainForm::StartStopAll(bool start) {
    // "Start All" can run while the filter tab shows an edit not yet posted; the crawls
    // read their filters from the table.
    FilterPane->Post();
    for (const TSearchInfoPtr& record : lvSearch->Model()->Records()) {
        const bool running = IsSearchRunning(record->SearchId);
        if (running && !start)
            StopSearch(record->SearchId);
        else if (!running && start)
            StartSearch(*record);
    }
    RepaintSearchList();
}

void TMainForm::actSearchAllStartExecute() {
    StartStopAll(true);
}

void TMainForm::actSearchAllStopExecute() {
    StartStopAll(false);
}

// lvSearchSelectItem: the row's search becomes the current one and shows its first page.
void TMainForm::lvSearchSelectItem(const TSearchInfoPtr& record) {
    CurrentSearch = record;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ImgDemo->Clear();
        CurrentPage = 1;
        PictureCount = GetRecordCount(
            "Picture", " where (SrcPicDownloadDate > 0 or ThumbDownloadDate > 0)  and SearchId = " +
                           std::to_string(record->SearchId));
        UpdatePageInfo();
        LoadPicturePage(record->SearchId, CurrentPage);
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
    ShowPictureStatus();
    QApplication::restoreOverrideCursor();
}

void TMainForm::lvSearchDblClick() {
    const std::vector<int> rows = lvSearch->SelectedRows();
    if (rows.empty())
        return;
    TSearchInfo& search = *lvSearch->Record(rows.front());
    if (IsSearchRunning(search.SearchId))
        StopSearch(search.SearchId);
    else
        StartSearch(search);
    RepaintSearchList();
}

void TMainForm::actSearchNewExecute() {
    auto record = std::make_shared<TSearchInfo>();
    pcLeftTop->setCurrentIndex(0);
    auto& dialog = MainFormHooks().SearchDialog;
    if (!dialog || !dialog(*this, *record, false))
        return;
    lvSearch->SelectOnly(lvSearch->Model()->Append(record));
}

void TMainForm::actSearchEditExecute() {
    const int id = CurrentSearchId();
    auto& dialog = MainFormHooks().SearchDialog;
    if (id <= 0 || !dialog || !dialog(*this, *CurrentSearch, true))
        return;
    for (int row = 0; row < lvSearch->RowCount(); ++row) {
        if (lvSearch->Record(row)->SearchId == id) {
            lvSearch->Model()->Refresh(row);
            break;
        }
    }
}

void TMainForm::actSearchDeleteExecute() {
    if (CurrentSearchId() <= 0)
        return;
    const std::vector<int> rows = lvSearch->SelectedRows();
    int searches = 0;
    int pictures = 0;
    for (int row : rows) {
        if (!IsSearchRunning(lvSearch->Record(row)->SearchId)) {
            ++searches;
            pictures += lvSearch->Record(row)->PicNum;
        }
    }
    if (!AppMessage.Confirm(this, QString("Are you sure to delete selected %1 search(s) and %2 "
                                          "picture(s)?")
                                      .arg(searches)
                                      .arg(pictures)))
        return;
    const int first = rows.empty() ? -1 : rows.front();
    // No thumbnail may be written into a folder while it is deleted; the page goes below.
    PauseThumbnails();
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        const int id = lvSearch->Record(*row)->SearchId;
        if (IsSearchRunning(id))
            continue;
        // Each step on its own: the row goes whatever fails.
        ExecSQL("delete from Picture where Searchid =" + std::to_string(id));
        QDir(QString::fromStdString(GetStorageDir() + std::to_string(id) + "/"))
            .removeRecursively();
        DeleteSearch(id);
        lvSearch->Model()->Remove(*row);
    }
    if (lvSearch->RowCount() > 0 && first >= 0)
        lvSearch->SelectOnly(std::min(first, lvSearch->RowCount() - 1));
    ClearPictureItems();
}

void TMainForm::actSearchResumeExecute() {
    const std::vector<int> rows = lvSearch->SelectedRows();
    if (rows.empty())
        return;
    for (int row : rows) {
        TSearchInfo& search = *lvSearch->Record(row);
        if (!IsSearchRunning(search.SearchId))
            StartSearch(search);
    }
    RepaintSearchList();
    LayoutStatusBar();
}

void TMainForm::actSearchStopExecute() {
    const std::vector<int> rows = lvSearch->SelectedRows();
    if (rows.empty())
        return;
    int stopped = 0;
    int downloaded = 0;
    for (int row : rows) {
        TSearchInfo& search = *lvSearch->Record(row);
        StopSearch(search.SearchId);
        ++stopped;
        const int count = GetDownloadedPicCount(search.SearchId);
        downloaded += count - search.PicNum;
        search.PicNum = count;
    }
    RepaintSearchList();
    QApplication::beep();
    // With nothing left running, the speed bar falls to 0.
    if (!AnySearchRunning())
        QCoreApplication::postEvent(this, new TAppMessageEvent(WM_DOWNLOADSPEED, 0, 0));
    AppMessage.Information(
        this,
        QString("%1 search(s) stopped.\r%2 picture(s) downloaded.").arg(stopped).arg(downloaded),
        false);
}

void TMainForm::actSearchOpenFolderExecute() {
    ShellOpen(this, GetStorageDir() + std::to_string(CurrentSearchId()) + "/");
}

bool TMainForm::AddDownloadedPicId(int pictureId) {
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

void TMainForm::HandleDownloadMessage(unsigned message, int pictureId, int searchId) {
    if (message == WM_SRCPICFAILED && searchId == CurrentSearchId())
        SourceDownloadFailed(*this, pictureId);
    if (message != WM_THUMBDOWNLOADED && message != WM_SRCPICDOWNLOADED)
        return;
    const bool isNew = AddDownloadedPicId(pictureId);
    if (searchId != CurrentSearchId())
        return;
    if (isNew && IsSearchRunning(CurrentSearchId())) {
        ++PictureCount;
        UpdatePageInfo();
    }
    if (!isNew && message == WM_SRCPICDOWNLOADED)
        RefreshItemFromStore(pictureId);
    if (!isNew)
        return;
    try {
        if (lvPicData->Model()->Count() < IniOptions.PicPerPage)
            ShowNewestPicture(GetPictureById(pictureId), false);
        else if (IniOptions.ShowNewestPic)
            ShowNewestPicture(GetPictureById(pictureId), true);
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
}

void TMainForm::actSearchTestEnginesExecute() {
    QString keyword;
    if (CurrentSearch)
        keyword = QString::fromStdString(CurrentSearch->SearchKeyword);
    TTestEnginesForm dialog(keyword, this);
    dialog.exec();
}

void TMainForm::ReportEmptyRun(int searchId) {
    std::vector<TEngineRunReport> reports = EngineReportsOf(searchId);
    if (reports.empty() || KeptInLastRun(searchId) > 0)
        return;
    QString text = tr("The search found no pictures.");
    for (const TEngineRunReport& report : reports)
        if (!report.LastError.empty())
            text += " " + QString::fromStdString(report.Engine + ": " + report.LastError + ".");
    statPic->SetPanelText(0, text);
    statPic->LayoutStatusBar();
}
