// The command table of the main window: every command with its caption, keys, hint,
// handler and update rule, in the order in which shared keys are resolved.
#include "core/Globals.h"
#include "database/CatalogUpkeep.h"
#include "ui/ActionList.h"
#include "ui/FilterPaneBase.h"
#include "ui/Icons.h"
#include "ui/MainForm.h"
#include "ui/MainFormHooks.h"
#include "ui/PictureListView.h"
#include "ui/SearchListPane.h"
#include "ui/SortCommands.h"
#include "ui/StatusPane.h"
#include "web/SearchControl.h"

#include <QAction>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <span>
#include <type_traits>

// One command of a table; Name is the action's object name, used to find the action, its hook and
// its icon, and Keys is parsed by QKeySequence, empty meaning no key.
struct TCommandRow {
    using TMember = void (*)(TMainForm&);
    const char* Name;
    const char* Caption;
    const char* Keys;
    const char* Hint;
    TMember Execute; // null: the work is a hook's (MainFormHooks().Commands)
    TMember Update;  // null: always enabled
    // Set only for the view commands in these tables; the sort actions are made checkable where
    // they are added.
    bool Checkable = false;
};

namespace {
// A row's handler: a member of the window, of its picture pages or of its search commands.
template <auto Member> void On(TMainForm& form) {
    // The member's class is found at compile time from what it can be called on: a member of
    // TMainForm runs on the form, one of TPicturePages on form.Pages, anything else on
    // form.Search. Each instantiation is a plain function, so it fits TMember.
    if constexpr (std::is_invocable_v<decltype(Member), TMainForm&>)
        (form.*Member)();
    else if constexpr (std::is_invocable_v<decltype(Member), TPicturePages&>)
        (form.Pages->*Member)();
    else
        (form.Search->*Member)();
}

// A name the list does not hold is skipped, so a rule may name commands that were never created.
void SetEnabled(TActionList* list, std::initializer_list<const char*> names, bool enabled) {
    for (const char* name : names)
        if (QAction* action = list->Find(name))
            action->setEnabled(enabled);
}

void SetChecked(TActionList* list, const char* name, bool checked) {
    if (QAction* action = list->Find(name))
        action->setChecked(checked);
}
} // namespace

