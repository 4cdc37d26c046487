// The main window as a whole: creation on a prepared program folder and on one without a
// database file, the command table and its menus, the status bar's speed controls, the
// view options and closing.
#include "MainWindowFixture.h"
#include "StorageMoveByOptions.h"
#include "TestPostgres.h"

#include "core/AppMessage.h"
#include "core/CatalogLocation.h"
#include "database/CatalogOutage.h"
#include "database/Database.h"
#include "database/DatabaseGate.h"
#include "ui/OptionForm.h"
#include "ui/PictureListView.h"
#include "ui/SearchListPane.h"
#include "ui/StatusPane.h"
#include "ui/StorageMove.h"

#include <QAction>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QToolBar>
#include <QToolTip>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

// Each test builds its own fixture locally and creates the window from it; no init or cleanup runs
// between tests.
class MainFormTest : public QObject {
    Q_OBJECT
private slots:
    void createsOnPreparedDatabase();
    void opensAndClosesWithoutDatabaseFile();
    void commandTableGivesCaptionsKeysAndHints_data();
    void commandTableGivesCaptionsKeysAndHints();
    void menusListCommandsInOrder();
    void speedLimitSetsSliderAndPanel_data();
    void speedLimitSetsSliderAndPanel();
    void movingSliderLowersLimit();
    void fittedEmptyPanelsReturnWithLayout();
    void toolbarToggleLeavesOption();
    void closingSavesOptions();
    void searchTipCountsPicturesAndFolder();
    void searchTipShownAgainWhenMeasured();
    void rebuildDatabaseReportsAndReopens();
    void rebuildDatabaseVacuumsAServerCatalog();
    void rebuildKeepsWindowAnsweringAndBusy();
    void storageMoveKeepsWorkerMessagesUntilDone();
    void newThumbnailSizeReloadsInThumbnailView();
    void catalogServerStateShowsWithoutHoldingTheWindow();
};

void MainFormTest::createsOnPreparedDatabase() {
    TMainWindowFixture fixture;
    // Two searches with three pictures under search 11. Picture 1001 is then flagged as
    // downloading, to check that creating the window clears the flag.
    fixture.AddSearch(11, "cats");
    fixture.AddSearch(12, "dogs");
    fixture.AddPictures(11, 3);
    // A picture left marked as downloading by an earlier run.
    fixture.Db->Exec("update Picture set IsSrcPicDownloading = 1 where PictureId = 1001");
    TMainForm& form = fixture.Create();

    QCOMPARE(form.windowTitle(), QString("Kestra"));
    QCOMPARE(MainWindowHandle.load(), &form);
    QCOMPARE(form.lvSearch->RowCount(), 2);
    QCOMPARE(form.lvSearch->Record(1)->SearchKeyword, std::string("dogs"));
    // Row 0 is search 11 with 3 pictures and row 1 is "dogs". No search is current after creation.
    QCOMPARE(form.lvSearch->Record(0)->PicNum, 3);
    QCOMPARE(form.CurrentSearchId(), 0);
    QCOMPARE(DownloadedPicIds.size(), size_t(3));
    QCOMPARE(fixture.Db->QueryInt("select count(*) from Picture where IsSrcPicDownloading = 1"), 0);
    for (int panel = 0; panel < TStatusPane::PanelCount; ++panel)
        QVERIFY(form.statPic->PanelText(panel).isEmpty());
    QCOMPARE(form.lvPicData->IsDetail(), false);
    // The picture list opens in thumbnail view, with each cell 16 pixels larger than a 72 x 48
    // thumbnail in each direction, giving 88 x 64.
    QCOMPARE(form.lvPicData->CellSize(), QSize(72 + 16, 48 + 16));
    QVERIFY(fixture.Boxes.isEmpty());
}

void MainFormTest::opensAndClosesWithoutDatabaseFile() {
    // NoFile starts the fixture without a database file.
    TMainWindowFixture fixture(TTestDatabase::NoFile);
    {
        TMainForm& form = fixture.Create();
        QCOMPARE(form.lvSearch->RowCount(), 0);
        QCOMPARE(form.lvPicData->Model()->Count(), 0);
        QCOMPARE(form.windowTitle(), QString("Kestra"));
        form.close();
        // Closing and then destroying the window leaves neither a database file nor the temporary
        // copy behind, and shows no message box.
        fixture.Form.reset();
    }
    QVERIFY(!QFile::exists(QString::fromStdString(fixture.Db->FilePath())));
    QVERIFY(!QFile::exists(QString::fromStdString(fixture.Db->Dir() + "/Kestra-Tmp.mdb")));
    QVERIFY(fixture.Boxes.isEmpty());
}

