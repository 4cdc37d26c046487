// The menu bar, the four popups and the toolbar, all bound to the actions of ActManMain.
#include "ui/ActionList.h"
#include "ui/Icons.h"
#include "ui/MainForm.h"
#include "ui/PictureListView.h"
#include "ui/PicturePages.h"
#include "ui/PreviewPane.h"
#include "ui/SearchListPane.h"
#include "ui/SortCommands.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace {
// Adds the named actions in order; "-" is a separator.
void AddEntries(TActionList* list, QWidget* menu, std::initializer_list<const char*> names) {
    // Each name is looked up in list and added in order. "-" becomes a separator only on a QMenu
    // or a QToolBar; on any other widget, such as a menu bar, it is skipped.
    for (const char* name : names) {
        if (QString(name) == "-") {
            if (auto* asMenu = qobject_cast<QMenu*>(menu))
                asMenu->addSeparator();
            else if (auto* asBar = qobject_cast<QToolBar*>(menu))
                asBar->addSeparator();
            continue;
        }
        menu->addAction(list->Find(name));
    }
}

// Adds a "Wallpaper" submenu under parent and returns it. The Picture menu and the pmPicData and
// pmDemo popups each get their own copy, bound to the same actions.
QMenu* AddWallpaperMenu(TActionList* list, QMenu* parent) {
    QMenu* menu = parent->addMenu("Wallpaper");
    AddEntries(list, menu,
               {"actPicWallpaperCentered", "actPicWallpaperTiled", "actPicWallpaperStretch", "-",
                "actPicWallpaperRestore"});
    return menu;
}

// Shared by the Search menu and the pmSearch popup, so both list the same commands in the same
// order. The menu bar then adds export and engine testing after it.
const std::initializer_list<const char*> SearchEntries = {"actSearchNew",
                                                          "actSearchEdit",
                                                          "actSearchDelete",
                                                          "-",
                                                          "actSearchResume",
                                                          "actSearchStop",
                                                          "-",
                                                          "actSearchAllStart",
                                                          "actSearchAllStop",
                                                          "-",
                                                          "actSearchOpenFolder"};

// Shared by the Filter menu and the pmFilter popup.
const std::initializer_list<const char*> FilterEntries = {"actFilterNew", "actFilterRename",
                                                          "actFilterDelete"};

// Shared by the Picture menu and the pmPicData and pmDemo popups. The list does not end with a
// separator, so callers add their own.
const std::initializer_list<const char*> GotoEntries = {
    "actPicDownloadSrc", "actPicGotoReferrerUrl", "actPicGotoReferrerHome", "actPicGotoUrl",
    "actPicGotoHome"};
} // namespace

// Every entry is a QAction owned by ActManMain, so one action can sit in several menus, popups and
// the toolbar, and its enabled or checked state shows the same everywhere. The aboutToShow loop at
// the end connects every QMenu that is a child of the form when it runs, submenus included. Popups
// that CreatePopups made earlier would be caught as well, and CreatePopups connects its own popups
// again.
void TMainForm::CreateMenus() {
    TActionList* list = ActManMain;
    QMenuBar* bar = menuBar();
    bar->setObjectName("TeMenuBar1");
    AddEntries(list, bar->addMenu("File"), {"actFileRebuildDB", "actFileOption", "actFileExit"});
    QMenu* searchMenu = bar->addMenu("Search");
    AddEntries(list, searchMenu, SearchEntries);
    // Starts with "-" so the extra entries are set apart from the shared search list.
    AddEntries(list, searchMenu, {"-", "actSearchExport", "-", "actSearchTestEngines"});

    QMenu* picture = bar->addMenu("Picture");
    AddEntries(list, picture,
               {"actPicView", "actPicSlideShow", "-", "actPicShellOpen", "actPicShellEdit", "-",
                "actPicCopy", "actPicCopyToClipboard", "actPicCopyToFolder", "actPicDelete", "-",
                "actPicExport", "actPicFindDuplicates", "-"});
    AddEntries(list, picture, GotoEntries);
    AddEntries(list, picture, {"-", "actPicSelectAll", "actPicInvertSelection", "-"});
    AddWallpaperMenu(list, picture);

    AddEntries(list, bar->addMenu("Filter"), FilterEntries);

    QMenu* view = bar->addMenu("View");
    AddEntries(list, view, {"actViewDetail", "actViewThumbnail", "-"});
    QMenu* sort = view->addMenu("Sort Picture By");
    // The sort submenu follows SortCommands() in its own order, then the two direction commands.
    for (const TSortCommand& command : SortCommands())
        sort->addAction(list->Find(command.Action));
    AddEntries(list, sort, {"-", "actSortAscend", "actSortDescant"});
    AddEntries(list, view, {"-", "actViewNewest", "actViewToolbar", "actViewStatusBar"});

    AddEntries(list, bar->addMenu("Help"), {"actHelpHome", "actHelpEmailUs", "actHelpAbout"});

    // A menu that opens shows its commands' current state.
    for (QMenu* menu : findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, list, &TActionList::UpdateAll);
}