// Del is given to both actSearchDelete and actPicDelete, and Ctrl+Shift+G to both actSearchEdit
// and actPicGotoUrl; the search rows' update rules enable them only while lvSearch has focus.
void TMainForm::CreateActions() {
    using F = TMainForm;
    using P = TPicturePages;
    using S = TSearchCommands;
    // clang-format off
    static const TCommandRow rows[] = {
        // Search commands.
        {"actSearchNew", "New Search...", "Ctrl+N", "Creates and starts the new picture search.", On<&S::actSearchNewExecute>, nullptr},
        {"actSearchEdit", "Edit Search...", "Ctrl+Shift+G", "Edits the selected search.", On<&S::actSearchEditExecute>, On<&F::actSearchEditUpdate>},
        {"actSearchDelete", "Delete Search", "Del", "Deletes the selected search.", On<&S::actSearchDeleteExecute>, On<&F::actSearchMultiUpdate>},
        {"actSearchResume", "Resume Search ", "Ctrl+Shift+A", "", On<&S::actSearchResumeExecute>, On<&F::actSearchMultiUpdate>},
        {"actSearchStop", "Stop Search", "Ctrl+Shift+O", "Stops the selected search.", On<&S::actSearchStopExecute>, On<&F::actSearchMultiUpdate>},
        {"actSearchAllStart", "Start All", "Ctrl+Shift+B", "", On<&S::actSearchAllStartExecute>, On<&F::actSearchAllUpdate>},
        {"actSearchAllStop", "Stop All", "Ctrl+Shift+D", "", On<&S::actSearchAllStopExecute>, On<&F::actSearchAllUpdate>},
        {"actSearchOpenFolder", "Open Folder", "Ctrl+Shift+E", "Opens the selected search's storage directory.", On<&S::actSearchOpenFolderExecute>, On<&F::actSearchOpenFolderUpdate>},
        {"actSearchExport", "Export...", "", "Writes the search's pictures with their credits: a CSV table, JSON Lines and a credits page, with the picture files if asked.", On<&S::actSearchExportExecute>, On<&F::actSearchExportUpdate>},
        {"actSearchTestEngines", "Test Engines...", "", "Fetches page 1 of every switched-on engine and shows what each gave.", On<&S::actSearchTestEnginesExecute>, nullptr},
        // Picture commands.
        {"actPicView", "View", "F4", "Displys the selected picture in full size.", On<&P::actPicViewExecute>, On<&F::actPicSelectedUpdate>},
        {"actPicSlideShow", "Slide Show", "Ctrl+L", "Views all pictures immediately.", On<&P::actPicSlideShowExecute>, On<&F::actPicSlideShowUpdate>},
        {"actPicShellOpen", "Shell Open", "Ctrl+Shift+H", "Opens selected pictures using the default associated application.", nullptr, On<&F::actPicSelectedUpdate>},
        {"actPicShellEdit", "Shell Edit", "Ctrl+E", "Edits selected pictures using the default associated application.", nullptr, On<&F::actPicSelectedUpdate>},
        {"actPicCopy", "Copy", "Ctrl+C", "Copies the selected items to the clipboard. On windows explorer use Paste to put them in the new location", nullptr, On<&F::actPicSelectedUpdate>},
        {"actPicCopyToClipboard", "Copy Image", "Ctrl+Shift+C", "Copies the picture to the clipboard.", nullptr, On<&F::actPicSelectedUpdate>},
        {"actPicCopyToFolder", "Copy To...", "Ctrl+Alt+C", "Copies the selected items to another folder.", nullptr, On<&F::actPicSelectedUpdate>},
        {"actPicDelete", "Delete", "Del", "Deletes the selected pictures.", nullptr, On<&F::actPicSelectedUpdate>},
        {"actPicExport", "Export Selected...", "", "Writes the selected pictures with their credits.", On<&S::actPicExportExecute>, On<&F::actPicSelectedUpdate>},
        {"actPicFindDuplicates", "Find Duplicates...", "", "Lists the pictures of the whole catalog that have the same content, to keep one of each.", nullptr, nullptr},
        {"actPicDownloadSrc", "Download Source Picture", "Ctrl+D", "Downloads the source picture.", nullptr, On<&F::actPicDownloadSrcUpdate>},
        {"actPicGotoReferrerUrl", "Goto Referrer URL", "Ctrl+G", "", nullptr, On<&F::actPicGotoReferrerUrlUpdate>},
        {"actPicGotoReferrerHome", "Goto Referrer Homepage", "Ctrl+M", "", nullptr, On<&F::actPicGotoReferrerUrlUpdate>},
        {"actPicGotoUrl", "Goto Picture URL", "Ctrl+Shift+G", "", nullptr, On<&F::actPicGotoUpdate>},
        {"actPicGotoHome", "Goto Picture Homepage", "Ctrl+Shift+M", "", nullptr, On<&F::actPicGotoUpdate>},
        {"actPicSelectAll", "Select All", "Ctrl+A", "Selects all pictures in the window.", On<&P::SelectAllPictures>, On<&F::actPicSelectAllUpdate>},
        {"actPicInvertSelection", "Invert Selection", "Ctrl+Shift+I", "Toggles the selected state of all pictures in the window.", On<&P::InvertPictureSelection>, On<&F::actPicSelectedUpdate>},
        {"actPicWallpaperCentered", "Centered ", "Ctrl+Shift+L", "Use selected picture for the desktop wallpaper(Centered).", nullptr, On<&F::actPicSelectedUpdate>},
        {"actPicWallpaperTiled", "Tiled", "Ctrl+Shift+T", "Use selected picture for the desktop wallpaper(Tiled).", nullptr, On<&F::actPicSelectedUpdate>},
        {"actPicWallpaperStretch", "Stretch", "Ctrl+Shift+S", "Use selected picture for the desktop wallpaper(Stretched).", nullptr, On<&F::actPicSelectedUpdate>},
        {"actPicWallpaperRestore", "Restore", "Ctrl+Shift+R", "Removes the desktop wallpaper.", nullptr, nullptr},
        // View commands.
        {"actViewDetail", "View Detail", "F6", "Displays information about each item.", On<&P::actViewDetailExecute>, On<&F::actViewDetailUpdate>, true},
        {"actViewThumbnail", "View Thumbnail", "F7", "Show picture items using thumbnail icons.", On<&P::actViewThumbnailExecute>, On<&F::actViewDetailUpdate>, true},
        {"actViewNewest", "Newest Picture", "", "", On<&F::actViewNewestExecute>, On<&F::actViewUpdate>, true},
        {"actViewToolbar", "Toolbar", "", "Shows the toolbar.", On<&F::actViewToolbarExecute>, On<&F::actViewUpdate>, true},
        {"actViewStatusBar", "Status Bar", "", "Shows the status bar.", On<&F::actViewStatusBarExecute>, On<&F::actViewUpdate>, true},
    };
    // clang-format on
    AddCommands(rows, std::size(rows));
    // The sort, navigation, file, filter and help commands are added after this table.
    CreateSortAndFileActions();
}

