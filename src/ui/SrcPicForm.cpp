/*
 * Shows one picture of the main window's picture list at a time, large, in a dialog that hides the
 * main window while it is open. The dialog has no list of its own: the picture shown is the first
 * selected row of Pages_.lvPicData, and navigation changes that selection, turning pages through
 * Pages_ at either end. ShowCurrentPicture puts a thumbnail up at once and asks TPictureDecoder
 * for the source picture, which arrives later through SourceArrived. Its own commands live in
 * ActManSrc with update rules, the picture menus reuse the main window's actions by name, and done
 * shows the main window again.
 */
#include "ui/SrcPicForm.h"

#include "core/DateTime.h"
#include "core/DebugTrace.h"
#include "core/Globals.h"
#include "imaging/ThumbData.h"
#include "ui/ActionList.h"
#include "ui/AppMessageBox.h"
#include "ui/Icons.h"
#include "ui/PictureArea.h"
#include "ui/PictureDecoder.h"
#include "ui/PictureDelete.h"
#include "ui/PictureListModel.h"
#include "ui/PictureListView.h"
#include "ui/PicturePages.h"
#include "ui/ThumbnailLoader.h"
#include "web/SearchControl.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace {
// Extra pixels added to each status panel's text width.
constexpr int StatusPanelMargin = 10;

// The hourglass while a step runs; errors of the step go to the debug trace.
template <typename TStep> void RunStep(TStep step) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        step();
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
    // Restored after a std::exception as well, since it is caught above.
    QApplication::restoreOverrideCursor();
}
} // namespace

TFrmSrcPic::TFrmSrcPic(TPicturePages& pages, bool slideShow)
    : QDialog(pages.Window()), Pages_(pages) {
    setObjectName("FrmSrcPic");
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(800, 600);
    tmrSlideShow = new QTimer(this);
    // The delay is read once, when the viewer opens.
    tmrSlideShow->setInterval(std::max(1, IniOptions.IntervalSlideShow.load()) * 1000);
    connect(tmrSlideShow, &QTimer::timeout, this, &TFrmSrcPic::tmrSlideShowTimer);
    Decoder = new TPictureDecoder(this);
    // Queued, so SourceArrived runs from the dialog's event loop even when Decoded is emitted on
    // the helper thread.
    connect(Decoder, &TPictureDecoder::Decoded, this, &TFrmSrcPic::SourceArrived,
            Qt::QueuedConnection);
    // Actions come first because the menus, toolbar and popup add them; CreateMenus and
    // CreateToolbarAndPopup also need MainMenu and ToolBar from CreateRegions.
    CreateActions();
    CreateRegions();
    CreateMenus();
    CreateToolbarAndPopup();

    // Needs the timer and actNavSlideShow created above.
    SetSlideShow(slideShow);
    // The main window stays hidden until done shows it again.
    Pages_.Window()->hide();
    ShowCurrentPicture();
}

TFrmSrcPic::~TFrmSrcPic() {
    // The decoder waits for its helper before the widgets it reports to go.
    delete Decoder;
}