void MainFormTest::commandTableGivesCaptionsKeysAndHints_data() {
    // Each row gives an action name, its caption, shortcut text and status tip, with an empty
    // string meaning none. Captions are compared exactly, trailing spaces included.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("hint");
    QTest::newRow("new search") << "actSearchNew"
                                << "New Search..."
                                << "Ctrl+N"
                                << "Creates and starts the new picture search.";
    QTest::newRow("resume") << "actSearchResume"
                            << "Resume Search "
                            << "Ctrl+Shift+A"
                            << "";
    QTest::newRow("view") << "actPicView"
                          << "View"
                          << "F4"
                          << "Displys the selected picture in full size.";
    QTest::newRow("centered") << "actPicWallpaperCentered"
                              << "Centered "
                              << "Ctrl+Shift+L"
                              << "Use selected picture for the desktop wallpaper(Centered).";
    QTest::newRow("first page") << "actNavFirst"
                                << "|<<"
                                << "Home"
                                << "First";
    QTest::newRow("previous") << "actNavPrev"
                              << "<"
                              << "PgUp"
                              << "Previous(PageUp)";
    QTest::newRow("descant") << "actSortDescant"
                             << "Descant"
                             << ""
                             << "";
    QTest::newRow("about") << "actHelpAbout"
                           << "About..."
                           << ""
                           << "Displays the program infomation and copyright.";
}

void MainFormTest::commandTableGivesCaptionsKeysAndHints() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, keys);
    QFETCH(QString, hint);
    TMainWindowFixture fixture;
    TMainForm& form = fixture.Create();
    QAction* action = form.ActManMain->Find(name);
    QVERIFY(action);
    QCOMPARE(action->text(), caption);
    // QKeySequence("") is empty, so a row with no keys checks that the action has no shortcut.
    QCOMPARE(action->shortcut(), QKeySequence(keys));
    QCOMPARE(action->statusTip(), hint);
}

namespace {
// Lists a menu's entries in order, with "-" for each separator.
QStringList Entries(const QMenu* menu) {
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << (action->isSeparator() ? "-" : action->text());
    return entries;
}
} // namespace

void MainFormTest::menusListCommandsInOrder() {
    TMainWindowFixture fixture;
    TMainForm& form = fixture.Create();
    QStringList titles;
    for (QAction* menu : form.menuBar()->actions())
        titles << menu->text();
    QCOMPARE(titles, QStringList({"File", "Search", "Picture", "Filter", "View", "Help"}));
    QCOMPARE(Entries(form.pmSearch),
             QStringList({"New Search...", "Edit Search...", "Delete Search", "-", "Resume Search ",
                          "Stop Search", "-", "Start All", "Stop All", "-", "Open Folder"}));
    // The popup's sort menu has "Referrer" (not a command) and no "Picture URL".
    const QMenu* sort = form.pmPicData->actions().at(3)->menu();
    QVERIFY(sort);
    QCOMPARE(Entries(sort),
             QStringList({"Color Depth", "Create Date", "Download Date", "Height", "Name",
                          "Referrer", "Relative", "Size", "Type", "Refer URL", "Width",
                          "Width * Height", "-", "Ascend", "Descant"}));
    // Menus, popups and toolbar share one action per command.
    QAction* deleteSearch = form.ActManMain->Find("actSearchDelete");
    // The same QAction object is in both the menu and the toolbar, so enabling or disabling it
    // reaches both.
    QVERIFY(form.pmSearch->actions().contains(deleteSearch));
    QVERIFY(form.Toolbar->actions().contains(deleteSearch));
}

void MainFormTest::speedLimitSetsSliderAndPanel_data() {
    // Each row gives the stored limit, whether the slider shows, the limit panel's text, the bar's
    // maximum, a reported speed and the caption expected for it. With no limit the bar's maximum
    // is 100000 and the reported 350 shows as it is. With limit 2, a reported 7 shows as 2 KB/s,
    // capped at the limit; with limit 20, a reported 5 shows as 5.
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("sliderShown");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<int>("barMaximum");
    QTest::addColumn<int>("reported");
    QTest::addColumn<QString>("barCaption");
    QTest::newRow("no limit") << 0 << false << "" << 100000 << 350 << "350 KB/s";
    QTest::newRow("limit 2") << 2 << true << "2 KB/s" << 2 << 7 << "2 KB/s";
    QTest::newRow("limit 20, slower") << 20 << true << "20 KB/s" << 20 << 5 << "5 KB/s";
}