// Each row gives one action with its execute handler, an update handler only when the row has a
// rule, and the icon found from the row's name.
void TMainForm::AddCommands(const TCommandRow* rows, std::size_t count) {
    for (const TCommandRow& row : std::span(rows, count)) {
        // The row is copied into the handler because CreateSortAndFileActions passes a local array
        // that is gone when the actions run. The hook named after the row is tried first; Execute
        // runs only when RunCommandHook returns false, and a row without Execute then does
        // nothing.
        auto execute = [this, row] {
            if (!RunCommandHook(row.Name) && row.Execute)
                row.Execute(*this);
        };
        std::function<void()> update;
        // Without a rule the update function stays empty.
        if (row.Update)
            update = [this, member = row.Update] { member(*this); };
        QAction* action = ActManMain->Add(row.Name, row.Caption, QKeySequence(row.Keys), row.Hint,
                                          execute, update, row.Checkable);
        // A command without icon files gets a null icon.
        action->setIcon(ActionIcon(row.Name));
    }
}

// CatalogIsServer is asked once, when the actions are made, so the rebuild command's caption and
// hint stay as chosen for the window's life.
void TMainForm::CreateSortAndFileActions() {
    using F = TMainForm;
    using P = TPicturePages;
    // "Rebuild Database" compacts a catalog file; on a server's catalog it has the server
    // vacuum the tables instead (CatalogUpkeep.h), and says so.
    const bool server = CatalogIsServer();
    // clang-format off
    const TCommandRow rows[] = {
        // Navigation commands: captions are the button texts.
        {"actNavFirst", "|<<", "Home", "First", On<&P::actNavFirstExecute>, On<&F::actNavPrevUpdate>},
        {"actNavPrev", "<", "PgUp", "Previous(PageUp)", On<&P::PrevPage>, On<&F::actNavPrevUpdate>},
        {"actNavNext", ">", "PgDown", "Next", On<&P::NextPage>, On<&F::actNavNextUpdate>},
        {"actNavLast", ">>|", "End", "Last", On<&P::actNavLastExecute>, On<&F::actNavNextUpdate>},
        // File, filter and help commands.
        {"actFileRebuildDB", server ? "Rebuild Database (VACUUM ANALYZE)" : "Rebuild Database", "", server ? "Has the PostgreSQL server vacuum the catalog's tables (VACUUM ANALYZE): the room of deleted rows is reused and the statistics renewed. The server holds no file to compact." : "Compacts the catalog file Kestra.mdb: writes it anew without the room of deleted rows.", On<&F::actFileRebuildDBExecute>, On<&F::actFileRebuildDBUpdate>},
        {"actFileOption", "Options...", "", "Changes software options.", On<&F::actFileOptionExecute>, nullptr},
        {"actFileExit", "Exit", "", "Quits the application.", On<&F::actFileExitExecute>, nullptr},
        {"actFilterNew", "New Filter...", "", "Creates a new filter.", nullptr, On<&F::actFilterNewUpdate>},
        {"actFilterRename", "Rename filter...", "", "Renames the selected filter.", nullptr, On<&F::actFilterRenameUpdate>},
        {"actFilterDelete", "Delete Filter", "", "Deletes the selected filter.", nullptr, On<&F::actFilterRenameUpdate>},
        {"actHelpHome", "Kestra Homepage", "", "Visits Oakfern Software's Web Site using the default Web Browser.", On<&F::actHelpHomeExecute>, nullptr},
        {"actHelpEmailUs", "Contact Technical Support...", "", "Connects to the Oakfern Software technical support web page.", On<&F::actHelpEmailUsExecute>, nullptr},
        {"actHelpAbout", "About...", "", "Displays the program infomation and copyright.", On<&F::actHelpAboutExecute>, nullptr},
    };
    // clang-format on
    // Sort commands: no key, no hint, always enabled, checked when their key is set.
    for (const TSortCommand& sort : SortCommands()) {
        // Each sort action captures its own name, by which the shared handler actSortByExecute
        // tells them apart; all use the same update rule.
        QAction* action = ActManMain->Add(
            sort.Action, sort.Caption, {}, {},
            [this, name = sort.Action] { Pages->actSortByExecute(name); },
            [this] { Pages->actSortUpdate(); }, true);
        action->setIcon(ActionIcon(sort.Action));
    }
    // Ascend and Descant are checkable like the sort keys, share actSortUpdate and get no icon.
    ActManMain->Add(
        "actSortAscend", "Ascend", {}, {}, [this] { Pages->actSortAscendExecute(); },
        [this] { Pages->actSortUpdate(); }, true);
    ActManMain->Add(
        "actSortDescant", "Descant", {}, {}, [this] { Pages->actSortDescantExecute(); },
        [this] { Pages->actSortUpdate(); }, true);
    // These rows are added after the sort, Ascend and Descant actions.
    AddCommands(rows, std::size(rows));
}

