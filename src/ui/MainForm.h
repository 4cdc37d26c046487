#pragma once
// TMainForm: the program's one top-level window. The searches and filters on the left with
// the preview below them, the pictures of the current search page by page on the right,
// the menu bar, the toolbar and the status bar. Every command is an action of ActManMain.
//
// The window's code is split by pane: MainForm.cpp (creation, closing, worker messages,
// file, help and view commands), MainLayout.cpp (the regions), MainActions.cpp (the command
// table), MainMenus.cpp (menus, popups, toolbar), SearchCommands.cpp (search list and
// search control), PicturePages.cpp and PictureItems.cpp (paging, sorting, items, preview),
// PictureThumbnails.cpp (thumbnails of the items, those from source files made on helper
// threads by ThumbnailLoader), with the widgets in SearchListPane, PictureListView,
// PreviewPane and StatusPane.
#include "core/PictureInfo.h"
#include "core/SearchInfo.h"

#include <QImage>
#include <QMainWindow>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QToolButton;
class TActionList;
class TFilterPaneBase;
class TPictureListView;
class TPreviewPane;
class TSearchListPane;
class TStatusPane;
class TThumbnailLoader;
struct TCommandRow;
struct TPictureItem;
struct TThumbnailResult;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // --- State other parts read (user-interface thread only) ---
    // The search whose pictures are shown: the record of the row selected last.
    TSearchInfoPtr CurrentSearch;
    int PictureCount = 0;
    int CurrentPage = 1;
    // SearchId of CurrentSearch, 0 when there is none.
    int CurrentSearchId() const;
    // Pages of PictureCount at PicPerPage: 0 for no pictures, else the rounded-up quotient.
    int PageCount() const;

    // --- Panes ---
    TActionList* ActManMain = nullptr;
    TSearchListPane* lvSearch = nullptr;
    TPictureListView* lvPicData = nullptr;
    TPreviewPane* ImgDemo = nullptr;
    TStatusPane* statPic = nullptr;
    QToolBar* Toolbar = nullptr;
    QTabWidget* pcLeftTop = nullptr;
    QStackedWidget* pcRightCenter = nullptr;
    QTabWidget* pcPictures = nullptr;
    QWidget* tsSearch = nullptr;
    QWidget* tsFilterList = nullptr;
    QWidget* tsPicData = nullptr;
    QWidget* tsFilter = nullptr;
    QWidget* pnlNav = nullptr;
    QLineEdit* edtPicPageNum = nullptr;
    QLabel* lblPicPageInfo = nullptr;
    QToolButton* tbbViewDetail = nullptr;
    QToolButton* tbbViewThumbnail = nullptr;
    QMenu* pmSearch = nullptr;
    QMenu* pmPicData = nullptr;
    QMenu* pmDemo = nullptr;
    QMenu* pmFilter = nullptr;
    std::unique_ptr<TFilterPaneBase> FilterPane;
    // Makes the thumbnails that must be decoded from source files, off the window thread.
    TThumbnailLoader* ThumbLoader = nullptr;

    // --- Search list (SearchCommands.cpp) ---
    void LoadSearchList();
    void StartStopAll(bool start);
    void HandleDownloadMessage(unsigned message, int pictureId, int searchId);
    void RepaintSearchList();

    // --- Picture pages (PicturePages.cpp, PictureItems.cpp) ---
    void LoadPicturePage(int searchId, int page);
    void UpdatePageInfo();
    void PrevPage();
    void NextPage();
    // The row of the new item, or -1 when the picture has no loadable thumbnail.
    int AddPictureItem(TPictureInfoPtr record);
    void ClearPictureItems();
    void RefreshThumbnails();
    // The thumbnail size changed: every item forgets its thumbnail, and thumbnails still
    // being made for the old size are dropped.
    void ForgetThumbnails();
    // Before files of the storage folder go away under the helper threads that make
    // thumbnails: requests not begun are dropped and the running ones finish, so none
    // writes a thumbnail file afterwards. ResumeThumbnails asks again for the items that
    // still wait.
    void PauseThumbnails();
    void ResumeThumbnails();
    void ApplySortChecks();
    void ClearSortKeys();
    static QString BuildPictureTip(const TPictureInfo& record);
    void ShowPreview(const QImage& picture, const TPictureInfo& record);
    void ShowPictureStatus();
    // Selection commands of the picture list.
    void SelectAllPictures();
    void InvertPictureSelection();
    // Opens the viewer at the first selected picture (double-click, "View", "Slide Show").
    void OpenViewer(bool slideShow);

    // --- Status bar and view ---
    void LayoutStatusBar();
    void FitStatusPanels(int margin);
    void ApplySpeedLimit();
    void ShowDownloadSpeed(int kilobytesPerSecond);
    void SetThumbCellSize();

    // "Exit": saves the options, then ends the program.
    void actFileExitExecute();