void TFrmSrcPic::CreateActions() {
    ActManSrc = new TActionList(this);
    ActManSrc->setObjectName("ActManSrc");
    // Wraps member functions as the action's execute and update steps; a null update gives the
    // action no rule.
    auto add = [this](const char* name, const char* caption, const QKeySequence& keys,
                      void (TFrmSrcPic::*execute)(), void (TFrmSrcPic::*update)(),
                      bool checkable = false) {
        return ActManSrc->Add(
            name, caption, keys, QString(), [this, execute] { (this->*execute)(); },
            update ? std::function<void()>([this, update] { (this->*update)(); }) : nullptr,
            checkable);
    };
    using F = TFrmSrcPic;
    actNavPrev =
        add("actNavPrev", "Previous", Qt::Key_PageUp, &F::actNavPrevExecute, &F::actNavPrevUpdate);
    actNavNext =
        add("actNavNext", "Next", Qt::Key_PageDown, &F::actNavNextExecute, &F::actNavNextUpdate);
    actNavFirst =
        add("actNavFirst", "First", Qt::Key_Home, &F::actNavFirstExecute, &F::actNavFirstUpdate);
    // Last shares First's update rule, which sets both actions.
    actNavLast =
        add("actNavLast", "Last", Qt::Key_End, &F::actNavLastExecute, &F::actNavFirstUpdate);
    actNavSlideShow = add("actNavSlideShow", "Slide Show", QKeySequence("Ctrl+L"),
                          &F::actNavSlideShowExecute, &F::actNavSlideShowUpdate, true);
    actPicDelete = add("actPicDelete", "Delete", Qt::Key_Delete, &F::actPicDeleteExecute,
                       &F::actPicDeleteUpdate);
    // Close has no update rule.
    actFileClose = add("actFileClose", "Close", Qt::Key_F4, &F::actFileCloseExecute, nullptr);
    // Icons: the style's arrows for navigation, the window's set for the picture commands.
    const std::pair<QAction*, QIcon> icons[] = {
        {actNavPrev, style()->standardIcon(QStyle::SP_ArrowBack)},
        {actNavNext, style()->standardIcon(QStyle::SP_ArrowForward)},
        {actNavFirst, style()->standardIcon(QStyle::SP_MediaSkipBackward)},
        {actNavLast, style()->standardIcon(QStyle::SP_MediaSkipForward)},
        {actNavSlideShow, ActionIcon("actPicSlideShow")},
        {actPicDelete, ActionIcon("actPicDelete")},
        {actFileClose, ActionIcon("actFileExit")}};
    for (const auto& [action, icon] : icons)
        action->setIcon(icon);
}

void TFrmSrcPic::CreateRegions() {
    // The grey background that the picture is centred on.
    pnlSrcPicBk = new QWidget;
    pnlSrcPicBk->setObjectName("pnlSrcPicBk");
    pnlSrcPicBk->setAutoFillBackground(true);
    QPalette grey = pnlSrcPicBk->palette();
    grey.setColor(QPalette::Window, Qt::gray);
    pnlSrcPicBk->setPalette(grey);
    ImgSrcPic = new TPictureArea;
    ImgSrcPic->setObjectName("ImgSrcPic");
    // Wheel, double-click and context-menu events on the picture go to eventFilter.
    ImgSrcPic->installEventFilter(this);
    auto* background = new QVBoxLayout(pnlSrcPicBk);
    background->setContentsMargins(0, 0, 0, 0);
    background->addWidget(ImgSrcPic);

    statPic = new QStatusBar;
    statPic->setObjectName("statPic");
    statPic->setSizeGripEnabled(false);
    // FillStatusBar writes panels 1 to 4.
    for (QLabel*& panel : Panels_) {
        panel = new QLabel;
        statPic->addWidget(panel);
    }
    MainMenu = new QMenuBar;
    ToolBar = new QToolBar;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MainMenu);
    layout->addWidget(ToolBar);
    // Stretch 1: the picture area takes all spare height.
    layout->addWidget(pnlSrcPicBk, 1);
    layout->addWidget(statPic);
}

QAction* TFrmSrcPic::MainAction(const char* name) const {
    // Null when the pages have no main action list.
    return Pages_.ActManMain ? Pages_.ActManMain->Find(name) : nullptr;
}

void TFrmSrcPic::AddCommand(QMenu* menu, std::string_view name) const {
    // A name whose main action is not found adds nothing.
    if (name == "-")
        menu->addSeparator();
    else if (name == "delete")
        menu->addAction(actPicDelete);
    else if (QAction* action = MainAction(std::string(name).c_str()))
        menu->addAction(action);
}

