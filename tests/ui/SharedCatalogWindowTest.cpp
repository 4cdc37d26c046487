// The window over a catalog on the tests' own PostgreSQL server that another program writes
// too. Another program is a connection of its own under another program's name (as each
// Kestra names its connections), or a real process (programs/SharedCatalogWorker.cpp) that
// runs a search under its lease. What it changes reaches the window without a restart: a
// search it adds appears, one it deletes goes (unless it runs here), the pictures it stores
// in the shown search come onto the page, a search it runs shows as running there and is
// refused here, and every row holds the search's settings as the catalog has them. The
// user's choices stay: the selected search and pictures stay selected.
// What this window wrote itself refreshes nothing.
#include "LatencyProbe.h"
#include "MainWindowFixture.h"
#include "TestPostgres.h"
#include "core/MachineName.h"
#include "database/SearchStore.h"
#include "ui/CatalogWatch.h"
#include "ui/PictureCommands.h"
#include "ui/PictureListView.h"
#include "ui/PicturePages.h"
#include "ui/SearchListPane.h"

#include <QLabel>
#include <QProcess>
#include <QSignalSpy>

namespace {
constexpr int Patience = 30000; // ms; only reached when something hangs
constexpr int WatchMs = 100;    // the watch's interval here, instead of the program's 3 s
const std::string OtherProgram = "Kestra:far-desk:42";

// Runs sql in one transaction of another program's connection.
void OtherWrites(const TTestDatabase& db, const std::string& sql) {
    db.Exec("begin; set local application_name = '" + OtherProgram + "'; " + sql + " commit;");
}

QStringList SearchNames(TMainForm& form) {
    QStringList names;
    for (int row = 0; row < form.lvSearch->RowCount(); ++row)
        names << form.lvSearch->model()->index(row, 2).data().toString();
    return names;
}

QStringList PageNames(TMainForm& form) {
    QStringList names;
    const TPictureListModel* model = form.lvPicData->Model();
    for (int row = 0; row < model->Count(); ++row)
        names << model->Item(row).Caption;
    names.sort();
    return names;
}

QStringList SelectedPictures(TMainForm& form) {
    QStringList names;
    for (int row : form.lvPicData->SelectedRows())
        names << form.lvPicData->Model()->Item(row).Caption;
    return names;
}

// The searches whose rows differ from the catalog's in a setting a start reads.
QStringList StaleRecords(TMainForm& form) {
    QStringList stale;
    for (const TSearchInfoPtr& shown : form.lvSearch->Model()->Records()) {
        const TSearchInfoPtr stored = GetSearchById(shown->SearchId).ValueOr(nullptr);
        if (stored &&
            (shown->SearchName != stored->SearchName ||
             shown->SearchKeyword != stored->SearchKeyword || shown->FilterId != stored->FilterId ||
             shown->DownloadType != stored->DownloadType ||
             shown->MatureType != stored->MatureType || shown->KeepTime != stored->KeepTime ||
             shown->KeepStructure != stored->KeepStructure ||
             shown->PicNamePattern != stored->PicNamePattern))
            stale << QString::fromStdString(shown->SearchName);
    }
    return stale;
}

int RowOfPicture(TMainForm& form, const QString& name) {
    const TPictureListModel* model = form.lvPicData->Model();
    for (int row = 0; row < model->Count(); ++row)
        if (model->Item(row).Caption == name)
            return row;
    return -1;
}

// Searches 5 "owls" (pictures p001 to p003, shown, p002 selected) and 6 "hawks", in a window
// whose watch has read the catalog's mark once.
struct TSharedWindow {
    TSharedWindow() : Fixture(TCatalogKind::PostgreSQL) {
        Fixture.AddSearch(5, "owls");
        Fixture.AddSearch(6, "hawks");
        Fixture.AddPictures(5, 3);
        InstallPictureCommands(); // as the program's start does
        TMainForm& form = Fixture.Create();
        Watch = form.findChild<TCatalogWatch*>();
        QVERIFY(Watch);
        Reads = std::make_unique<QSignalSpy>(Watch, &TCatalogWatch::MarkRead);
        Changes = std::make_unique<QSignalSpy>(Watch, &TCatalogWatch::CatalogChanged);
        PageChanges = std::make_unique<QSignalSpy>(Watch, &TCatalogWatch::SearchChanged);
        Fixture.ShowActive();
        form.lvSearch->SelectOnly(0);
        QCOMPARE(form.CurrentSearchId(), 5);
        form.lvPicData->SetSelected(RowOfPicture(form, "p002"), true);
        QCOMPARE(SelectedPictures(form), QStringList{"p002"});
        // The first mark reloads the lists (what was written since the window read them).
        QTRY_VERIFY_WITH_TIMEOUT(Reads->count() > 0, Patience);
        QCOMPARE(Changes->count(), 1);
        QCOMPARE(SelectedPictures(form), QStringList{"p002"});
        Changes->clear();
        PageChanges->clear();
    }
    TMainForm& Form() { return *Fixture.Form; }
    // Waits until the watch has read the mark twice more: the second read began after now.
    void WaitForTwoReads() {
        const int from = Reads->count();
        QTRY_VERIFY_WITH_TIMEOUT(Reads->count() >= from + 2, Patience);
    }