// --- Update rules of the commands whose state the window itself knows ---

void TMainForm::actSearchEditUpdate() {
    // Example: a running search with id 5 keeps Edit disabled, and so does an id of 0 or less.
    const int id = CurrentSearchId();
    ActManMain->Find("actSearchEdit")
        ->setEnabled(lvSearch->hasFocus() && id > 0 && !IsSearchRunning(id));
}

// Both flags stay false while lvSearch lacks focus, which disables Delete, Resume and Stop.
// Example: selecting one running and one stopped search enables all three.
void TMainForm::actSearchMultiUpdate() {
    bool anyStopped = false;
    bool anyRunning = false;
    if (lvSearch->hasFocus()) {
        // A search still ending after its stop may be stopped, deleted and resumed.
        for (int row : lvSearch->SelectedRows()) {
            const int id = lvSearch->Record(row)->SearchId;
            anyRunning = anyRunning || IsSearchRunning(id);
            anyStopped = anyStopped || SearchMayStart(id);
        }
    }
    SetEnabled(ActManMain, {"actSearchDelete", "actSearchResume"}, anyStopped);
    SetEnabled(ActManMain, {"actSearchStop"}, anyRunning);
}

// Looks at every search in the list, selected or not, and needs no focus.
void TMainForm::actSearchAllUpdate() {
    bool anyStopped = false;
    bool anyRunning = false;
    for (const TSearchInfoPtr& record : lvSearch->Model()->Records()) {
        anyRunning = anyRunning || IsSearchRunning(record->SearchId);
        anyStopped = anyStopped || SearchMayStart(record->SearchId);
    }
    SetEnabled(ActManMain, {"actSearchAllStart"}, anyStopped);
    SetEnabled(ActManMain, {"actSearchAllStop"}, anyRunning);
}

// Unlike Export, opening the folder also needs lvSearch to have focus.
void TMainForm::actSearchOpenFolderUpdate() {
    ActManMain->Find("actSearchOpenFolder")
        ->setEnabled(lvSearch->hasFocus() && CurrentSearchId() > 0);
}

void TMainForm::actSearchExportUpdate() {
    ActManMain->Find("actSearchExport")->setEnabled(CurrentSearchId() > 0);
}

// One rule for twelve commands, all enabled when FirstSelected gives a row of 0 or more.
void TMainForm::actPicSelectedUpdate() {
    SetEnabled(ActManMain,
               {"actPicView", "actPicShellOpen", "actPicShellEdit", "actPicCopy",
                "actPicCopyToClipboard", "actPicCopyToFolder", "actPicDelete",
                "actPicInvertSelection", "actPicWallpaperCentered", "actPicWallpaperTiled",
                "actPicWallpaperStretch", "actPicExport"},
               lvPicData->FirstSelected() >= 0);
}