void TFrmSrcPic::AddMainPictureCommands(QMenu* menu) const {
    // "-" is a separator (separators at either end are not shown); "delete" is the viewer's
    // own "Delete", which deletes the shown picture.
    for (const char* name :
         {"-", "actPicShellOpen", "actPicShellEdit", "-", "actPicCopy", "actPicCopyToClipboard",
          "actPicCopyToFolder", "delete", "-", "actPicDownloadSrc", "actPicGotoReferrerUrl",
          "actPicGotoReferrerHome", "actPicGotoUrl", "actPicGotoHome", "-"})
        AddCommand(menu, name);
    // The wallpaper commands go in a submenu after the picture commands.
    QMenu* wallpaper = menu->addMenu("Wallpaper");
    for (const char* name : {"actPicWallpaperCentered", "actPicWallpaperTiled",
                             "actPicWallpaperStretch", "-", "actPicWallpaperRestore"})
        AddCommand(wallpaper, name);
}

void TFrmSrcPic::CreateMenus() {
    MainMenu->addMenu("File")->addAction(actFileClose);
    QMenu* picture = MainMenu->addMenu("Picture");
    AddMainPictureCommands(picture);
    QMenu* navigator = MainMenu->addMenu("Navigator");
    // The Navigator menu carries no First or Last; the popup does.
    navigator->addActions({actNavPrev, actNavNext, actNavSlideShow});
}

void TFrmSrcPic::CreateToolbarAndPopup() {
    ToolBar->addActions({actNavPrev, actNavNext});
    // Only the main actions found are added.
    for (const char* name : {"actPicCopy", "actPicDownloadSrc"})
        if (QAction* action = MainAction(name))
            ToolBar->addAction(action);
    pmPic = new QMenu(this);
    pmPic->setObjectName("pmPic");
    pmPic->addActions({actNavPrev, actNavNext, actNavFirst, actNavLast, actNavSlideShow});
    AddMainPictureCommands(pmPic);
}

// --- State of the main list ---

int TFrmSrcPic::CurrentRow() const {
    // The viewer treats a negative row as no picture.
    return Pages_.lvPicData->FirstSelected();
}

int TFrmSrcPic::ItemCount() const {
    return Pages_.lvPicData->Model()->Count();
}

void TFrmSrcPic::SelectAndShow(int row) {
    // Every selection is cleared first, so at most one row stays selected.
    for (int selected : Pages_.lvPicData->SelectedRows())
        Pages_.lvPicData->SetSelected(selected, false);
    // Example: -1, or a row past the end, leaves nothing selected, and ShowCurrentPicture then
    // clears the area.
    if (row >= 0 && row < ItemCount())
        Pages_.lvPicData->SetSelected(row, true);
    ShowCurrentPicture();
}

// --- Showing ---

void TFrmSrcPic::ShowCurrentPicture() {
    const int row = CurrentRow();
    // No selection: the area and status bar are emptied.
    if (row < 0) {
        ImgSrcPic->Clear();
        FillStatusBar(-1);
        return;
    }
    const TPictureItem& item = Pages_.lvPicData->Model()->Item(row);
    const TPictureInfo& record = item.Record();
    // The source picture is decoded on a helper thread, fitted to the screen. Meanwhile the
    // thumbnail file, else the item's thumbnail, stands in at the picture's size when the
    // record knows it; with neither, the area keeps what it showed.
    Decoder->Drop();
    // Only a source file that can be loaded is requested, fitted to the screen, or to 1920 by 1080
    // when the dialog has no screen.
    if (SourceFileLoadable(record))
        Decoder->Request(record, screen() ? screen()->size() : QSize(1920, 1080));
    const QSize ownSize(record.SrcPicWidth, record.SrcPicHeight);
    if (TGraphicPtr thumbnail = LoadPicture(record, true))
        ImgSrcPic->SetPicture(thumbnail->Image(), ownSize);
    else if (item.Data.Thumbnail)
        ImgSrcPic->SetPicture(item.Data.Thumbnail->Image(), ownSize);
    FillStatusBar(row);
    const QString title = DisplayName(item.Record()) + TitleSuffix;
    setWindowTitle(title);
    // The title also becomes the application name.
    QApplication::setApplicationName(title);
}

