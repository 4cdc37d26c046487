#pragma once
// The search list and the search commands of the main window: selecting, creating,
// editing, deleting, starting and stopping searches, and the download messages of running
// searches. Selecting a search makes it the current one and shows its pictures in the
// picture pages.
//
// The commands know of the window only what TSearchCommandsHost offers; the window hands
// over the search list and the picture pages.
#include "core/SearchInfo.h"

#include <QObject>
#include <string>
#include <unordered_set>
#include <vector>

class QWidget;
class TPicturePages;
class TSearchListPane;

class QTimer;

// What the search commands need of the window that holds them.
class TSearchCommandsHost {
public:
    // Shows the search list's tab (before the search dialog opens).
    virtual void ShowSearchTab() = 0;
    // Posts the filter panel's pending edit, so that a crawl reads it from the table.
    virtual void PostFilterEdit() = 0;
    // Another program changed the catalog: the filter panel reads table Filter again.
    virtual void RefreshFilters() = 0;

protected:
    ~TSearchCommandsHost() = default;
};

class TSearchCommands : public QObject {
    Q_OBJECT
public:
    TSearchCommands(TSearchCommandsHost& host, TSearchListPane* searchList, TPicturePages& pages,
                    QObject* parent = nullptr);

    // The search whose pictures are shown: the record of the row selected last.
    TSearchInfoPtr CurrentSearch;
    // SearchId of CurrentSearch, 0 when there is none.
    int CurrentSearchId() const;

    TSearchListPane* const lvSearch;

    void LoadSearchList();
    void RepaintSearchList();
    // Looks after stops still ending, starts waiting for them and deletions waiting for
    // their searches to end, every quarter second while any is left; repaints the list.
    void WatchSearches();
    void StartStopAll(bool start);
    // On a shared catalog: follows what other programs change (CatalogWatch.h), reloading
    // the search list and the shown search's page, and stops the searches whose leases
    // another program took.
    void WatchCatalog();
    // The search list and, unless its search runs here, the page as the store has them now.
    void RefreshFromCatalog(bool page);
    // A worker message about a picture (WM_THUMBDOWNLOADED, WM_SRCPICDOWNLOADED,
    // WM_SRCPICFAILED).
    void HandleDownloadMessage(unsigned message, int pictureId, int searchId);

    void actSearchNewExecute();
    void actSearchEditExecute();
    void actSearchDeleteExecute();
    void actSearchResumeExecute();
    void actSearchStopExecute();
    void actSearchAllStartExecute();
    void actSearchAllStopExecute();
    void actSearchOpenFolderExecute();
    void actSearchTestEnginesExecute();
    // "Export..." for the current search, and "Export Selected..." for its chosen pictures.
    void actSearchExportExecute() { ExportSearch(false); }
    void actPicExportExecute() { ExportSearch(true); }
    // A run of the search has ended: says so in the status bar when it kept no picture.
    void ReportEmptyRun(int searchId);
    void lvSearchSelectItem(const TSearchInfoPtr& record);
    void lvSearchDblClick();

private:
    QTimer* SearchWatch_ = nullptr;
    class TCatalogWatch* CatalogWatch_ = nullptr;
    // The window: the owner of message boxes and dialogs.
    QWidget* Window() const;
    void SearchStarted();
    // Starts the searches that may start; those another program runs are refused, and one
    // message tells why.
    void StartTelling(const std::vector<TSearchInfo*>& searches);
    void ExportSearch(bool onlySelected);
    // Whether the search list shows the search.
    bool ListHolds(int searchId) const;
    void ForgetCurrentSearch();
    // Adds the id to DownloadedPicIds; false when it was there already.
    bool AddDownloadedPicId(int pictureId);

    TSearchCommandsHost& Host_;
    TPicturePages& Pages_;
    std::unordered_set<std::string> DownloadedPicIdSet_;
};