void TMainForm::actPicSlideShowUpdate() {
    // Also disabled while the current search runs.
    SetEnabled(ActManMain, {"actPicSlideShow"},
               lvPicData->FirstSelected() >= 0 && !IsSearchRunning(CurrentSearchId()));
}

// True when some selected picture satisfies the test.
bool TMainForm::AnySelectedPicture(const std::function<bool(const TPictureInfo&)>& test) const {
    // Stops at the first match; an empty selection gives false.
    for (int row : lvPicData->SelectedRows())
        if (test(lvPicData->Model()->Item(row).Record()))
            return true;
    return false;
}

void TMainForm::actPicDownloadSrcUpdate() {
    SetEnabled(ActManMain, {"actPicDownloadSrc"}, AnySelectedPicture([](const TPictureInfo& p) {
                   // Enabled when at least one selected picture has a source URL and is not
                   // already downloading it, whatever the other selected pictures hold.
                   return !p.SrcPicUrl.empty() && !p.IsSrcPicDownloading;
               }));
}

// Both referrer commands share one test on the referrer URL, as actPicGotoUpdate does for the
// picture URL.
void TMainForm::actPicGotoReferrerUrlUpdate() {
    SetEnabled(ActManMain, {"actPicGotoReferrerUrl", "actPicGotoReferrerHome"},
               AnySelectedPicture([](const TPictureInfo& p) { return !p.SrcPicReferUrl.empty(); }));
}

void TMainForm::actPicGotoUpdate() {
    SetEnabled(ActManMain, {"actPicGotoUrl", "actPicGotoHome"},
               AnySelectedPicture([](const TPictureInfo& p) { return !p.SrcPicUrl.empty(); }));
}

void TMainForm::actPicSelectAllUpdate() {
    // Needs focus on the picture list and at least one picture in it.
    SetEnabled(ActManMain, {"actPicSelectAll"},
               lvPicData->HasFocus() && lvPicData->Model()->Count() > 0);
}

void TMainForm::actViewDetailUpdate() {
    // The view modes apply only on the search tab (pcLeftTop index 0), and exactly one of them is
    // checked, chosen by IniOptions.Detail.
    const bool searchTab = pcLeftTop->currentIndex() == 0;
    SetEnabled(ActManMain, {"actViewDetail", "actViewThumbnail"}, searchTab);
    SetChecked(ActManMain, "actViewDetail", IniOptions.Detail);
    SetChecked(ActManMain, "actViewThumbnail", !IniOptions.Detail);
}

void TMainForm::actViewUpdate() {
    SetChecked(ActManMain, "actViewNewest", IniOptions.ShowNewestPic);
    // isHidden is true only after an explicit hide, so the checks stay on while the whole window
    // is minimised or not yet shown.
    SetChecked(ActManMain, "actViewToolbar", !Toolbar->isHidden());
    SetChecked(ActManMain, "actViewStatusBar", !statPic->isHidden());
}

void TMainForm::actNavPrevUpdate() {
    // Pages count from 1, so on page 1 First and Prev are disabled. Example: page 3 of 5 on tab 0
    // enables all four navigation commands.
    SetEnabled(ActManMain, {"actNavFirst", "actNavPrev"},
               pcRightCenter->currentIndex() == 0 && Pages->CurrentPage > 1);
}

void TMainForm::actNavNextUpdate() {
    // On the last page CurrentPage equals PageCount, so Next and Last are disabled.
    SetEnabled(ActManMain, {"actNavNext", "actNavLast"},
               pcRightCenter->currentIndex() == 0 && Pages->CurrentPage < Pages->PageCount());
}

void TMainForm::actFileRebuildDBUpdate() {
    // Disabled while any search runs, whichever search is selected.
    SetEnabled(ActManMain, {"actFileRebuildDB"}, !AnySearchRunning());
}

void TMainForm::actFilterNewUpdate() {
    // New Filter needs only the filter tab (index 1) to be open; Rename and Delete also need focus
    // in the filter grid and a row in it.
    SetEnabled(ActManMain, {"actFilterNew"}, pcLeftTop->currentIndex() == 1);
}

void TMainForm::actFilterRenameUpdate() {
    // Delete Filter uses this rule too, because its row names actFilterRenameUpdate.
    SetEnabled(ActManMain, {"actFilterRename", "actFilterDelete"},
               FilterPane->GridHasFocus() && FilterPane->HasRows());
}
