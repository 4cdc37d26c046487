// Search control on the real window: new, edit, delete, stop and resume with their
// confirmations answered by the test, a real start whose crawl runs out by itself, a
// search another machine runs shown as such and refused with the reason, and
// keys shared by two commands reaching the command that the focus enables.
#include "DownloadKit.h"
#include "HarvestSite.h"
#include "MainWindowFixture.h"
#include "TestServer.h"

#include "ui/Icons.h"
#include "ui/PictureListView.h"
#include "ui/SearchListPane.h"
#include "ui/ShellOpen.h"
#include "ui/StatusPane.h"
#include "web/DownloadPicThread.h"
#include "web/DownloadPool.h"
#include "web/HttpFetch.h"
#include "web/SearchRemoval.h"

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <condition_variable>
#include <mutex>

namespace {
// Selects whole rows: SelectOnly makes the first listed row the only selection, then every listed
// row, the first included, is added with the Rows flag. The column-1 index only names the row. At
// least one row must be given.
void SelectRows(TMainForm& form, std::initializer_list<int> rows) {
    form.lvSearch->SelectOnly(*rows.begin());
    QItemSelectionModel* selection = form.lvSearch->selectionModel();
    for (int row : rows)
        selection->select(form.lvSearch->model()->index(row, 1),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The folder path is the storage dir with the id appended directly. For id 5 that is
// GetStorageDir() + "5", the same base that openFolderAndHelpGoToTheDesktop expects as
// GetStorageDir() + "5/".
bool FolderExists(int searchId) {
    return QDir(QString::fromStdString(GetStorageDir() + std::to_string(searchId))).exists();
}

// The run-state image of the first row, as an index of ilSearch; -1 for another image.
int StateImage(TMainForm& form) {
    // A match needs the same cacheKey. Copies of a QIcon share it, but an icon built anew gets
    // another. So a match means the model hands back the very icon SearchStateIcon gives for that
    // index.
    const QIcon shown = form.lvSearch->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>();
    for (int index : {0, 1, 2})
        if (shown.cacheKey() == SearchStateIcon(index).cacheKey())
            return index;
    return -1;
}

bool Enabled(TMainForm& form, const char* action) {
    // UpdateAll comes first so the enabled flag reflects the present selection, focus and run
    // state rather than a stale one.
    form.ActManMain->UpdateAll();
    return form.ActManMain->Find(action)->isEnabled();
}

// Search 5 harvested from Google alone on the loopback site: pictures a1 to a3 on page 0
// and b1 on page 1, sources sent slowly.
struct TSiteHarvest {
    explicit TSiteHarvest(TMainWindowFixture& fixture) {
        SetDownloadOptions(Server, 1, 30);
        // The arguments are page timeout in ms, retry interval in ms and retry count, as the
        // destructor's restore shows. A 120000 ms timeout outlasts every 30 s wait in the tests,
        // so a held page keeps its crawl waiting instead of failing.
        SetPageFetchTimingForTests(120000, 10, 2); // a held page holds its crawl
        // With every other engine off, all pages come from the "google" site, so
        // RequestedPages("google") sees the whole crawl.
        IniOptions.UsePicSearch = IniOptions.UseYahoo = IniOptions.UseDitto = false;
        IniOptions.UseClipart = false;
        IniOptions.UseGoogle = true;
        // The id must be 5, because Rows counts pictures with SearchId = 5.
        Search = fixture.AddSearch(5, "cats");
        // Four distinct pictures over pages 0 and 1. This is the total
        // stoppingSearchShowsItAndResumeWaitsForIt expects, both as rows and as distinct
        // thumbnails.
        for (const char* name : {"a1.jpg", "a2.jpg", "a3.jpg"})
            Site.Add("google", 0, name, TPictureFate::Saved);
        Site.Add("google", 1, "b1.jpg", TPictureFate::Saved);
        // Slow sources keep transfers in flight while a test stops or deletes the search.
        Site.PaceSources(1024, 20);
    }
    ~TSiteHarvest() {
        // Held pages are released first, so a crawl blocked on one can end. Only then can the
        // waits for no running search and an idle pool succeed, each within 30 s. Page timing and
        // the proxy switch are reset afterwards.
        Site.ReleaseHeldPages();
        QTRY_VERIFY_WITH_TIMEOUT(!AnySearchRunning(), 30000);
        QVERIFY(DownloadPool.WaitIdle(std::chrono::seconds(30)));
        SetPageFetchTimingForTests(PageTimeout * 1000, PageRetryInterval * 1000, PageRetryCount);
        IniOptions.Use = false;
    }
    int Rows(const char* what = "*") const {
        // Builds "select count(<what>) ...". "*" counts rows, and "distinct ThumbUrl" counts
        // unique thumbnails. Equal results mean no picture was stored twice.
        return int(Db().QueryInt(std::string("select count(") + what +
                                 ") from Picture where SearchId = 5"));
    }
    // Reads through the static Fixture, which each test sets before constructing TSiteHarvest.
    static const TTestDatabase& Db() { return *Fixture->Db; }

    static inline TMainWindowFixture* Fixture = nullptr;
    // Server is declared before Site, so it is constructed first and is live when Site{Server}
    // takes it.
    TTestServer Server;
    THarvestSite Site{Server};
    TSearchInfoPtr Search;
};

// Holds the first picture a crawl hands over until released; counts every hand-off.
struct THandOffHold {
    THandOffHold() {
        // The hook runs on the crawl's thread. The first hand-off blocks there until Free is set,
        // and later ones only add to Count. Count changes under the same mutex the test reads it
        // with.
        SetPictureHandOffHook([this](TPictureInfoPtr, TSearchInfoPtr, TFilterPtr) {
            std::unique_lock lock(Mutex);
            if (++Count == 1)
                Released.wait(lock, [this] { return Free; });
        });
    }
    ~THandOffHold() {
        // Releasing before clearing the hook keeps a crawl blocked in the first hand-off from
        // waiting forever once the hold is gone.
        Release();
        SetPictureHandOffHook({});
    }
    void Release() {
        std::lock_guard lock(Mutex);
        // Free is set under the lock before notify_all, so the wait's predicate sees it whether
        // the waiter is already asleep or not yet waiting. Free stays true, so no later hand-off
        // blocks.
        Free = true;
        Released.notify_all();
    }
    int HandOffs() {
        // Locked because the crawl thread writes Count concurrently.
        std::lock_guard lock(Mutex);
        return Count;
    }
    std::mutex Mutex;
    std::condition_variable Released;
    bool Free = false;
    int Count = 0;
};
} // namespace

// Each private slot is one test, run by QTest in declaration order.
// sharedKeyReachesCommandByFocus_data supplies the rows of the test named without the suffix.
class SearchControlTest : public QObject {
    Q_OBJECT
private slots:
    void newSearchIsAppendedAndSelected();
    void editRefreshesRow();
    void deleteAsksAndRemovesStoppedSearchesOnly();
    void deleteAnsweredNoKeepsEverything();
    void stopReportsSearchesAndNewPictures();
    void resumedSearchRunsUntilItsCrawlRunsOut();
    void doubleClickStopsRunningSearch();
    void stoppingSearchShowsItAndResumeWaitsForIt();
    void deleteRightAfterStopLeavesNoRowAndNoFile();
    void searchRunningElsewhereIsShownAndRefused();
    void sharedKeyReachesCommandByFocus_data();
    void sharedKeyReachesCommandByFocus();
    void keyWithoutEnabledCommandReachesControl();
    void navigationKeysTurnPagesInList();
    void openFolderAndHelpGoToTheDesktop();
};

void SearchControlTest::newSearchIsAppendedAndSelected() {
    TMainWindowFixture fixture;
    fixture.AddSearch(5, "old");
    // The hook stands in for the dialog. For a new search it fills id 77 and inserts it, and
    // reports success only when the insert did. For an edit it cancels.
    MainFormHooks().SearchDialog = [](QWidget*, TSearchInfo& search, bool edit,
                                      const std::function<void()>&) {
        if (edit)
            return false;
        search.SearchId = 77;
        search.SearchKeyword = "owls";
        search.SearchName = "Owls";
        return InsertSearch(search) == TInsertResult::Inserted;
    };
    TMainForm& form = fixture.Create();
    // Starting on tab 1 shows that the command switches the left pane back to the search tab,
    // index 0.
    form.pcLeftTop->setCurrentIndex(1);
    QVERIFY(form.ActManMain->Run("actSearchNew"));
    QCOMPARE(form.pcLeftTop->currentIndex(), 0);
    QCOMPARE(form.lvSearch->RowCount(), 2);
    // The new search is appended after search 5, at row 1, and is the only selected row. Its
    // record is the same pointer the form treats as current.
    QCOMPARE(form.lvSearch->SelectedRows(), std::vector<int>{1});
    QCOMPARE(form.CurrentSearchId(), 77);
    QCOMPARE(form.Search->CurrentSearch, form.lvSearch->Record(1));
}

void SearchControlTest::editRefreshesRow() {
    TMainWindowFixture fixture;
    fixture.AddSearch(5, "old");
    bool edited = false;
    // The hook records whether it was opened for editing and changes the keyword. Column 1 must
    // then show "new" without a reload.
    MainFormHooks().SearchDialog = [&](QWidget*, TSearchInfo& search, bool edit,
                                       const std::function<void()>&) {
        edited = edit;
        search.SearchKeyword = "new";
        return true;
    };
    TMainForm& form = fixture.Create();
    fixture.ShowActive();
    form.lvSearch->SelectOnly(0);
    form.lvSearch->setFocus();
    QVERIFY(form.ActManMain->Run("actSearchEdit"));
    QVERIFY(edited);
    QCOMPARE(form.lvSearch->model()->index(0, 1).data().toString(), QString("new"));
}

void SearchControlTest::deleteAsksAndRemovesStoppedSearchesOnly() {
    TMainWindowFixture fixture;
    fixture.AddSearch(5, "stopped");
    TSearchInfoPtr running = fixture.AddSearch(6, "running");
    fixture.AddPictures(5, 3);
    fixture.AddPictures(6, 2, 2000);
    // Search 6 is marked running before the window is built, so the window sees it as running from
    // the start.
    TMainWindowFixture::MarkRunning(running);
    TMainForm& form = fixture.Create();
    fixture.ShowActive();
    SelectRows(form, {0, 1});
    form.lvSearch->setFocus();
    QVERIFY(form.ActManMain->Run("actSearchDelete"));
    // The numbers count only search 5 and its 3 pictures. The running search 6 and its 2 pictures
    // are left out of the question and, below, out of the deletion.
    QCOMPARE(fixture.Boxes,
             QStringList{"Are you sure to delete selected 1 search(s) and 3 picture(s)?"});
    QCOMPARE(form.lvSearch->RowCount(), 1);
    QCOMPARE(form.lvSearch->Record(0)->SearchId, 6);
    QCOMPARE(fixture.Db->QueryInt("select count(*) from Search where SearchId = 5"), 0);
    QCOMPARE(fixture.Db->QueryInt("select count(*) from Picture where SearchId = 5"), 0);
    QCOMPARE(fixture.Db->QueryInt("select count(*) from Picture where SearchId = 6"), 2);
    QVERIFY(!FolderExists(5));
    QVERIFY(FolderExists(6));
    // The remaining row is selected and the picture list is emptied.
    QCOMPARE(form.lvSearch->SelectedRows(), std::vector<int>{0});
    QCOMPARE(form.lvPicData->Model()->Count(), 0);
}

void SearchControlTest::deleteAnsweredNoKeepsEverything() {
    TMainWindowFixture fixture;
    fixture.AddSearch(5, "stopped");
    fixture.AddPictures(5, 3);
    fixture.Answer = QMessageBox::No;
    TMainForm& form = fixture.Create();
    fixture.ShowActive();
    form.lvSearch->SelectOnly(0);
    form.lvSearch->setFocus();
    QVERIFY(form.ActManMain->Run("actSearchDelete"));
    QCOMPARE(fixture.Boxes.size(), 1);
    QCOMPARE(form.lvSearch->RowCount(), 1);
    QCOMPARE(fixture.Db->QueryInt("select count(*) from Picture"), 3);
    QVERIFY(FolderExists(5));
}

void SearchControlTest::stopReportsSearchesAndNewPictures() {
    TMainWindowFixture fixture;
    TSearchInfoPtr running = fixture.AddSearch(5, "running");
    fixture.AddSearch(6, "stopped");
    fixture.AddPictures(5, 1);
    TMainWindowFixture::MarkRunning(running);
    TMainForm& form = fixture.Create();
    fixture.ShowActive();
    // A nonzero speed is shown first, so the later "0 KB/s" proves that stopping reset the bar.
    form.ShowDownloadSpeed(9);
    // Two pictures arrive after the window counted the search's pictures.
    fixture.AddPicture(5, 3001, "late1");
    fixture.AddPicture(5, 3002, "late2");
    SelectRows(form, {0, 1});
    form.lvSearch->setFocus();
    QVERIFY(form.ActManMain->Run("actSearchStop"));
    // Both selected rows count as stopped, though only search 5 ran. The 2 downloaded pictures are
    // the two added after the window took its count: 3 stored minus the 1 it had seen.
    QCOMPARE(fixture.Boxes, QStringList{"2 search(s) stopped.\n2 picture(s) downloaded."});
    // Its crawl thread ends a moment later; until then the search still counts as running.
    QTRY_VERIFY(!IsSearchRunning(5));
    // PicNum is refreshed from the database: 1 + 2 = 3.
    QCOMPARE(form.lvSearch->Record(0)->PicNum, 3);
    // Delivers the events already posted to the form, so a queued speed update reaches the bar
    // before it is read.
    QCoreApplication::sendPostedEvents(&form);
    QCOMPARE(form.statPic->pbDLSpeed->format(), QString("0 KB/s"));
    // Nothing runs now: "Stop Search" is disabled, "Rebuild Database" enabled.
    form.ActManMain->UpdateAll();
    QVERIFY(!form.ActManMain->Find("actSearchStop")->isEnabled());
    QVERIFY(form.ActManMain->Find("actFileRebuildDB")->isEnabled());
}

void SearchControlTest::resumedSearchRunsUntilItsCrawlRunsOut() {
    TMainWindowFixture fixture;
    fixture.AddSearch(5, "cats");
    // One engine, reached through a proxy on a closed loopback port: every page fails
    // at once, so the crawl runs out by itself.
    IniOptions.UsePicSearch = IniOptions.UseYahoo = IniOptions.UseDitto = false;
    IniOptions.UseClipart = false;
    IniOptions.UseGoogle = true;
    IniOptions.Use = true;
    IniOptions.Host = "127.0.0.1";
    IniOptions.Port = 1;
    // A 500 ms timeout, 10 ms interval and a single retry let each refused connection give up
    // quickly.
    SetPageFetchTimingForTests(500, 10, 1);
    TMainForm& form = fixture.Create();
    fixture.ShowActive();
    form.lvSearch->SelectOnly(0);
    form.lvSearch->setFocus();
    QVERIFY(form.ActManMain->Run("actSearchResume"));
    // The thumbnails folder exists as soon as the resume command returns, before the crawl ends.
    QVERIFY(QDir(QString::fromStdString(GetStorageDir() + "5/thumbnails")).exists());
    form.ActManMain->UpdateAll();
    // Rebuild Database is disabled while any search runs. The check is an implication because the
    // failing crawl may already have finished by now.
    QVERIFY(!form.ActManMain->Find("actFileRebuildDB")->isEnabled() || !AnySearchRunning());
    // WM_SEARCHFINISHED arrives; the search no longer runs.
    QTRY_VERIFY_WITH_TIMEOUT(!AnySearchRunning(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!IsSearchRunning(5), 10000);
    form.ActManMain->UpdateAll();
    QVERIFY(form.ActManMain->Find("actFileRebuildDB")->isEnabled());
    QVERIFY(form.ActManMain->Find("actSearchResume")->isEnabled());
    SetPageFetchTimingForTests(PageTimeout * 1000, PageRetryInterval * 1000, PageRetryCount);
}

void SearchControlTest::doubleClickStopsRunningSearch() {
    TMainWindowFixture fixture;
    TSearchInfoPtr running = fixture.AddSearch(5, "running");
    TMainWindowFixture::MarkRunning(running);
    TMainForm& form = fixture.Create();
    fixture.ShowActive();
    form.lvSearch->SelectOnly(0);
    const QRect cell = form.lvSearch->visualRect(form.lvSearch->model()->index(0, 1));
    // Press and release first put the cell under the mouse before the double click. Stopping
    // completes on the crawl's side, hence the polling wait below.
    QTest::mousePress(form.lvSearch->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseRelease(form.lvSearch->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(form.lvSearch->viewport(), Qt::LeftButton, {}, cell.center());
    QTRY_VERIFY(!IsSearchRunning(5));
}

void SearchControlTest::stoppingSearchShowsItAndResumeWaitsForIt() {
    TMainWindowFixture fixture;
    // Set before constructing TSiteHarvest, whose Db() reads it.
    TSiteHarvest::Fixture = &fixture;
    TSiteHarvest harvest(fixture);
    harvest.Site.Publish(*harvest.Search, nullptr);
    // Installed before the search is resumed, so the first picture the crawl hands over is held.
    THandOffHold hold;
    TMainForm& form = fixture.Create();
    fixture.ShowActive();
    form.lvSearch->SelectOnly(0);
    form.lvSearch->setFocus();
    QVERIFY(form.ActManMain->Run("actSearchResume"));
    // The crawl has now handed over its first picture and is blocked in the hook. Image 0 is the
    // one shown while it runs.
    QTRY_COMPARE_WITH_TIMEOUT(hold.HandOffs(), 1, 30000);
    QCOMPARE(StateImage(form), 0);

    // Stopped while its crawl hands a picture over: the crawl has not ended yet.
    QVERIFY(form.ActManMain->Run("actSearchStop"));
    // The stop has returned, but the crawl thread is still blocked, so the search counts as
    // running. Its row now shows image 2, and resume and delete are both enabled.
    QVERIFY(IsSearchRunning(5));
    QCOMPARE(StateImage(form), 2);
    QVERIFY(Enabled(form, "actSearchResume"));
    QVERIFY(Enabled(form, "actSearchDelete"));
    // Resumed now, the search waits for its stopped crawl instead of starting a second one.
    QVERIFY(form.ActManMain->Run("actSearchResume"));
    // The second resume only marks the search Waiting. Image 2 remains, resume becomes disabled
    // and stop enabled, and there is still exactly one crawl thread.
    QCOMPARE(SearchRunState(5), TSearchRunState::Waiting);
    QCOMPARE(StateImage(form), 2);
    QVERIFY(!Enabled(form, "actSearchResume"));
    QVERIFY(Enabled(form, "actSearchStop"));
    QCOMPARE(RunningSearches["5"]->Threads.size(), size_t(1));

    // Once the stopped crawl has ended, the waiting start runs to the end of the site.
    hold.Release();
    // Four requests are expected. Page 0 is asked for twice, once cut by the stop and once by the
    // waiting start, then pages 1 and 2. After that the search ends and shows image 1.
    QTRY_COMPARE_WITH_TIMEOUT(harvest.Site.RequestedPages("google").size(), size_t(4), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!IsSearchRunning(5), 30000);
    QCOMPARE(StateImage(form), 1);
    // The page cut by the stop was asked for again, and no picture is stored twice.
    QCOMPARE(harvest.Site.RequestedPages("google"), std::vector<int>({0, 0, 1, 2}));
    QCOMPARE(harvest.Rows(), 4);
    // The re-fetched page 0 offers a1 to a3 again. Four rows with four distinct thumbnails show
    // that none of them was stored a second time.
    QCOMPARE(harvest.Rows("distinct ThumbUrl"), 4);
}

void SearchControlTest::deleteRightAfterStopLeavesNoRowAndNoFile() {
    TMainWindowFixture fixture;
    TSiteHarvest::Fixture = &fixture;
    TSiteHarvest harvest(fixture);
    // One transfer at a time: pictures wait in the queue while a source is under way.
    DownloadPool.SetPoolSize(1);
    harvest.Site.HoldPage(1);
    harvest.Site.Publish(*harvest.Search, nullptr);
    TMainForm& form = fixture.Create();
    fixture.ShowActive();
    form.lvSearch->SelectOnly(0);
    form.lvSearch->setFocus();
    QVERIFY(form.ActManMain->Run("actSearchResume"));
    // The crawl is blocked on held page 1 and one transfer is running. Stop and delete now hit a
    // search that still has work in flight.
    QTRY_COMPARE_WITH_TIMEOUT(harvest.Site.HeldCount(), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(DownloadPool.Counts().Running, 1, 30000);

    QVERIFY(form.ActManMain->Run("actSearchStop"));
    QVERIFY(form.ActManMain->Run("actSearchDelete"));
    QVERIFY(fixture.Boxes.last().startsWith("Are you sure to delete selected 1 search(s)"));
    QCOMPARE(form.lvSearch->RowCount(), 0);
    // Deletion finishes in the background. Only once the pending flag clears are the database and
    // folder checked.
    QTRY_VERIFY_WITH_TIMEOUT(!IsSearchDeletionPending(5), 30000);
    QCOMPARE(fixture.Db->QueryInt("select count(*) from Search"), 0);
    QCOMPARE(harvest.Rows(), 0);
    QVERIFY(!FolderExists(5));

    // The held page answers and slow sources are still being sent: nothing comes back.
    harvest.Site.ReleaseHeldPages();
    // The wait gives the released page and the slow sources time to deliver. No row, folder or
    // active transfer may reappear afterwards.
    QTest::qWait(1500);
    QCOMPARE(harvest.Rows(), 0);
    QVERIFY(!FolderExists(5));
    QCOMPARE(DownloadPool.Counts().Active, 0);
    DownloadPool.SetPoolSize(10);
}

void SearchControlTest::searchRunningElsewhereIsShownAndRefused() {
    TMainWindowFixture fixture;
    fixture.AddSearch(5, "Owls");
    // Another Kestra's lease, lasting far beyond the test by the catalog's clock.
    fixture.Db->Exec("insert into SearchLease (SearchId, Machine, ProcessId, LeaseUntil) "
                     "values (5, 'far-desk', 42, 1e12)");
    TMainForm& form = fixture.Create();
    fixture.ShowActive();
    const QString name = form.lvSearch->model()->index(0, 2).data().toString();
    QVERIFY2(name.contains("running on far-desk"), qPrintable(name));
    form.lvSearch->SelectOnly(0);
    form.lvSearch->setFocus();
    // Run reports the command as executed even though the search is refused. One box gives the
    // reason, nothing starts locally and the lease row is untouched.
    QVERIFY(form.ActManMain->Run("actSearchResume"));
    QCOMPARE(fixture.Boxes.size(), 1);
    QVERIFY2(fixture.Boxes.front().contains("is running on far-desk"),
             qPrintable(fixture.Boxes.front()));
    QVERIFY(!IsSearchRunning(5));
    QCOMPARE(fixture.Db->QueryText("select Machine from SearchLease"), std::string("far-desk"));

    // Nor is it deleted from under that machine, which would go on storing its pictures; no
    // question is asked about deleting nothing.
    fixture.Boxes.clear();
    // Delete is refused with one message and no confirmation, and the search stays both in the
    // catalog and in the list.
    QVERIFY(form.ActManMain->Run("actSearchDelete"));
    QCOMPARE(fixture.Boxes.size(), 1);
    QVERIFY2(fixture.Boxes.front().contains("cannot be deleted here"),
             qPrintable(fixture.Boxes.front()));
    QCOMPARE(fixture.Db->QueryInt("select count(*) from Search"), 1LL);
    QCOMPARE(form.lvSearch->RowCount(), 1);
}

void SearchControlTest::sharedKeyReachesCommandByFocus_data() {
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<bool>("focusSearchList");
    QTest::addColumn<QString>("command");
    // The same key runs a different command depending on focus: Del deletes a search or a picture,
    // and Ctrl+Shift+G edits the search or goes to the picture's URL.
    QTest::newRow("Del in the search list")
        << QKeySequence(Qt::Key_Delete) << true << "actSearchDelete";
    QTest::newRow("Del in the picture list")
        << QKeySequence(Qt::Key_Delete) << false << "actPicDelete";
    QTest::newRow("Ctrl+Shift+G in the search list")
        << QKeySequence("Ctrl+Shift+G") << true << "actSearchEdit";
    QTest::newRow("Ctrl+Shift+G in the picture list")
        << QKeySequence("Ctrl+Shift+G") << false << "actPicGotoUrl";
}

void SearchControlTest::sharedKeyReachesCommandByFocus() {
    QFETCH(QKeySequence, key);
    QFETCH(bool, focusSearchList);
    QFETCH(QString, command);
    TMainWindowFixture fixture;
    fixture.AddSearch(5, "stopped");
    fixture.AddPicture(5, 1001, "a", 10, "http://pics.example/a.jpg", "http://pics.example/");
    // Answering No means the search-delete confirmation removes nothing.
    fixture.Answer = QMessageBox::No;
    QStringList ran;
    for (const char* name : {"actPicDelete", "actPicGotoUrl"})
        MainFormHooks().Commands[name] = [&ran, name](TPicturePages&) { ran << name; };
    // The dialog hook records that it opened and cancels, so the edit changes nothing.
    MainFormHooks().SearchDialog = [&ran](QWidget*, TSearchInfo&, bool,
                                          const std::function<void()>&) {
        ran << "search dialog";
        return false;
    };
    TMainForm& form = fixture.Create();
    fixture.ShowActive();
    form.lvSearch->SelectOnly(0);
    // A search and a picture are both selected, so both commands of each pair could run. Only the
    // focus decides which one the key reaches.
    form.lvPicData->SetSelected(0, true);
    QWidget* target =
        focusSearchList ? static_cast<QWidget*>(form.lvSearch) : form.lvPicData->ActiveView();
    target->setFocus();
    QVERIFY(target->hasFocus());
    // key[0] is the first chord of the sequence. keyClick takes its key and modifiers separately.
    QTest::keyClick(target, key[0].key(), key[0].keyboardModifiers());
    QCOMPARE(form.ActManMain->LastExecuted(), command);
    // Each command's own effect is checked too: search delete shows one box, search edit opens the
    // dialog, and a picture command records its name.
    if (command == "actSearchDelete")
        QCOMPARE(fixture.Boxes.size(), 1);
    else if (command == "actSearchEdit")
        QCOMPARE(ran, QStringList{"search dialog"});
    else
        QCOMPARE(ran, QStringList{command});
}

void SearchControlTest::keyWithoutEnabledCommandReachesControl() {
    TMainWindowFixture fixture;
    fixture.AddSearch(5, "stopped");
    fixture.AddPictures(5, 2);
    bool deleted = false;
    MainFormHooks().Commands["actPicDelete"] = [&](TPicturePages&) { deleted = true; };
    TMainForm& form = fixture.Create();
    fixture.ShowActive();
    // Nothing selected: neither delete command is enabled.
    form.lvSearch->setFocus();
    QTest::keyClick(form.lvSearch, Qt::Key_Delete);
    // With nothing selected, Del runs no command, so LastExecuted stays empty.
    QCOMPARE(form.ActManMain->LastExecuted(), QString());
    // A picture is selected, but the page number box keeps the keys it edits with.
    form.lvSearch->SelectOnly(0);
    form.lvPicData->SetSelected(0, true);
    form.edtPicPageNum->setFocus();
    form.edtPicPageNum->setText("12");
    // The cursor sits before "12", so Delete removes the "1" and leaves "2". The key reached the
    // box even though picture delete was enabled, and picture delete did not run.
    form.edtPicPageNum->setCursorPosition(0);
    QTest::keyClick(form.edtPicPageNum, Qt::Key_Delete);
    QCOMPARE(form.edtPicPageNum->text(), QString("2"));
    QVERIFY(!deleted);
}

void SearchControlTest::navigationKeysTurnPagesInList() {
    TMainWindowFixture fixture;
    fixture.AddSearch(5, "birds");
    fixture.AddPictures(5, 45);
    TMainForm& form = fixture.Create();
    fixture.ShowActive();
    form.lvSearch->SelectOnly(0);
    QWidget* list = form.lvPicData->ActiveView();
    list->setFocus();
    // From page 1, PageDown goes to page 2 and End to page 3. Three pages for 45 pictures means a
    // page size between 15 and 22. Home returns to page 1.
    QTest::keyClick(list, Qt::Key_PageDown);
    QCOMPARE(form.Pages->CurrentPage, 2);
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(form.Pages->CurrentPage, 3);
    QCOMPARE(form.ActManMain->LastExecuted(), QString("actNavLast"));
    QTest::keyClick(list, Qt::Key_Home);
    QCOMPARE(form.Pages->CurrentPage, 1);
}

void SearchControlTest::openFolderAndHelpGoToTheDesktop() {
    TMainWindowFixture fixture;
    fixture.AddSearch(5, "birds");
    std::vector<std::string> opened;
    // The runner records each target instead of opening it. It is cleared again before the
    // comparison.
    SetShellOpenRunner([&](const std::string& target) { opened.push_back(target); });
    TMainForm& form = fixture.Create();
    fixture.ShowActive();
    form.lvSearch->SelectOnly(0);
    form.lvSearch->setFocus();
    QVERIFY(form.ActManMain->Run("actSearchOpenFolder"));
    QVERIFY(form.ActManMain->Run("actHelpHome"));
    QVERIFY(form.ActManMain->Run("actHelpEmailUs"));
    SetShellOpenRunner({});
    // The folder target is the storage dir plus "5/". The two help targets are built on MakerHost.
    QCOMPARE(opened, (std::vector<std::string>{GetStorageDir() + "5/",
                                               std::string(MakerHost) + "/kestra/index.htm?Kestra",
                                               std::string(MakerHost) + "/support.html"}));
    // Without the focus in the search list the folder command is disabled.
    form.lvPicData->ActiveView()->setFocus();
    // Run returns false for a disabled command, which is the case here once the focus has left the
    // search list.
    QVERIFY(!form.ActManMain->Run("actSearchOpenFolder"));
}

// QTEST_MAIN supplies main, which creates the application and runs the slots. The moc include is
// needed because a Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(SearchControlTest)
#include "SearchControlTest.moc"
#include "database/SearchStore.h"
