// Creation and closing of the main window, the worker messages, and the file, help and
// view commands.
#include "ui/MainForm.h"

#include "core/AppMessage.h"
#include "core/CatalogLocation.h"
#include "core/DebugTrace.h"
#include "core/Globals.h"
#include "database/CatalogOutage.h"
#include "database/CatalogUpkeep.h"
#include "database/Compaction.h"
#include "database/Database.h"
#include "database/PictureStore.h"
#include "ui/ActionList.h"
#include "ui/AppMessageBox.h"
#include "ui/BackgroundStep.h"
#include "ui/FilterPaneBase.h"
#include "ui/MainFormHooks.h"
#include "ui/PictureListView.h"
#include "ui/PreviewPane.h"
#include "ui/SearchListPane.h"
#include "ui/ShellOpen.h"
#include "ui/StatusPane.h"
#include "web/DownloadLeftovers.h"
#include "web/SearchControl.h"
#include "web/SearchRemoval.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <map>

namespace {
// Hints stay on screen this long (the application's hint hide pause).
constexpr int HintHidePause = 60000;
constexpr QSize ClientSize(726, 545);
} // namespace

TMainFormHooks& MainFormHooks() {
    static TMainFormHooks hooks;
    return hooks;
}

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    Q_INIT_RESOURCE(KestraIcons);
    setObjectName("MainForm");
    ActManMain = new TActionList(this);
    CreateActions();
    CreateRegions();
    CreateMenus();
    CreatePopups();
    CreateToolbar();
    Pages = new TPicturePages(
        *this, {lvPicData, edtPicPageNum, lblPicPageInfo, ImgDemo, statPic, ActManMain}, this);
    Search = new TSearchCommands(*this, lvSearch, *Pages, this);
    auto& makeFilterPane = MainFormHooks().FilterPane;
    FilterPane = makeFilterPane ? makeFilterPane(this, pmFilter, tsFilterList, tsFilter)
                                : std::make_unique<TFilterPaneBase>();
    qApp->installEventFilter(this);

    // The client area lies below the menu bar.
    resize(ClientSize + QSize(0, menuBar()->sizeHint().height()));
    setMinimumSize(130, 50);
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormCreate();
}

TMainForm::~TMainForm() {
    // A search deleted just before the end goes now, unless it cannot end in time.
    RunGuarded("deleting searches", [] { FinishSearchDeletions(std::chrono::seconds(10)); });
    // First, while the window is whole: the pages' thumbnail loader waits for its helper
    // threads, and what they still post is dropped with the pages' other events.
    delete Search;
    Search = nullptr;
    delete Pages;
    Pages = nullptr;
    qApp->removeEventFilter(this);
    QObject* self = this;
    MainWindowHandle.compare_exchange_strong(self, nullptr);
}

void TMainForm::RunGuarded(const char* step, const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& error) {
        KESTRA_TRACE(std::string(step) + ": " + error.what());
    }
}

void TMainForm::FormCreate() {
    QApplication::setApplicationName(AppTitle);
    setWindowTitle(AppTitle);
    MainWindowHandle.store(this);
    Pages->ApplySortChecks();
    FilterPane->SetHints();
    lvPicData->SetDetail(IniOptions.Detail);
    FilterPane->FillCountryList();
    Toolbar->setVisible(IniOptions.Toolbar);
    statPic->setVisible(IniOptions.StatusBar);
    ApplySpeedLimit();
    SetThumbCellSize();
    RebuildDatabase(); // nothing runs yet, so the file is compacted at every start
    RunGuarded("LoadDownloadedPicIds", [] { LoadDownloadedPicIds(DownloadedPicIds); });
    OpenDatabaseSteps();
    setWindowTitle(AppName);
    statPic->ClearPanels();
    ActManMain->UpdateAll();
}

// Each step on its own: a missing database gives a window with empty lists.
void TMainForm::OpenDatabaseSteps() {
    RunGuarded("conSearch", [] { OpenSearchConnection(); });
    // What a kill in the middle of a transfer left goes before its marks do.
    RunGuarded("RemoveCutNameReservations", [] { RemoveCutNameReservations(); });
    RunGuarded("ClearSrcPicDownloading", [] { ClearSrcPicDownloading(); });
    StartStalePartFileSweep();
    RunGuarded("LoadSearchList", [this] { Search->LoadSearchList(); });
    Search->WatchCatalog();
    RunGuarded("adsFilter", [this] { FilterPane->Open(); });
}

namespace {
// Runs the hook of that name with its target; false when none is set.
template <class TTarget>
bool RunHook(const std::map<QString, std::function<void(TTarget&)>>& hooks, const char* name,
             TTarget& target) {
    auto found = hooks.find(name);
    if (found == hooks.end() || !found->second)
        return false;
    found->second(target);
    return true;
}
} // namespace

bool TMainForm::RunCommandHook(const char* name) {
    return RunHook(MainFormHooks().Commands, name, *Pages) ||
           RunHook(MainFormHooks().FilterCommands, name, *FilterPane);
}