void TFrmSrcPic::SourceArrived(const TDecodedPicture& picture) {
    const int row = CurrentRow();
    // Ignored when the request is no longer current, the decode failed, nothing is selected, or
    // the selected row now holds another picture.
    if (!Decoder->IsCurrent(picture) || !picture.Loaded || row < 0 ||
        Pages_.lvPicData->Model()->Item(row).Record().PictureId != picture.PictureId)
        return;
    ImgSrcPic->SetPicture(picture.Image, picture.OwnSize);
}

void TFrmSrcPic::FillStatusBar(int row) {
    // Every panel is cleared first, so row -1 leaves them all empty.
    for (QLabel* panel : Panels_)
        panel->clear();
    if (row >= 0) {
        const TPictureInfo& record = Pages_.lvPicData->Model()->Item(row).Record();
        Panels_[1]->setText(DisplayName(record));
        Panels_[2]->setText(QString::fromStdString(record.SizeText("")));
        Panels_[3]->setText(QString::fromStdString(record.InfoText("")));
        // A download date of 0 or less leaves panel 4 empty.
        if (record.SrcPicDownloadDate > 0)
            Panels_[4]->setText(QString::fromStdString(DateTimeToText(record.SrcPicDownloadDate)));
    }
    FitStatusPanels(StatusPanelMargin);
}

void TFrmSrcPic::FitStatusPanels(int margin) {
    for (QLabel* panel : Panels_) {
        const QString text = panel->text();
        // Example: text 60 pixels wide with margin 10 gives 70; an empty panel gets width 0 and
        // takes no room.
        panel->setFixedWidth(
            text.isEmpty() ? 0 : panel->fontMetrics().horizontalAdvance(text) + margin);
    }
}

QString TFrmSrcPic::PanelText(int panel) const {
    // An index outside the panels gives an empty text.
    return panel >= 0 && panel < int(Panels_.size()) ? Panels_[panel]->text() : QString();
}

// --- Commands ---

void TFrmSrcPic::actNavNextExecute() {
    RunStep([this] {
        const int row = CurrentRow();
        // Example: on a page of 10 items row 9 is the last, so with a later page the page turns
        // and row 0 is shown; with no row selected the page turns too when one follows.
        if (row >= 0 && row < ItemCount() - 1) {
            SelectAndShow(row + 1);
        } else if (Pages_.CurrentPage < Pages_.PageCount()) {
            // Pages count from 1 here, so CurrentPage equal to PageCount is the last page.
            Pages_.NextPage();
            // An empty new page selects nothing.
            if (ItemCount() > 0)
                SelectAndShow(0);
        }
    });
}

void TFrmSrcPic::actNavPrevExecute() {
    RunStep([this] {
        const int row = CurrentRow();
        // Row 0, or no selection, steps back a page and shows its last item.
        if (row > 0) {
            SelectAndShow(row - 1);
        } else if (Pages_.CurrentPage > 1) {
            Pages_.PrevPage();
            if (ItemCount() > 0)
                SelectAndShow(ItemCount() - 1);
        }
    });
}

void TFrmSrcPic::actNavFirstExecute() {
    RunStep([this] {
        // The main window's command does nothing while its own rule disables it.
        Pages_.ActManMain->Run("actNavFirst");
        // Then the first row of whatever page is now shown.
        if (ItemCount() > 0)
            SelectAndShow(0);
    });
}

void TFrmSrcPic::actNavLastExecute() {
    RunStep([this] {
        // Like First: the main window's command, then the last row of the page now shown.
        Pages_.ActManMain->Run("actNavLast");
        if (ItemCount() > 0)
            SelectAndShow(ItemCount() - 1);
    });
}

void TFrmSrcPic::tmrSlideShowTimer() {
    // At the last picture of the last page the show keeps running without moving.
    actNavNextExecute();
}