void MainFormTest::speedLimitSetsSliderAndPanel() {
    QFETCH(int, limit);
    QFETCH(bool, sliderShown);
    QFETCH(QString, panel);
    QFETCH(int, barMaximum);
    QFETCH(int, reported);
    QFETCH(QString, barCaption);
    TMainWindowFixture fixture;
    // Set before Create, so the window reads the limit while it is built.
    IniOptions.SpeedLimit = limit;
    TMainForm& form = fixture.Create();
    fixture.ShowActive();
    QCOMPARE(form.statPic->sdSpeed->isVisible(), sliderShown);
    if (sliderShown) {
        QCOMPARE(form.statPic->sdSpeed->minimum(), 1);
        QCOMPARE(form.statPic->sdSpeed->maximum(), limit);
        // The slider runs from 1 up to the limit and starts at the limit.
        QCOMPARE(form.statPic->sdSpeed->value(), limit);
    }
    // Creation clears every panel; applying the limit again writes panel 6.
    form.ApplySpeedLimit();
    QCOMPARE(form.statPic->PanelText(TStatusPane::LimitPanel), panel);
    QCOMPARE(form.statPic->pbDLSpeed->maximum(), barMaximum);
    // The speed arrives as a worker's message.
    PostAppMessage(WM_DOWNLOADSPEED, 0, reported);
    // Delivers the posted message now rather than waiting for an event loop.
    QCoreApplication::sendPostedEvents(&form);
    QCOMPARE(form.statPic->pbDLSpeed->format(), barCaption);
}

void MainFormTest::movingSliderLowersLimit() {
    TMainWindowFixture fixture;
    IniOptions.SpeedLimit = 10;
    TMainForm& form = fixture.Create();
    // Moving the slider lowers the stored limit and the panel text, but the slider keeps its
    // maximum of 10.
    form.statPic->sdSpeed->setValue(4);
    QCOMPARE(IniOptions.SpeedLimit.load(), 4);
    QCOMPARE(form.statPic->PanelText(TStatusPane::LimitPanel), QString("4 KB/s"));
    QCOMPARE(form.statPic->sdSpeed->maximum(), 10);
    // The panels are laid out again: the slider follows panels 0 to 4.
    int x = 0;
    // The slider sits 2 pixels after the summed widths of the panels before SliderPanel.
    for (int panel = 0; panel < TStatusPane::SliderPanel; ++panel)
        x += form.statPic->PanelWidth(panel);
    QCOMPARE(form.statPic->sdSpeed->x(), x + 2);
}

// The search dialog fits the panels to their texts (empty ones vanish); the next layout
// must bring every text panel back, or the picture's status texts are never seen.
void MainFormTest::fittedEmptyPanelsReturnWithLayout() {
    TMainWindowFixture fixture;
    TMainForm& form = fixture.Create();
    // Panel labels are found by object name, "statPicPanel" followed by the panel index.
    auto panel = [&form](int index) {
        return form.statPic->findChild<QLabel*>(QString("statPicPanel%1").arg(index));
    };
    form.statPic->SetPanelText(0, "cat.jpg");
    // Fitting gives panel 1, which has no text, zero width and hides it, while panel 0 with text
    // stays shown.
    form.FitStatusPanels(10);
    QCOMPARE(form.statPic->PanelWidth(1), 0);
    QVERIFY(panel(1)->isHidden());
    QVERIFY(!panel(0)->isHidden());

    form.statPic->SetPanelText(1, "12 KB");
    form.LayoutStatusBar();
    // After layout, every panel must have width and be shown again, including any that are still
    // empty.
    for (int index = 0; index < TStatusPane::PanelCount; ++index) {
        QVERIFY(form.statPic->PanelWidth(index) > 0);
        QVERIFY2(!panel(index)->isHidden(), qPrintable(QString::number(index)));
    }
}

