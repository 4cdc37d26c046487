#pragma once
// Entry points of the main window that the dialogs, the viewer, the filter panel and the
// picture commands fill. Set them before the window is created (main() does, and so do the
// tests of those parts); an entry left empty keeps the window's own minimal behaviour.
#include <QString>
#include <functional>
#include <map>
#include <memory>

class QMenu;
class QWidget;
class TFilterPaneBase;
class TPicturePages;
class TSearchInfo;

struct TMainFormHooks {
    // The search dialog, owned by owner, on a new record (edit false) or on the current
    // search itself (edit true). True when it closed with OK; a new search is then stored
    // and started, and started runs as soon as it has been.
    std::function<bool(QWidget* owner, TSearchInfo& search, bool edit,
                       const std::function<void()>& started)>
        SearchDialog;
    // The options dialog, modal; true when it closed with OK.
    std::function<bool(QWidget* owner)> OptionsDialog;
    // The viewer for the selected picture of the pages, modal (OpenViewer's last step).
    std::function<void(TPicturePages& pages, bool slideShow)> Viewer;
    // The filter panel, built into the "Filter" tab (listPage) and the filter details
    // page (detailPage), with popup as its grid's menu. Empty: a placeholder panel.
    std::function<std::unique_ptr<TFilterPaneBase>(QWidget* owner, QMenu* popup, QWidget* listPage,
                                                   QWidget* detailPage)>
        FilterPane;
    // Execute handlers by action name ("actPicCopy"...) for the picture commands whose work
    // lives outside the picture pages. A hook replaces the built-in handler where there is
    // one.
    std::map<QString, std::function<void(TPicturePages& pages)>> Commands;
    // Execute handlers of the filter commands ("actFilterNew"...), on the window's filter
    // pane.
    std::map<QString, std::function<void(TFilterPaneBase& pane)>> FilterCommands;
};

// The one set of hooks of the process.
TMainFormHooks& MainFormHooks();