protected:
    void closeEvent(QCloseEvent* event) override;
    void customEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TMainFormTestAccess;

    // Creation (MainForm.cpp) and its pieces.
    void FormCreate();
    void CreateRegions(); // MainLayout.cpp
    QWidget* CreateLeftPane();
    QWidget* CreateRightPane();
    QWidget* CreateNavigationBar();
    void CreateActions(); // MainActions.cpp
    void CreateSortAndFileActions();
    void AddCommands(const TCommandRow* rows, std::size_t count);
    bool AnySelectedPicture(const std::function<bool(const TPictureInfo&)>& test) const;
    void CreateMenus(); // MainMenus.cpp
    void CreatePopups();
    void CreateToolbar();
    void OpenDatabaseSteps();
    void RunGuarded(const char* step, const std::function<void()>& work);
    // Runs a hook from MainFormHooks().Commands; false when none is set.
    bool RunCommandHook(const char* name);
    // Saves the options; an unwritable file is shown in an error box.
    void SaveOptionsReporting();
    void HandleAppMessage(unsigned message, int64_t wParam, int64_t lParam);

    // File, filter and help commands (MainForm.cpp).
    void actFileRebuildDBExecute();
    void actFileRebuildDBUpdate();
    void actFileOptionExecute();
    void actHelpHomeExecute();
    void actHelpEmailUsExecute();
    void actHelpAboutExecute();
    void actFilterNewUpdate();
    void actFilterRenameUpdate();
    void pcLeftTopChange(int index);

    // View commands (MainForm.cpp, PicturePages.cpp).
    void actViewDetailExecute();
    void actViewThumbnailExecute();
    void actViewDetailUpdate();
    void actViewNewestExecute();
    void actViewToolbarExecute();
    void actViewStatusBarExecute();
    void actViewUpdate();

    // Search commands (SearchCommands.cpp).
    void actSearchNewExecute();
    void actSearchEditExecute();
    void actSearchEditUpdate();
    void actSearchDeleteExecute();
    void actSearchResumeExecute();
    void actSearchStopExecute();
    void actSearchMultiUpdate();
    void actSearchAllUpdate();
    void actSearchAllStartExecute();
    void actSearchAllStopExecute();
    void actSearchOpenFolderExecute();
    void actSearchOpenFolderUpdate();
    void actSearchTestEnginesExecute();
    // A run of the search has ended: says so in the status bar when it kept no picture.
    void ReportEmptyRun(int searchId);
    void lvSearchSelectItem(const TSearchInfoPtr& record);
    void lvSearchDblClick();

    // Picture commands: enabling rules here, work in hooks (MainActions.cpp).
    void actPicSelectedUpdate();
    void actPicSlideShowUpdate();
    void actPicDownloadSrcUpdate();
    void actPicGotoReferrerUrlUpdate();
    void actPicGotoUpdate();
    void actPicSelectAllUpdate();
    void actPicSlideShowExecute();
    void actPicViewExecute();

    // Sort and navigation commands (PicturePages.cpp).
    void actSortByExecute(const char* actionName);
    void actSortAscendExecute();
    void actSortDescantExecute();
    void SetSortDirection(bool ascending);
    void actSortUpdate();
    void actNavFirstExecute();
    void actNavLastExecute();
    void actNavPrevUpdate();
    void actNavNextUpdate();
    void edtPicPageNumKeyDown();

    // Picture list events (PictureItems.cpp).
    void lvPicDataSelectItem(int row);
    void lvPicDataDblClick();
    void RefreshItemFromStore(int pictureId);
    void ShowNewestPicture(TPictureInfoPtr record, bool replacePage);

    // Thumbnails of the items (PictureThumbnails.cpp).
    bool StartThumbnail(TPictureItem& item);
    bool RemoveItemIfNoThumbnail(int row);
    void DropPictureItem(int row);
    void ThumbnailArrived(const TThumbnailResult& result);
    void ThumbnailFailed(int row);
    void RefillPage();

    // Adds the id to DownloadedPicIds; false when it was there already.
    bool AddDownloadedPicId(int pictureId);
    // PicPerPage, at least 1.
    static int PicPerPage();

    bool OptionsSaved_ = false;
    // Records of the page's query after the ones shown: they replace pictures whose
    // thumbnail turns out not to load once it has been made on a helper thread.
    std::deque<TPictureInfoPtr> PageReserve_;
    // The picture whose thumbnail the preview waits for (the newest picture, or a selected
    // one that had nothing to show yet); 0 for none.
    int PreviewAwaitsId_ = 0;
    std::unordered_set<std::string> DownloadedPicIdSet_;
};