void MainFormTest::toolbarToggleLeavesOption() {
    TMainWindowFixture fixture;
    TMainForm& form = fixture.Create();
    fixture.ShowActive();
    QVERIFY(form.Toolbar->isVisible());
    // The command hides the toolbar, and after an update its action reads unchecked, yet the
    // stored Toolbar option stays true. The status bar command behaves the same way.
    QVERIFY(form.ActManMain->Run("actViewToolbar"));
    QVERIFY(!form.Toolbar->isVisible());
    form.ActManMain->UpdateAll();
    QVERIFY(!form.ActManMain->Find("actViewToolbar")->isChecked());
    QVERIFY(IniOptions.Toolbar.load());
    QVERIFY(form.ActManMain->Run("actViewStatusBar"));
    QVERIFY(!form.statPic->isVisible());
    QVERIFY(IniOptions.StatusBar.load());
}

void MainFormTest::closingSavesOptions() {
    TMainWindowFixture fixture;
    TMainForm& form = fixture.Create();
    // Changed after creation, so only closing can have written it to the ini file in the database
    // folder.
    IniOptions.PicPerPage = 7;
    form.close();
    const std::string ini = ReadWholeFile(fixture.Db->Dir() + "/Kestra.ini");
    QVERIFY(ini.find("PicPerPage=7") != std::string::npos);
    QVERIFY(fixture.Boxes.isEmpty());
}

void MainFormTest::searchTipCountsPicturesAndFolder() {
    TMainWindowFixture fixture;
    // Search 5 uses the "Large" filter and downloads thumbnails. It has two pictures from the
    // fixture and a third row, PictureId 9, with nothing downloaded, giving 3 found, 2 thumbnails
    // and 0 sources.
    fixture.Db->Exec("insert into Filter(FilterName) values ('Large')");
    TSearchInfoPtr search = fixture.AddSearch(5, "birds");
    search->FilterId =
        int(fixture.Db->QueryInt("select FilterId from Filter where FilterName = 'Large'"));
    search->DownloadType = DownloadThumb;
    search->MatureType = MatureModerate;
    fixture.AddPictures(5, 2);
    fixture.Db->Exec("insert into Picture(PictureId, SearchId) values (9, 5)");
    // The folder is measured on a helper thread: the first tip asks, a later one tells.
    TSearchFolderSizes sizes;
    // Tip lines are separated by '\r'.
    QVERIFY(TSearchListPane::SearchInfoTip(*search, sizes).endsWith("\rTotal Size: measuring..."));
    QSignalSpy measured(&sizes, &TSearchFolderSizes::Measured);
    QVERIFY(measured.wait(10000));
    // The signal carries the id of the search whose folder was measured.
    QCOMPARE(measured.takeFirst().at(0).toInt(), 5);
    const QStringList lines = TSearchListPane::SearchInfoTip(*search, sizes).split('\r');
    // The folder holds the two thumbnail files the fixture wrote.
    const long long thumbnail = MakeJpeg(64, 48, 600).size();
    // The byte sizes are summed before one integer division, so two 3000-byte thumbnails would
    // show as 5 KB.
    QCOMPARE(lines.mid(1),
             QStringList({"Download Type:  Thumbnail", "Mature Type:  Moderate Filtering",
                          "Filter:  Large", "Keep Timestamp:  False", "", "Picture Found:  3",
                          "Thumbnail Download:  2", "Source Picture Download:  0",
                          QString("Total Size: %1 KB").arg(2 * thumbnail / 1024)}));
    // Every tip starts a new walk, which finds the folder as it is then.
    QVERIFY(measured.wait(10000));
    WriteWholeFile(GetStorageDir() + "5/big.jpg", std::string(300 * 1024, 'x'));
    TSearchListPane::SearchInfoTip(*search, sizes);
    QVERIFY(measured.wait(10000));
    QVERIFY(TSearchListPane::SearchInfoTip(*search, sizes)
                .endsWith(QString("Total Size: %1 KB").arg((2 * thumbnail + 300 * 1024) / 1024)));
    search->SearchId = 6; // a search that never ran: no folder
    // Search 6 shows "measuring..." first, so the test polls until its walk reports 0 KB.
    QTRY_VERIFY(TSearchListPane::SearchInfoTip(*search, sizes).endsWith("\rTotal Size: 0 KB"));
    // Waits so that no walk is still running when the sizes object goes away.
    sizes.WaitForDone();
}