    TMainWindowFixture Fixture;
    TCatalogWatch* Watch = nullptr;
    std::unique_ptr<QSignalSpy> Reads, Changes, PageChanges;
};
} // namespace

class SharedCatalogWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void otherProgramsWritesShow_data();
    void otherProgramsWritesShow();
    void searchAnotherProcessRunsIsRefusedUntilItsLeaseEnds();
    void ownWritesRefreshNothing();
};

void SharedCatalogWindowTest::initTestCase() {
    if (!TTestPostgres::Available())
        QSKIP(TTestPostgres::MissingReason().c_str());
    TCatalogWatch::SetDefaultInterval(WatchMs);
}

void SharedCatalogWindowTest::cleanupTestCase() {
    TCatalogWatch::SetDefaultInterval(3000);
}

void SharedCatalogWindowTest::otherProgramsWritesShow_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("hawksRunHere");
    QTest::addColumn<QStringList>("searches");
    QTest::addColumn<QStringList>("page");
    QTest::addColumn<int>("shown"); // the current search afterwards
    const QStringList both{"owls name", "hawks name"};
    const QStringList owls{"p001", "p002", "p003"};
    QTest::newRow("a search added")
        << "insert into Search (SearchId, SearchName, SearchKeyword) values (7, 'kites name', "
           "'kites');"
        << false << QStringList{"owls name", "hawks name", "kites name"} << owls << 5;
    QTest::newRow("a search deleted") << "delete from Search where SearchId = 6;" << false
                                      << QStringList{"owls name"} << owls << 5;
    QTest::newRow("a search deleted that runs here")
        << "delete from Search where SearchId = 6;" << true << both << owls << 5;
    QTest::newRow("the shown search deleted")
        << "delete from Picture where SearchId = 5; delete from Search where SearchId = 5;" << false
        << QStringList{"hawks name"} << QStringList{} << 0;
    QTest::newRow("pictures stored in the shown search")
        << QString::fromStdString(TMainWindowFixture::PictureInsert(5, 2001, "q001", 1) +
                                  TMainWindowFixture::PictureInsert(5, 2002, "q002", 1))
        << false << both << QStringList{"p001", "p002", "p003", "q001", "q002"} << 5;
    QTest::newRow("a search's settings changed")
        << "update Search set SearchName = 'hawks renamed', SearchKeyword = 'harriers', "
           "FilterId = 4, DownloadType = 1, MatureType = 2, KeepTime = 1 where SearchId = 6;"
        << false << QStringList{"owls name", "hawks renamed"} << owls << 5;
    QTest::newRow("a search leased")
        << "insert into SearchLease (SearchId, Machine, ProcessId, LeaseUntil) values (6, "
           "'far-desk', 42, 1e12);"
        << false << QStringList{"owls name", "hawks name  (running on far-desk)"} << owls << 5;
}

