#pragma once
// TMainForm: the program's one top-level window. The searches and filters on the left with
// the preview below them, the pictures of the current search page by page on the right,
// the menu bar, the toolbar and the status bar. Every command is an action of ActManMain.
//
// The window creates the regions and the commands and wires the panes, which know of it
// only their own narrow interfaces: the search commands (TSearchCommands: search list and
// search control) and the picture pages (TPicturePages: paging, sorting, items, preview,
// status panels, thumbnails), with the widgets in SearchListPane, PictureListView,
// PreviewPane and StatusPane. The picture commands, the viewer and the filter panel work
// on the pages or on the owner widget they are handed (MainFormHooks). The window's own
// code: MainForm.cpp (creation, closing, worker messages, file, help and view commands),
// MainLayout.cpp (the regions), MainActions.cpp (the command table), MainMenus.cpp (menus,
// popups, toolbar).
#include "core/PictureInfo.h"
#include "ui/PicturePages.h"
#include "ui/SearchCommands.h"

#include <QMainWindow>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class TActionList;
class TFilterPaneBase;
class TPictureListView;
class TPreviewPane;
class TSearchListPane;
class TStatusPane;
struct TCommandRow;

class TMainForm : public QMainWindow, private TPicturePagesHost, private TSearchCommandsHost {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // SearchId of the current search (Search->CurrentSearch), 0 when there is none.
    int CurrentSearchId() const override;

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
    // The picture pages and the search commands, wired by the window.
    TPicturePages* Pages = nullptr;
    TSearchCommands* Search = nullptr;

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
    // Runs a hook from MainFormHooks().Commands or FilterCommands; false when none is set.
    bool RunCommandHook(const char* name);
    // Saves the options; an unwritable file is shown in an error box.
    void SaveOptionsReporting();
    void HandleAppMessage(unsigned message, int64_t wParam, int64_t lParam);
    // WM_CATALOGSERVER: the catalog server's state in the status bar; when it stayed away,
    // the searches stop and a box that does not hold the window says why.
    void ShowCatalogServerState(int state);
    // Runs step off the window thread with the window busy (see BackgroundStep.h): every
    // command disabled, and worker messages kept until the step has ended, since handling
    // them may wait for the store that the step holds.
    void RunBusy(const QString& label, const std::function<void()>& step);
    void DeferMessage(unsigned message, int64_t wParam, int64_t lParam);
    // Handles the kept messages in order once no long step runs.
    void ReplayDeferredMessages();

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
    // TSearchCommandsHost.
    void ShowSearchTab() override;
    void PostFilterEdit() override;
    void RefreshFilters() override;

    // View commands (MainForm.cpp).
    void actViewDetailUpdate();
    void actViewNewestExecute();
    void actViewToolbarExecute();
    void actViewStatusBarExecute();
    void actViewUpdate();

    // Update rules of the search commands (MainActions.cpp).
    void actSearchEditUpdate();
    void actSearchMultiUpdate();
    void actSearchAllUpdate();
    void actSearchOpenFolderUpdate();
    void actSearchExportUpdate();

    // Picture commands: enabling rules here, work in the pages and hooks (MainActions.cpp).
    void actPicSelectedUpdate();
    void actPicSlideShowUpdate();
    void actPicDownloadSrcUpdate();
    void actPicGotoReferrerUrlUpdate();
    void actPicGotoUpdate();
    void actPicSelectAllUpdate();

    // Update rules of the navigation commands (MainActions.cpp).
    void actNavPrevUpdate();
    void actNavNextUpdate();

    bool OptionsSaved_ = false;
    // Worker messages that arrived while the window was busy, in arrival order.
    struct TDeferredMessage {
        unsigned Message;
        int64_t WParam, LParam;
    };
    std::vector<TDeferredMessage> DeferredMessages_;
    QTimer* ReplayTimer_ = nullptr;
};