// Hovering a search shows its tip at once; when the folder walk ends, the tip still standing
// over the row shows the size.
void MainFormTest::searchTipShownAgainWhenMeasured() {
    TMainWindowFixture fixture;
    fixture.AddSearch(5, "birds");
    fixture.AddPictures(5, 2);
    TMainForm& form = fixture.Create();
    fixture.ShowActive();
    QWidget* viewport = form.lvSearch->viewport();
    const QPoint pos = form.lvSearch->visualRect(form.lvSearch->Model()->index(0, 1)).center();
    // The cursor is placed over row 0 and a ToolTip help event is sent there, as hovering would
    // do.
    QCursor::setPos(viewport->mapToGlobal(pos));
    QHelpEvent hover(QEvent::ToolTip, pos, viewport->mapToGlobal(pos));
    QCoreApplication::sendEvent(viewport, &hover);
    QVERIFY(QToolTip::isVisible());
    QVERIFY(QToolTip::text().endsWith("Total Size: measuring..."));
    const QString size = QString("Total Size: %1 KB").arg(2 * MakeJpeg(64, 48, 600).size() / 1024);
    // The tip over the row is updated in place once the walk ends.
    QTRY_VERIFY(QToolTip::text().endsWith(size));
    // Showing the tip again started no walk of its own: the tip does not keep walking.
    QVERIFY(form.lvSearch->Model()->FolderSizes->WaitForDone(10000));
    QSignalSpy measured(form.lvSearch->Model()->FolderSizes, &TSearchFolderSizes::Measured);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(measured.count(), 0);
    QToolTip::hideText();
}

void MainFormTest::rebuildDatabaseReportsAndReopens() {
    TMainWindowFixture fixture;
    fixture.AddSearch(5, "birds");
    TMainForm& form = fixture.Create();
    QVERIFY(form.ActManMain->Run("actFileRebuildDB"));
    QCOMPARE(fixture.Boxes, QStringList{"Rebuild Database success."});
    // The search connection is open again after the rebuild.
    QVERIFY(IsSearchConnectionOpen());
    // A copy left by a compaction that was killed goes; a folder under its name does not,
    // and the compaction fails with the database as it was.
    WriteWholeFile(fixture.Db->Dir() + "/Kestra-Tmp.mdb", "stale");
    QVERIFY(form.ActManMain->Run("actFileRebuildDB"));
    QCOMPARE(fixture.Boxes.last(), QString("Rebuild Database success."));
    QVERIFY(!QFile::exists(QString::fromStdString(fixture.Db->Dir() + "/Kestra-Tmp.mdb")));
    // A folder under that name makes the rebuild fail, and the database stays as it was: the
    // connection is open and the 1 search remains.
    QVERIFY(QDir().mkpath(QString::fromStdString(fixture.Db->Dir() + "/Kestra-Tmp.mdb/x")));
    QVERIFY(form.ActManMain->Run("actFileRebuildDB"));
    QCOMPARE(fixture.Boxes.last(), QString("Rebuild Database fail."));
    QVERIFY(IsSearchConnectionOpen());
    QCOMPARE(fixture.Db->QueryInt("select count(*) from Search"), 1);
}

void MainFormTest::rebuildDatabaseVacuumsAServerCatalog() {
    if (!TTestPostgres::Available())
        QSKIP(TTestPostgres::MissingReason().c_str());
    TMainWindowFixture fixture(TCatalogKind::PostgreSQL);
    fixture.AddSearch(5, "birds");
    TMainForm& form = fixture.Create();
    // The command says what it does on a server, in its caption and its hint.
    const QAction* rebuild = form.ActManMain->Find("actFileRebuildDB");
    // On a server catalog the command's caption and status tip describe what it does there.
    QVERIFY(rebuild->text().contains("VACUUM ANALYZE"));
    QVERIFY(rebuild->statusTip().contains("no file to compact"));
    QVERIFY(form.ActManMain->Run("actFileRebuildDB"));
    QCOMPARE(fixture.Boxes, QStringList{"Rebuild Database success."});
    // The server's statistics view may lag behind the command, so the test polls until both the
    // vacuum and the analyze times are set for the picture table.
    QTRY_VERIFY(TTestPostgres::Server()
                    .QueryFirst(fixture.Db->Catalog().Database,
                                "select last_vacuum is not null and last_analyze is not null "
                                "from pg_stat_user_tables where relname = 'picture'")
                    .toBool());
    QVERIFY(IsSearchConnectionOpen());
    QCOMPARE(fixture.Db->QueryInt("select count(*) from Search"), 1);
}