void TFrmSrcPic::SetSlideShow(bool on) {
    SlideShow_ = on;
    if (on)
        tmrSlideShow->start();
    else
        tmrSlideShow->stop();
    // Keeps the check mark in step when the show is switched from code.
    actNavSlideShow->setChecked(on);
}

void TFrmSrcPic::actNavSlideShowExecute() {
    // While the current search runs, the command changes nothing, whichever way the show stands.
    if (!IsSearchRunning(Pages_.CurrentSearchId()))
        SetSlideShow(!SlideShow_);
}

void TFrmSrcPic::actPicDeleteExecute() {
    const int row = CurrentRow();
    // With nothing selected or the question refused, nothing is deleted.
    if (row < 0 || !AppMessage.Confirm(this, "Are you sure to delete selected picture(s)?"))
        return;
    // Example: deleting row 4 of 5 leaves 4 items and shows row 3; deleting the only item gives -1
    // and an empty area.
    DeletePictureItem(Pages_, row);
    // The viewer goes on with the picture that took the deleted one's place, or the one
    // before it at the end of the page; an emptied page leaves the area empty.
    SelectAndShow(std::min(row, ItemCount() - 1));
}

void TFrmSrcPic::actFileCloseExecute() {
    accept();
}

void TFrmSrcPic::done(int result) {
    // Every way of closing, Close, Escape or the window's own button, passes through done, so the
    // show stops and the main window returns.
    SetSlideShow(false);
    Pages_.Window()->show();
    QDialog::done(result);
}

// --- Update rules ---

void TFrmSrcPic::actNavPrevUpdate() {
    // Example: nothing selected on page 1 also counts as the first position.
    const bool atFirst = CurrentRow() <= 0 && Pages_.CurrentPage <= 1;
    actNavPrev->setEnabled(!SlideShow_ && !atFirst);
}

void TFrmSrcPic::actNavNextUpdate() {
    const int row = CurrentRow();
    // No selection or the last row, on the last page, counts as the end.
    const bool atLast =
        (row < 0 || row >= ItemCount() - 1) && Pages_.CurrentPage >= Pages_.PageCount();
    actNavNext->setEnabled(!SlideShow_ && !atLast);
}

void TFrmSrcPic::actNavFirstUpdate() {
    // Uses PictureCount, not the page's rows; a running show disables both commands.
    const bool enabled = !SlideShow_ && Pages_.PictureCount > 0;
    actNavFirst->setEnabled(enabled);
    actNavLast->setEnabled(enabled);
}

void TFrmSrcPic::actNavSlideShowUpdate() {
    // Toggling is refused while the shown search runs; the check mark follows SlideShow_.
    actNavSlideShow->setEnabled(!IsSearchRunning(Pages_.CurrentSearchId()));
    actNavSlideShow->setChecked(SlideShow_);
}

void TFrmSrcPic::actPicDeleteUpdate() {
    actPicDelete->setEnabled(CurrentRow() >= 0);
}

// --- Mouse on the picture ---

bool TFrmSrcPic::eventFilter(QObject* watched, QEvent* event) {
    // Only the picture area's events are handled here.
    if (watched != ImgSrcPic)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Wheel: {
        // Run as commands: nothing happens while they are disabled (a slide show).
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        // Scrolling down (negative delta) moves on, scrolling up moves back; a zero vertical delta
        // does nothing but is still consumed.
        if (delta != 0)
            ActManSrc->Run(delta < 0 ? "actNavNext" : "actNavPrev");
        return true;
    }
    case QEvent::MouseButtonDblClick:
        // A double-click closes the viewer.
        actFileCloseExecute();
        return true;
    case QEvent::ContextMenu:
        // The rules run first so the popup shows current enabled states.
        ActManSrc->UpdateAll();
        pmPic->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    default:
        // Other events reach the picture area as usual.
        return false;
    }
}