int TMainForm::CurrentSearchId() const {
    return Search ? Search->CurrentSearchId() : 0;
}

void TMainForm::ShowSearchTab() {
    pcLeftTop->setCurrentIndex(0);
}

void TMainForm::PostFilterEdit() {
    FilterPane->Post();
}

void TMainForm::RefreshFilters() {
    FilterPane->Refresh();
}

// --- Closing ---

void TMainForm::SaveOptionsReporting() {
    try {
        SaveOptions();
    } catch (const std::exception& error) {
        AppMessage.Error(this, QString::fromStdString(error.what()));
    }
}

void TMainForm::actFileExitExecute() {
    SaveOptionsReporting();
    OptionsSaved_ = true;
    QApplication::exit(0);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (!OptionsSaved_)
        SaveOptionsReporting();
    OptionsSaved_ = true;
    event->accept();
}

// --- Worker messages, in arrival order ---

void TMainForm::customEvent(QEvent* event) {
    if (event->type() != TAppMessageEvent::EventType())
        return QMainWindow::customEvent(event);
    const auto* message = static_cast<const TAppMessageEvent*>(event);
    // Kept in order while a long step runs, and behind those already kept.
    if (TBackgroundStep::AnyRunning() || !DeferredMessages_.empty()) {
        DeferMessage(message->Message, message->WParam, message->LParam);
        return;
    }
    try {
        HandleAppMessage(message->Message, message->WParam, message->LParam);
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
}

void TMainForm::HandleAppMessage(unsigned message, int64_t wParam, int64_t lParam) {
    if (!Search)
        return; // the window is going
    switch (message) {
    case WM_THUMBDOWNLOADED:
    case WM_SRCPICDOWNLOADED:
    case WM_SRCPICFAILED:
        Search->HandleDownloadMessage(message, int(wParam), int(lParam));
        break;
    case WM_SEARCHFINISHED:
        if (!IsSearchRunning(int(lParam))) {
            Search->RepaintSearchList();
            Search->ReportEmptyRun(int(lParam));
        }
        Search->WatchSearches();
        break;
    case WM_DOWNLOADSPEED:
        ShowDownloadSpeed(int(lParam));
        break;
    case WM_CATALOGSERVER:
        ShowCatalogServerState(int(wParam));
        break;
    default:
        break;
    }
}

void TMainForm::ShowCatalogServerState(int state) {
    const QString server = QString::fromStdString(CurrentCatalog().Host);
    if (state == CatalogServerAway) {
        statPic->ShowNotice(
            tr("The catalog server %1 does not answer; trying again...").arg(server));
        return;
    }
    statPic->TakeBackNotice();
    if (state != CatalogServerLost)
        return;
    // As "Stop All" does, without posting a filter edit to a catalog that cannot take it.
    for (const TSearchInfoPtr& record : lvSearch->Model()->Records())
        if (IsSearchRunning(record->SearchId))
            StopSearch(record->SearchId);
    Search->WatchSearches();
    const int seconds = int(std::chrono::ceil<std::chrono::seconds>(CatalogRetryBound).count());
    auto* box = new QMessageBox(
        QMessageBox::Warning, QApplication::applicationName(),
        tr("The catalog server %1 did not answer for %2 seconds, so the searches were stopped. "
           "Every picture shown as downloaded is in the catalog; the others are fetched again "
           "when you start the searches once the server answers.")
            .arg(server)
            .arg(seconds),
        QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false); // the window goes on while the box waits beside it
    box->show();
}

// --- Hints: status tips in panel 0, tips that stay for a minute ---

bool TMainForm::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        statPic->ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

namespace {
// The tip a widget shows at a point: an item's tip in a list, the hint of a toolbar
// button's command, or the widget's own tip.
QString TipAt(QWidget* widget, const QPoint& pos, QRect& area) {
    if (widget->property("kestraNoHint").toBool())
        return {};
    if (auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget());
        view && view->viewport() == widget) {
        const QModelIndex index = view->indexAt(pos);
        area = view->visualRect(index);
        return index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
    }
    if (auto* button = qobject_cast<QToolButton*>(widget); button && button->defaultAction())
        return button->defaultAction()->statusTip();
    return widget->toolTip();
}
} // namespace

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtPicPageNum && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Pages->edtPicPageNumKeyDown();
            return true;
        }
        // Only digits are typed; Backspace too is discarded (Del still deletes).
        const QString text = key->text();
        if (key->key() == Qt::Key_Backspace)
            return true;
        if (!text.isEmpty() && text.at(0).isPrint() && !(text.at(0) >= '0' && text.at(0) <= '9'))
            return true;
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::ToolTip && widget && widget->window() == this) {
        auto* help = static_cast<QHelpEvent*>(event);
        QRect area;
        const QString tip = TipAt(widget, help->pos(), area);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, widget, area, HintHidePause);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- File commands ---