// Dereferences lvSearch, lvPicData and ImgDemo, so CreateLeftPane and CreateRightPane must have
// run first. Pages is used only when the Referrer entry is clicked.
void TMainForm::CreatePopups() {
    TActionList* list = ActManMain;
    pmSearch = new QMenu(this);
    pmSearch->setObjectName("pmSearch");
    AddEntries(list, pmSearch, SearchEntries);
    // With a custom policy the list emits customContextMenuRequested instead of showing a default
    // menu. The position is mapped through its viewport to screen coordinates for popup.
    lvSearch->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lvSearch, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmSearch->popup(lvSearch->viewport()->mapToGlobal(pos)); });

    pmPicData = new QMenu(this);
    pmPicData->setObjectName("pmPicData");
    AddEntries(list, pmPicData, {"actPicView", "actPicSlideShow", "-"});
    // The popup's sort entries: "Referrer" is an entry of its own, not a command.
    QMenu* sort = pmPicData->addMenu("Sort Pictures By");
    // A hand-picked list and not SortCommands(), so the Referrer entry can sit between "Name" and
    // "Relative".
    for (const char* name : {"actSortByBpp", "actSortByCreateDate", "actSortByDownloadDate",
                             "actSortByHeight", "actSortByName"})
        sort->addAction(list->Find(name));
    // Referrer is not in ActManMain, so UpdateAll never touches its state. Clicking it runs the
    // pages' sort handler with no sender.
    QAction* referrer = sort->addAction("Referrer");
    referrer->setObjectName("miSortByReferrer");
    connect(referrer, &QAction::triggered, this, [this] { Pages->actSortByExecute(nullptr); });
    AddEntries(list, sort,
               {"actSortByRelative", "actSortBySize", "actSortByType", "actSortByReferUrl",
                "actSortByWidth", "actSortByWidthHeight", "-", "actSortAscend", "actSortDescant"});
    AddEntries(list, pmPicData,
               {"-", "actPicShellOpen", "actPicShellEdit", "-", "actPicCopy",
                "actPicCopyToClipboard", "actPicCopyToFolder", "actPicDelete", "-"});
    AddEntries(list, pmPicData, GotoEntries);
    AddEntries(list, pmPicData, {"-", "actPicSelectAll", "actPicInvertSelection", "-"});
    AddWallpaperMenu(list, pmPicData);
    // The picture list receives the popup to show as its context menu.
    lvPicData->SetPopup(pmPicData);

    pmDemo = new QMenu(this);
    pmDemo->setObjectName("pmDemo");
    AddEntries(list, pmDemo,
               {"actPicView", "actPicSlideShow", "-", "actPicCopy", "actPicCopyToClipboard",
                "actPicCopyToFolder", "actPicDelete", "-", "actPicShellOpen", "actPicShellEdit",
                "-"});
    AddEntries(list, pmDemo, GotoEntries);
    // GotoEntries does not end with a separator, so one is added before the Wallpaper submenu.
    pmDemo->addSeparator();
    AddWallpaperMenu(list, pmDemo);
    ImgDemo->SetPopup(pmDemo);

    pmFilter = new QMenu(this);
    pmFilter->setObjectName("pmFilter");
    AddEntries(list, pmFilter, FilterEntries);

    // Each popup refreshes every action's state just before it opens, as the bar menus do.
    for (QMenu* menu : {pmSearch, pmPicData, pmDemo, pmFilter})
        connect(menu, &QMenu::aboutToShow, list, &TActionList::UpdateAll);
}

// A fixed toolbar with 32-pixel icons. Its toggle action is hidden and the form's context menu is
// off, so Qt's own right-click menu cannot hide it.
void TMainForm::CreateToolbar() {
    Toolbar = addToolBar("Toolbar");
    Toolbar->setObjectName("Toolbar");
    Toolbar->setMovable(false);
    Toolbar->setFloatable(false);
    Toolbar->setIconSize(QSize(32, 32));
    Toolbar->setMinimumHeight(36);
    Toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    Toolbar->toggleViewAction()->setVisible(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    AddEntries(ActManMain, Toolbar,
               {"actSearchNew", "actSearchEdit", "actSearchDelete", "-", "actSearchResume",
                "actSearchStop", "actSearchOpenFolder", "-", "actPicView", "actPicDownloadSrc",
                "actPicCopy", "actPicGotoReferrerUrl", "-"});
    // The "Download Source Picture" button shows no hint.
    if (QWidget* button = Toolbar->widgetForAction(ActManMain->Find("actPicDownloadSrc")))
        button->setProperty("kestraNoHint", true);

    // The two view buttons are not bound to commands: no hint, never disabled or pressed.
    auto makeViewButton = [this](const char* name, const char* icon, void (TPicturePages::*run)()) {
        // Each view button is a plain QToolButton with no QAction. It borrows the icon of the
        // same-named action through ActionIcon, and UpdateAll never disables or checks it.
        auto* button = new QToolButton(Toolbar);
        button->setObjectName(name);
        button->setIcon(ActionIcon(icon));
        button->setIconSize(QSize(32, 32));
        button->setAutoRaise(true);
        button->setProperty("kestraNoHint", true);
        // The lambda reads Pages when clicked, not when built, so Pages only has to be set before
        // the first click.
        connect(button, &QToolButton::clicked, this, [this, run] { (Pages->*run)(); });
        Toolbar->addWidget(button);
        return button;
    };
    tbbViewDetail =
        makeViewButton("tbbViewDetail", "actViewDetail", &TPicturePages::actViewDetailExecute);
    tbbViewThumbnail = makeViewButton("tbbViewThumbnail", "actViewThumbnail",
                                      &TPicturePages::actViewThumbnailExecute);
    // The options command sits last, after a separator that sets it apart from the view buttons.
    Toolbar->addSeparator();
    Toolbar->addAction(ActManMain->Find("actFileOption"));
}