// The compaction runs on a helper thread. Here it waits for a store operation that another
// thread holds open, and meanwhile the window's loop goes on: the busy dialog comes up,
// every command is disabled and a worker message waits until the rebuild has ended.
void MainFormTest::rebuildKeepsWindowAnsweringAndBusy() {
    TMainWindowFixture fixture;
    fixture.AddSearch(5, "birds");
    fixture.AddPictures(5, 3);
    IniOptions.SpeedLimit = 0; // the bar shows the speed as reported
    TMainForm& form = fixture.Create();
    std::promise<void> holding, release;
    // The helper thread takes the hold, reports it and keeps it until released. The main thread
    // waits for the report, so the rebuild always meets a held gate.
    std::thread store([&] {
        TSharedGateHold hold;
        holding.set_value();
        release.get_future().wait();
    });
    holding.get_future().wait();
    // Seen while the rebuild waits; checked once it has ended.
    bool checked = false, rebuildEnabled = true, exitEnabled = true, newRan = true;
    QString speedMeanwhile;
    QTimer poll;
    // Polls every 10 ms for the visible progress dialog and acts only once. It records the command
    // states, tries New, delivers a speed message, and only then releases the hold that lets the
    // rebuild finish.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (checked || !dialog || !dialog->isVisible())
            return;
        checked = true;
        rebuildEnabled = form.ActManMain->Find("actFileRebuildDB")->isEnabled();
        exitEnabled = form.ActManMain->Find("actFileExit")->isEnabled();
        newRan = form.ActManMain->Run("actSearchNew");
        PostAppMessage(WM_DOWNLOADSPEED, 0, 42);
        QCoreApplication::sendPostedEvents(&form);
        speedMeanwhile = form.statPic->pbDLSpeed->format();
        release.set_value();
    });
    poll.start(10);
    // Run returns only after the rebuild has ended, with the hold released from inside the poll.
    QVERIFY(form.ActManMain->Run("actFileRebuildDB"));
    store.join();
    QVERIFY(checked);
    QVERIFY(!rebuildEnabled && !exitEnabled && !newRan);
    // While the rebuild ran, the speed message was not handled: the bar's caption stayed empty. It
    // was handled afterwards, so the caption now holds 42.
    QCOMPARE(speedMeanwhile, QString());
    QCOMPARE(fixture.Boxes, QStringList{"Rebuild Database success."});
    QVERIFY(form.statPic->pbDLSpeed->format().contains("42"));
    QVERIFY(form.ActManMain->Find("actFileExit")->isEnabled());
    QVERIFY(IsSearchConnectionOpen());
    QCOMPARE(fixture.Db->QueryInt("select count(*) from Picture"), 3);
}

// While "Options..." moves the storage folder on a helper thread, the window answers but
// keeps the workers' messages (a picture reported now would be looked for in the folder
// being moved) and handles them, in order, once the move has ended.
void MainFormTest::storageMoveKeepsWorkerMessagesUntilDone() {
    TMainWindowFixture fixture;
    IniOptions.SpeedLimit = 0;
    // The storage starts in folder "a" under the database folder and is moved to "b" by the
    // options hook.
    IniOptions.Dir = fixture.Db->Dir() + "/a";
    fixture.AddSearch(5, "birds");
    fixture.AddPictures(5, 2);
    const QString to = QString::fromStdString(fixture.Db->Dir() + "/b");
    QVERIFY(QDir().mkpath(to + "/kestra-download")); // existing: copied file by file
    MainFormHooks().OptionsDialog = MoveStorageByOptions(to);
    std::promise<void> checked;
    std::shared_future<void> released = checked.get_future().share();
    std::atomic<bool> moving = false; // the move waits at its first file
    // The hook marks that the move has started and holds it at its first step for up to 30
    // seconds, until the poll has checked.
    SetStorageMoveStepHook([&moving, released] {
        moving = true;
        released.wait_for(std::chrono::seconds(30));
    });
    TMainForm& form = fixture.Create();
    bool posted = false;
    QString speedMeanwhile;
    QTimer poll;
    // Once the move waits, the poll posts two speed messages, delivers posted events and records
    // the caption, which is still empty. It then lets the move go on.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (posted || !moving)
            return;
        posted = true;
        PostAppMessage(WM_DOWNLOADSPEED, 0, 42);
        PostAppMessage(WM_DOWNLOADSPEED, 0, 43);
        QCoreApplication::sendPostedEvents(&form);
        speedMeanwhile = form.statPic->pbDLSpeed->format();
        checked.set_value();
    });
    poll.start(5);
    QVERIFY(form.ActManMain->Run("actFileOption"));
    // Clears the hook so that later moves do not wait.
    SetStorageMoveStepHook({});
    QVERIFY(posted);
    QCOMPARE(speedMeanwhile, QString());
    QCOMPARE(IniOptions.Dir.Get(), to.toStdString());
    QVERIFY(QFile::exists(to + "/kestra-download/5/thumbnails/1001.JPG"));
    // The kept messages are handled in order after the move, so the caption ends on the later one,
    // 43.
    QTRY_VERIFY(form.statPic->pbDLSpeed->format().contains("43"));
}