void SharedCatalogWindowTest::otherProgramsWritesShow() {
    QFETCH(QString, sql);
    QFETCH(bool, hawksRunHere);
    QFETCH(QStringList, searches);
    QFETCH(QStringList, page);
    QFETCH(int, shown);
    TSharedWindow window;
    if (QTest::currentTestFailed())
        return;
    TMainForm& form = window.Form();
    if (hawksRunHere)
        TMainWindowFixture::MarkRunning(form.lvSearch->Record(1));
    // Thumbnails of pictures another program stores lie in the shared storage folder.
    for (int id : {2001, 2002})
        window.Fixture.WriteThumbnail(5, id);
    TLatencyProbe probe;
    OtherWrites(*window.Fixture.Db, sql.toStdString());
    QTRY_VERIFY_WITH_TIMEOUT(window.Changes->count() > 0, Patience);
    QCOMPARE(SearchNames(form), searches);
    QTRY_COMPARE_WITH_TIMEOUT(PageNames(form), page, Patience);
    QCOMPARE(form.CurrentSearchId(), shown);
    QCOMPARE(form.Pages->PictureCount, int(page.size()));
    QCOMPARE(StaleRecords(form), QStringList());
    // The figure for the record, not a check: speed is the benchmarks' business.
    qInfo("longest wait of the window thread: %.1f ms", probe.LongestMs());
    // What the user chose stays chosen.
    if (shown == 5) {
        QCOMPARE(form.lvSearch->SelectedRows(), std::vector<int>{0});
        QCOMPARE(SelectedPictures(form), QStringList{"p002"});
    } else {
        QVERIFY(form.lvSearch->SelectedRows().empty());
        QVERIFY(form.lvPicData->SelectedRows().empty());
    }
    // The idle crawl ends while its catalog is still there.
    TMainWindowFixture::StopIdleCrawls();
    QTRY_VERIFY_WITH_TIMEOUT(!AnySearchRunning(), Patience);
}

// A real process runs search 6 under its lease: the row says where, a start here is refused
// with the reason and takes nothing; once the process is gone its lease runs out, and the
// row shows the search free.
void SharedCatalogWindowTest::searchAnotherProcessRunsIsRefusedUntilItsLeaseEnds() {
    TSharedWindow window;
    if (QTest::currentTestFailed())
        return;
    TMainForm& form = window.Form();
    QProcess worker;
    worker.start(
        KESTRA_SHARED_CATALOG_WORKER,
        {QString::fromStdString(window.Fixture.Db->Catalog().Describe()), "6", "1000", "2", "50"});
    QVERIFY(worker.waitForStarted(Patience));
    QVERIFY(worker.waitForReadyRead(Patience)); // its first page is stored
    const QString running =
        QString::fromStdString("hawks name  (running on " + MachineName() + ")");
    QTRY_COMPARE_WITH_TIMEOUT(SearchNames(form), QStringList({"owls name", running}), Patience);
    form.lvSearch->SelectOnly(1);
    form.lvSearch->setFocus();
    window.Fixture.Boxes.clear();
    QVERIFY(form.ActManMain->Run("actSearchResume"));
    QCOMPARE(window.Fixture.Boxes.size(), 1);
    QVERIFY2(window.Fixture.Boxes.front().contains("is running in another Kestra on this machine"),
             qPrintable(window.Fixture.Boxes.front()));
    QVERIFY(!IsSearchRunning(6));
    worker.kill();
    QVERIFY(worker.waitForFinished(Patience));
    QTRY_COMPARE_WITH_TIMEOUT(SearchNames(form), QStringList({"owls name", "hawks name"}),
                              Patience);
}

// The window deletes a picture of the shown search and the program stores a search: the
// watch reads on and refreshes nothing, and the selection stays.
void SharedCatalogWindowTest::ownWritesRefreshNothing() {
    TSharedWindow window;
    if (QTest::currentTestFailed())
        return;
    TMainForm& form = window.Form();
    form.lvPicData->SetSelected(RowOfPicture(form, "p002"), false);
    form.lvPicData->SetSelected(RowOfPicture(form, "p003"), true);
    form.lvPicData->ActiveView()->setFocus();
    QVERIFY(form.ActManMain->Run("actPicDelete"));
    QCOMPARE(window.Fixture.Boxes, QStringList{"Are you sure to delete selected picture(s)?"});
    QCOMPARE(PageNames(form), QStringList({"p001", "p002"}));
    form.lvPicData->SetSelected(RowOfPicture(form, "p001"), true);
    window.Fixture.AddSearch(7, "kites");
    window.WaitForTwoReads();
    QCOMPARE(window.Changes->count(), 0);
    QCOMPARE(window.PageChanges->count(), 0);
    QCOMPARE(SearchNames(form), QStringList({"owls name", "hawks name"}));
    QCOMPARE(SelectedPictures(form), QStringList{"p001"});
}

QTEST_MAIN(SharedCatalogWindowTest)
#include "SharedCatalogWindowTest.moc"
