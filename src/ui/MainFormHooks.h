#pragma once
// Entry points of the main window that the dialogs, the viewer, the filter panel and the
// picture commands fill. Set them before the window is created (main() does, and so do the
// tests of those parts); an entry left empty keeps the window's own minimal behaviour.
#include <QString>
#include <functional>
#include <map>
#include <memory>

class QWidget;
class TFilterPaneBase;
class TMainForm;
class TSearchInfo;

struct TMainFormHooks {
    // The search dialog on a new record (edit false) or on the current search itself
    // (edit true). True when it closed with OK; a new search is then stored and started.
    std::function<bool(TMainForm& form, TSearchInfo& search, bool edit)> SearchDialog;
    // The options dialog, modal; true when it closed with OK.
    std::function<bool(TMainForm& form)> OptionsDialog;
    // The viewer for the selected picture, modal (OpenViewer's last step).
    std::function<void(TMainForm& form, bool slideShow)> Viewer;
    // The filter panel, built into the "Filter" tab (listPage) and the filter details
    // page (detailPage). Empty: a placeholder panel.
    std::function<std::unique_ptr<TFilterPaneBase>(TMainForm& form, QWidget* listPage,
                                                   QWidget* detailPage)>
        FilterPane;
    // Execute handlers by action name ("actPicCopy", "actFilterNew"...) for the commands
    // whose work lives outside the window's own panes. A hook replaces the built-in
    // handler where there is one.
    std::map<QString, std::function<void(TMainForm& form)>> Commands;
};

// The one set of hooks of the process.
TMainFormHooks& MainFormHooks();