void TMainForm::actFileRebuildDBExecute() {
    FilterPane->Close();
    CloseSearchConnection();
    QApplication::beep();
    bool rebuilt = false;
    const QString busy = CatalogIsServer() ? tr("The server vacuums the catalog's tables...")
                                           : tr("Rebuilding the database...");
    if (!AnySearchRunning())
        RunBusy(busy, [&rebuilt] { rebuilt = RebuildCatalog(); });
    AppMessage.Information(this, rebuilt ? "Rebuild Database success." : "Rebuild Database fail.",
                           false);
    RunGuarded("conSearch", [] { OpenSearchConnection(); });
    // The filter list rides on the connection: it is opened again with it.
    RunGuarded("adsFilter", [this] { FilterPane->Open(); });
}

void TMainForm::RunBusy(const QString& label, const std::function<void()>& step) {
    ActManMain->SetBusy(true);
    TBackgroundStep(this, label, false).Run(step);
    ActManMain->SetBusy(false);
    ReplayDeferredMessages();
}

void TMainForm::DeferMessage(unsigned message, int64_t wParam, int64_t lParam) {
    DeferredMessages_.push_back({message, wParam, lParam});
    // A step that is not the window's own (the options dialog's move) ends unseen: the
    // kept messages are looked at again until it has.
    if (!ReplayTimer_) {
        ReplayTimer_ = new QTimer(this);
        ReplayTimer_->setInterval(50);
        connect(ReplayTimer_, &QTimer::timeout, this, [this] { ReplayDeferredMessages(); });
    }
    ReplayTimer_->start();
}

void TMainForm::ReplayDeferredMessages() {
    if (TBackgroundStep::AnyRunning())
        return;
    if (ReplayTimer_)
        ReplayTimer_->stop();
    std::vector<TDeferredMessage> messages;
    messages.swap(DeferredMessages_);
    for (const TDeferredMessage& kept : messages)
        RunGuarded("deferred message",
                   [&] { HandleAppMessage(kept.Message, kept.WParam, kept.LParam); });
}

void TMainForm::actFileOptionExecute() {
    const int oldWidth = IniOptions.ThumbWidth;
    const int oldHeight = IniOptions.ThumbHeight;
    auto& dialog = MainFormHooks().OptionsDialog;
    if (!dialog)
        return;
    // The dialog may move the storage folder: no thumbnail is written into it meanwhile. A
    // large source being decoded for one is waited for with the window answering.
    Pages->DropThumbnailRequests();
    if (!Pages->WaitForThumbnailHelpers(0))
        RunBusy(tr("Finishing the thumbnails under way..."),
                [this] { Pages->WaitForThumbnailHelpers(); });
    if (!dialog(this)) {
        Pages->ResumeThumbnails();
        return;
    }
    SaveOptionsReporting();
    ApplySpeedLimit();
    // The download pool follows the option MaxThreadCount by itself.
    if (oldWidth == IniOptions.ThumbWidth && oldHeight == IniOptions.ThumbHeight) {
        Pages->ResumeThumbnails();
        return;
    }
    Pages->ForgetThumbnails();
    SetThumbCellSize();
    if (!lvPicData->IsDetail()) {
        Pages->RefreshThumbnails();
        lvPicData->Arrange();
    }
}

// --- Help commands ---

void TMainForm::actHelpHomeExecute() {
    ShellOpen(this, std::string(MakerHost) + HomePage);
}

void TMainForm::actHelpEmailUsExecute() {
    ShellOpen(this, std::string(MakerHost) + SupportPage);
}

void TMainForm::actHelpAboutExecute() {
    AppMessage.Information(this, AppTitle, false);
}

// --- View commands ---

void TMainForm::actViewNewestExecute() {
    IniOptions.ShowNewestPic = !IniOptions.ShowNewestPic;
}

// The options Toolbar and StatusBar are read at creation only; toggling leaves them.
void TMainForm::actViewToolbarExecute() {
    Toolbar->setVisible(Toolbar->isHidden());
}

void TMainForm::actViewStatusBarExecute() {
    statPic->setVisible(statPic->isHidden());
}

void TMainForm::pcLeftTopChange(int index) {
    pcRightCenter->setCurrentIndex(index);
    if (FilterPane && FilterPane->HasRows())
        FilterPane->First();
}

// --- Status bar ---

void TMainForm::LayoutStatusBar() {
    statPic->LayoutStatusBar();
}

void TMainForm::FitStatusPanels(int margin) {
    statPic->FitStatusPanels(margin);
}

void TMainForm::ApplySpeedLimit() {
    statPic->ApplySpeedLimit();
}

void TMainForm::ShowDownloadSpeed(int kilobytesPerSecond) {
    statPic->ShowDownloadSpeed(kilobytesPerSecond);
}

void TMainForm::SetThumbCellSize() {
    lvPicData->SetCellSize(QSize(IniOptions.ThumbWidth + 2 * ThumbCellMarginX,
                                 IniOptions.ThumbHeight + 2 * ThumbCellMarginY));
}