void MainFormTest::newThumbnailSizeReloadsInThumbnailView() {
    TMainWindowFixture fixture;
    fixture.AddSearch(5, "birds");
    fixture.AddPictures(5, 3);
    IniOptions.Detail = true;
    // The options hook sets 40 x 30 thumbnails and reports the dialog as accepted.
    MainFormHooks().OptionsDialog = [](QWidget*) {
        IniOptions.ThumbWidth = 40;
        IniOptions.ThumbHeight = 30;
        return true;
    };
    TMainForm& form = fixture.Create();
    form.lvSearch->SelectOnly(0);
    QVERIFY(form.ActManMain->Run("actFileOption"));
    const TPictureListModel* model = form.lvPicData->Model();
    QCOMPARE(model->Count(), 3);
    for (int row = 0; row < 3; ++row)
        QVERIFY(!model->Item(row).Data.Thumbnail);
    QCOMPARE(form.lvPicData->CellSize(), QSize(40 + 16, 30 + 16));
    QVERIFY(form.ActManMain->Run("actViewThumbnail"));
    QVERIFY(!IniOptions.Detail.load());
    for (int row = 0; row < 3; ++row) {
        // Switching to thumbnail view loads each thumbnail at the new size and turns the Detail
        // option off.
        QVERIFY(model->Item(row).Data.Thumbnail);
        QCOMPARE(model->Item(row).Data.Thumbnail->Image().size(), QSize(40, 30));
    }
    QVERIFY(QFile::exists(QString::fromStdString(fixture.Db->Dir() + "/Kestra.ini")));
}

void MainFormTest::catalogServerStateShowsWithoutHoldingTheWindow() {
    TMainWindowFixture fixture;
    TMainForm& form = fixture.Create();
    fixture.ShowActive();
    const TCatalogLocation file = CurrentCatalog();
    TCatalogLocation server;
    server.Kind = TCatalogKind::PostgreSQL;
    server.Host = "db.example.lan";
    // post delivers a server state message at once and returns panel 0's text. The current catalog
    // is the server location only while the message is handled, then the file catalog is restored.
    auto post = [&](int state) {
        SetCurrentCatalog(server); // only the message's text reads it
        PostAppMessage(WM_CATALOGSERVER, state, 0);
        QCoreApplication::sendPostedEvents(&form);
        SetCurrentCatalog(file);
        return form.statPic->PanelText(0);
    };
    const QString away("The catalog server db.example.lan does not answer; trying again...");
    QCOMPARE(post(CatalogServerAway), away);
    // When the server answers, the notice is cleared and no box appears.
    QCOMPARE(post(CatalogServerAnswers), QString());
    QVERIFY(form.findChildren<QMessageBox*>().isEmpty());
    QCOMPARE(post(CatalogServerAway), away);
    // Given up: the notice goes and a box says why beside the window, which goes on.
    QCOMPARE(post(CatalogServerLost), QString());
    const QList<QMessageBox*> boxes = form.findChildren<QMessageBox*>();
    QCOMPARE(boxes.size(), 1);
    // Once the server is given up on, the panel is cleared and a single box appears, visible but
    // not modal, naming the server host and the stopped searches. No modal widget is active, and
    // Exit stays enabled.
    QVERIFY(boxes.front()->isVisible() && !boxes.front()->isModal());
    QVERIFY(boxes.front()->text().contains("db.example.lan"));
    QVERIFY(boxes.front()->text().contains("searches were stopped"));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(form.ActManMain->Find("actFileExit")->isEnabled());
    boxes.front()->close();
}

QTEST_MAIN(MainFormTest)
#include "MainFormTest.moc"
