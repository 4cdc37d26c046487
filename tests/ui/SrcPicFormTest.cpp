// The picture viewer over a real main window: stepping through a page and across page ends,
// the slide show and its rules, the picture it shows (source, thumbnail file, cached
// thumbnail), the status panels, deleting, and closing back to the main window.
#include "MainWindowFixture.h"

#include "ui/PictureArea.h"
#include "ui/PictureDecoder.h"
#include "ui/PictureListView.h"
#include "ui/SearchListPane.h"
#include "ui/SrcPicForm.h"

#include <QAction>
#include <QTimer>
#include <QWheelEvent>
#include <filesystem>

namespace {
// Drives the picture viewer through its actions, slide show timer, mouse and decoder over a main
// window that TMainWindowFixture fills with seven pictures in one search, three to a page. Open
// creates and shows the main window, selects the search and a picture row and builds the viewer
// over form.Pages, so the viewer's page turns show up in CurrentPage. Actions run by name through
// ActManSrc->Run, whose result says whether the action was enabled, or through their Execute
// methods and the timer slot, which skips the enable check and the wait. Qt Test calls init and
// cleanup around every test, so each one starts fresh.
constexpr int SearchId = 5;

// Refreshes the enabled state of the viewer's actions first, so the answer matches the picture and
// page now in view rather than the state the action last had.
bool Enabled(TFrmSrcPic& viewer, QAction* action) {
    viewer.ActManSrc->UpdateAll();
    return action->isEnabled();
}

// Panel 1 of the status bar holds the name of the picture in view; it is empty when the page has
// no picture left.
QString ShownName(const TFrmSrcPic& viewer) {
    return viewer.PanelText(1);
}

// Sends one vertical wheel turn of delta at a point inside target and delivers it at once; in
// these tests -120 steps to the next picture and 120 to the previous one.
void Wheel(QWidget* target, int delta) {
    QWheelEvent event(QPointF(10, 10), target->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &event);
}
} // namespace

// Qt Test runs each private slot as a test in declaration order, and a slot ending in _data
// supplies the rows for the slot of the same name.
class SrcPicFormTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void stepsThroughPagesBothWays();
    void firstAndLastTurnToEndPages();
    void navigationRulesAtTheEnds_data();
    void navigationRulesAtTheEnds();
    void slideShowAdvancesAndLocksNavigation();
    void slideShowStopsAtLastPicture();
    void slideShowNeedsStoppedSearch();
    void showsSourceThenThumbnailFileThenCachedThumbnail();
    void staleDecodedPictureIsDropped();
    void pictureIsCentredAndNeverEnlarged_data();
    void pictureIsCentredAndNeverEnlarged();
    void statusPanelsDescribePicture_data();
    void statusPanelsDescribePicture();
    void deleteAsksAndMovesOn();
    void deletingLastItemOfPageLeavesEmptyArea();
    void mainWindowHiddenWhileOpen();

private:
    // Page 1 of the search (three pictures a page), with row selected.
    TFrmSrcPic& Open(int row, bool slideShow = false);
    // The row counts from the top of the page the main window currently shows, because the list
    // model holds only that page.
    TPictureItem& Item(int row) { return Fixture_->Form->lvPicData->Model()->Item(row); }
    // Gives p001 a source file of 200 x 100; answers the search's folder.
    std::string AddSourceToFirst();

    // Rebuilt in init for every test.
    std::unique_ptr<TMainWindowFixture> Fixture_;
    // Kept so slideShowNeedsStoppedSearch can mark this search as running.
    TSearchInfoPtr Search_;
    // Owned here so the viewer lives until cleanup; each call to Open replaces any earlier viewer.
    std::unique_ptr<TFrmSrcPic> Viewer_;
};

void SrcPicFormTest::initTestCase() {
    // The fixture saves options key by key; a memory-backed folder keeps that quick.
    if (QFileInfo("/dev/shm").isWritable())
        qputenv("TMPDIR", "/dev/shm");
}

// Seven pictures at three a page give the pages p001 to p003, p004 to p006 and p007 alone, which
// every expected page number below relies on. An interval of 4 appears as the 4000 ms timer
// interval.
void SrcPicFormTest::init() {
    Fixture_ = std::make_unique<TMainWindowFixture>();
    Search_ = Fixture_->AddSearch(SearchId, "cats");
    Fixture_->AddPictures(SearchId, 7); // p001 to p007: pages of 3, 3 and 1
    IniOptions.PicPerPage = 3;
    IniOptions.IntervalSlideShow = 4;
}

// The viewer goes first because it was built over the pages object of the fixture's main window.
void SrcPicFormTest::cleanup() {
    Viewer_.reset();
    Fixture_.reset();
}

// The main window is shown before the viewer is built, so mainWindowHiddenWhileOpen can see the
// viewer hide it. The selected row becomes the first picture shown, and slideShow starts the show
// during construction.
TFrmSrcPic& SrcPicFormTest::Open(int row, bool slideShow) {
    TMainForm& form = Fixture_->Create();
    form.show();
    form.lvSearch->SelectOnly(0);
    form.lvPicData->SetSelected(row, true);
    Viewer_ = std::make_unique<TFrmSrcPic>(*form.Pages, slideShow);
    return *Viewer_;
}

// The folder is the storage folder followed by the search id. qFatal ends the whole run, since
// every later check depends on the file.
std::string SrcPicFormTest::AddSourceToFirst() {
    const std::string folder = GetStorageDir() + std::to_string(SearchId) + "/";
    if (!WriteWholeFile(folder + "p001.jpg", MakeJpeg(200, 100, 3000)))
        qFatal("cannot write the source of p001");
    // The row is changed before Open, so the main window loads it with the file name already set.
    Fixture_->Db->Exec("update Picture set SaveAs = 'p001.jpg', SrcPicDownloadDate = 45001 "
                       "where PicName = 'p001'");
    return folder;
}

void SrcPicFormTest::stepsThroughPagesBothWays() {
    TFrmSrcPic& viewer = Open(0);
    TMainForm& form = *Fixture_->Form;
    QCOMPARE(ShownName(viewer), QString("p001"));
    QCOMPARE(viewer.windowTitle(), QString("p001 - Kestra"));
    const QStringList forward = {"p002", "p003", "p004", "p005", "p006", "p007"};
    // The page of each picture in forward: p002 and p003 on page 1, p004 to p006 on page 2, and
    // p007 alone on page 3.
    const int forwardPages[] = {1, 1, 2, 2, 2, 3};
    for (int step = 0; step < forward.size(); ++step) {
        QVERIFY(viewer.ActManSrc->Run("actNavNext"));
        QCOMPARE(ShownName(viewer), forward[step]);
        QCOMPARE(form.Pages->CurrentPage, forwardPages[step]);
        // Exactly one row stays selected in the main window's list after each step, page turns
        // included.
        QCOMPARE(form.lvPicData->SelectedRows().size(), size_t(1));
    }
    // The last picture of the last page: "Next" is disabled and does nothing.
    QVERIFY(!viewer.ActManSrc->Run("actNavNext"));
    QCOMPARE(ShownName(viewer), QString("p007"));
    const QStringList backward = {"p006", "p005", "p004", "p003", "p002", "p001"};
    const int backwardPages[] = {2, 2, 2, 1, 1, 1};
    for (int step = 0; step < backward.size(); ++step) {
        QVERIFY(viewer.ActManSrc->Run("actNavPrev"));
        QCOMPARE(ShownName(viewer), backward[step]);
        QCOMPARE(form.Pages->CurrentPage, backwardPages[step]);
    }
    // p001 is the first picture of page 1, so Previous is disabled there.
    QVERIFY(!viewer.ActManSrc->Run("actNavPrev"));
    // The mouse wheel runs the same commands.
    Wheel(viewer.ImgSrcPic, -120);
    QCOMPARE(ShownName(viewer), QString("p002"));
    Wheel(viewer.ImgSrcPic, 120);
    QCOMPARE(ShownName(viewer), QString("p001"));
}

void SrcPicFormTest::firstAndLastTurnToEndPages() {
    // Opening on p002 shows that Last and First turn to other pages instead of moving only within
    // the current one.
    TFrmSrcPic& viewer = Open(1);
    TMainForm& form = *Fixture_->Form;
    QVERIFY(viewer.ActManSrc->Run("actNavLast"));
    QCOMPARE(form.Pages->CurrentPage, 3);
    QCOMPARE(ShownName(viewer), QString("p007"));
    QVERIFY(viewer.ActManSrc->Run("actNavFirst"));
    QCOMPARE(form.Pages->CurrentPage, 1);
    QCOMPARE(ShownName(viewer), QString("p001"));
    // On page 1 the main window's "First" is disabled: the viewer still goes to the first
    // picture of the page shown.
    QVERIFY(viewer.ActManSrc->Run("actNavNext"));
    QVERIFY(viewer.ActManSrc->Run("actNavFirst"));
    QCOMPARE(ShownName(viewer), QString("p001"));
}

void SrcPicFormTest::navigationRulesAtTheEnds_data() {
    QTest::addColumn<int>("lastSteps"); // how often "Next" runs after opening on p001
    QTest::addColumn<bool>("prev");
    QTest::addColumn<bool>("next");
    // With no steps the viewer stays on p001, the very first picture, so only Previous is off.
    QTest::newRow("first of page 1") << 0 << false << true;
    // Two steps reach p003, the last picture of page 1; Next stays on because page 2 follows.
    QTest::newRow("last of page 1") << 2 << true << true;
    // Six steps reach p007, alone on page 3 and the last picture of all.
    QTest::newRow("first of page 3, last picture") << 6 << true << false;
}

void SrcPicFormTest::navigationRulesAtTheEnds() {
    QFETCH(int, lastSteps);
    TFrmSrcPic& viewer = Open(0);
    // The Execute method is called directly, so the steps are taken whatever the enable rules say.
    for (int step = 0; step < lastSteps; ++step)
        viewer.actNavNextExecute();
    QTEST(Enabled(viewer, viewer.actNavPrev), "prev");
    QTEST(Enabled(viewer, viewer.actNavNext), "next");
    QVERIFY(Enabled(viewer, viewer.actNavFirst));
    QVERIFY(Enabled(viewer, viewer.actNavLast));
    QVERIFY(Enabled(viewer, viewer.actNavSlideShow));
    QVERIFY(Enabled(viewer, viewer.actFileClose));
}

void SrcPicFormTest::slideShowAdvancesAndLocksNavigation() {
    // Opening with slideShow true starts the show at once, on p002.
    TFrmSrcPic& viewer = Open(1, true);
    QVERIFY(viewer.IsSlideShow());
    QVERIFY(viewer.tmrSlideShow->isActive());
    // The IntervalSlideShow of 4 set in init becomes 4000 ms.
    QCOMPARE(viewer.tmrSlideShow->interval(), 4000);
    viewer.ActManSrc->UpdateAll();
    QVERIFY(viewer.actNavSlideShow->isChecked());
    // While the show runs, each of the four step commands is refused.
    for (const char* name : {"actNavPrev", "actNavNext", "actNavFirst", "actNavLast"})
        QVERIFY2(!viewer.ActManSrc->Run(name), name);
    // Neither wheel turn moves the picture during the show.
    Wheel(viewer.ImgSrcPic, -120);
    Wheel(viewer.ImgSrcPic, 120);
    QCOMPARE(ShownName(viewer), QString("p002"));
    // The timer moves on, across the page end too.
    viewer.tmrSlideShowTimer();
    QCOMPARE(ShownName(viewer), QString("p003"));
    // The slot is called directly instead of waiting 4 seconds; this tick goes from p003, the last
    // picture of page 1, to p004 on page 2.
    viewer.tmrSlideShowTimer();
    QCOMPARE(ShownName(viewer), QString("p004"));
    QCOMPARE(Fixture_->Form->Pages->CurrentPage, 2);
    // Switched off, the timer stops and navigation returns.
    QVERIFY(viewer.ActManSrc->Run("actNavSlideShow"));
    QVERIFY(!viewer.IsSlideShow());
    QVERIFY(!viewer.tmrSlideShow->isActive());
    // Previous works again and goes back from p004 to p003.
    QVERIFY(viewer.ActManSrc->Run("actNavPrev"));
    QCOMPARE(ShownName(viewer), QString("p003"));
}

void SrcPicFormTest::slideShowStopsAtLastPicture() {
    TFrmSrcPic& viewer = Open(0, true);
    // Ten ticks are more than the six steps from p001 to p007; the extra ticks leave the picture
    // where it is, and the show and its timer keep running.
    for (int tick = 0; tick < 10; ++tick)
        viewer.tmrSlideShowTimer();
    QCOMPARE(ShownName(viewer), QString("p007"));
    QCOMPARE(Fixture_->Form->Pages->CurrentPage, 3);
    QVERIFY(viewer.IsSlideShow());
    QVERIFY(viewer.tmrSlideShow->isActive());
}

void SrcPicFormTest::slideShowNeedsStoppedSearch() {
    TFrmSrcPic& viewer = Open(0);
    // Once the search counts as running, the slide show action is disabled and refused.
    TMainWindowFixture::MarkRunning(Search_);
    QVERIFY(!Enabled(viewer, viewer.actNavSlideShow));
    QVERIFY(!viewer.ActManSrc->Run("actNavSlideShow"));
    viewer.actNavSlideShowExecute(); // even when reached directly
    QVERIFY(!viewer.IsSlideShow());
    QVERIFY(!viewer.tmrSlideShow->isActive());
    // The search stops asynchronously, so QTRY_VERIFY keeps processing events until it no longer
    // reports running before the action is tried again.
    StopSearch(SearchId);
    QTRY_VERIFY(!IsSearchRunning(SearchId));
    QVERIFY(viewer.ActManSrc->Run("actNavSlideShow"));
    QVERIFY(viewer.IsSlideShow());
}

void SrcPicFormTest::showsSourceThenThumbnailFileThenCachedThumbnail() {
    // p001 has a source file of 200 x 100 besides its 64 x 48 thumbnail file.
    const std::string folder = AddSourceToFirst();
    TFrmSrcPic& viewer = Open(0);
    // The thumbnail file stands in at once, the source decoded on a helper replaces it.
    QCOMPARE(viewer.ImgSrcPic->Picture().size(), QSize(64, 48));
    // QTRY_COMPARE keeps processing events until the decoded 200 x 100 source arrives or the
    // timeout runs out.
    QTRY_COMPARE(viewer.ImgSrcPic->Picture().size(), QSize(200, 100));

    // Without the source file, ShowCurrentPicture falls back to the 64 x 48 thumbnail file and
    // shows it without waiting.
    std::filesystem::remove(folder + "p001.jpg");
    viewer.ShowCurrentPicture();
    QCOMPARE(viewer.ImgSrcPic->Picture().size(), QSize(64, 48));

    // A 10 x 20 red image matches neither file in size or content, so an exact match proves it
    // came from the cached thumbnail.
    const QImage marked = [] {
        QImage image(10, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    }();
    Item(0).Data.Thumbnail = std::make_unique<TGraphic>(TGraphicKind::Jpeg);
    Item(0).Data.Thumbnail->Assign(marked);
    // With the thumbnail file gone, the cached thumbnail is the only picture left to show.
    std::filesystem::remove(Item(0).Record().ThumbPath());
    viewer.ShowCurrentPicture();
    QCOMPARE(viewer.ImgSrcPic->Picture(), marked);

    // With no file and no cached thumbnail the previous picture stays in view.
    Item(0).Data.Thumbnail.reset();
    viewer.ShowCurrentPicture();
    QCOMPARE(viewer.ImgSrcPic->Picture(), marked);
    QCOMPARE(ShownName(viewer), QString("p001"));
}

// A decoded source picture arrives as a queued result: one for a picture the viewer has
// moved away from, or whose row has gone, is dropped.
void SrcPicFormTest::staleDecodedPictureIsDropped() {
    AddSourceToFirst();
    TFrmSrcPic& viewer = Open(0);
    // WaitForDone only waits for the decoding; the result is still a posted event that nothing has
    // delivered yet.
    QVERIFY(viewer.Decoder->WaitForDone(10000)); // p001's result is on its way
    viewer.actNavNextExecute();                  // p002 has no source file
    // Delivering p001's result after the move to p002 must leave p002's thumbnail file in view.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(ShownName(viewer), QString("p002"));
    QCOMPARE(viewer.ImgSrcPic->Picture().size(), QSize(64, 48));

    // Back on p001 a new decode starts, and its row is removed before the result is delivered.
    viewer.actNavPrevExecute();
    QVERIFY(viewer.Decoder->WaitForDone(10000));
    Fixture_->Form->lvPicData->Model()->Remove(0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(viewer.ImgSrcPic->Picture().size(), QSize(64, 48));
}

void SrcPicFormTest::pictureIsCentredAndNeverEnlarged_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QRect>("shown");
    QTest::newRow("smaller: own size, centred")
        << QSize(100, 50) << QSize(400, 300) << QRect(150, 125, 100, 50);
    QTest::newRow("exactly the area")
        << QSize(400, 300) << QSize(400, 300) << QRect(0, 0, 400, 300);
    // Half size in both directions fills the area exactly.
    QTest::newRow("larger, same shape")
        << QSize(800, 600) << QSize(400, 300) << QRect(0, 0, 400, 300);
    // Width limits: a scale of 400 / 1000 = 0.4 gives 400 x 40, placed at (300 - 40) / 2 = 130.
    QTest::newRow("too wide") << QSize(1000, 100) << QSize(400, 300) << QRect(0, 130, 400, 40);
    // Height limits: a scale of 300 / 1000 = 0.3 gives 30 x 300, placed at (400 - 30) / 2 = 185.
    QTest::newRow("too tall") << QSize(100, 1000) << QSize(400, 300) << QRect(185, 0, 30, 300);
    // Scaling 2 by 400 / 100000 gives less than a pixel; the height is kept at 1, and (300 - 1) /
    // 2 rounds down to 149.
    QTest::newRow("a thin line stays visible")
        << QSize(100000, 2) << QSize(400, 300) << QRect(0, 149, 400, 1);
}

// FitRect is static, so this test needs no viewer or window.
void SrcPicFormTest::pictureIsCentredAndNeverEnlarged() {
    QFETCH(QSize, picture);
    QFETCH(QSize, area);
    QTEST(TPictureArea::FitRect(picture, area), "shown");
}

void SrcPicFormTest::statusPanelsDescribePicture_data() {
    QTest::addColumn<QString>("update");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("info");
    QTest::addColumn<bool>("date");
    // A SrcPicSize of 15 shows as 15 KB, and width, height and depth make up the info panel
    // together with the type.
    QTest::newRow("everything known")
        << "SrcPicWidth = 640, SrcPicHeight = 480, SrcPicBPP = 24, SrcPicSize = 15, "
           "SrcPicDownloadDate = 45001"
        << "15 KB"
        << "640x480x24b JPG" << true;
    // A size of 0 leaves the size panel empty; without width and height, only the depth goes in
    // front of the type.
    QTest::newRow("depth only") << "SrcPicBPP = 8, SrcPicSize = 0"
                                << ""
                                << "8b JPG" << false;
    QTest::newRow("nothing known") << "SrcPicSize = 0"
                                   << ""
                                   << "" << false;
}

void SrcPicFormTest::statusPanelsDescribePicture() {
    QFETCH(QString, update);
    // The SET clause from the row is applied before Open, so the main window reads the changed
    // record.
    Fixture_->Db->Exec("update Picture set " + update.toStdString() + " where PicName = 'p001'");
    TFrmSrcPic& viewer = Open(0);
    // Panel 0 stays empty in every row.
    QCOMPARE(viewer.PanelText(0), QString());
    QCOMPARE(viewer.PanelText(1), QString("p001"));
    QTEST(viewer.PanelText(2), "size");
    QTEST(viewer.PanelText(3), "info");
    // Only whether a date is shown is checked, not how it is written.
    QTEST(!viewer.PanelText(4).isEmpty(), "date");
}

void SrcPicFormTest::deleteAsksAndMovesOn() {
    TFrmSrcPic& viewer = Open(1);
    // The path is read before deleting, while row 1 still holds p002.
    const std::string thumbnail = Item(1).Record().ThumbPath();
    const long long before = Fixture_->Db->QueryInt("select count(*) from Picture");
    // The fixture answers message boxes with Answer and records their texts in Boxes.
    Fixture_->Answer = QMessageBox::No;
    // Run returns true even when the answer is No, because the action itself was enabled.
    QVERIFY(viewer.ActManSrc->Run("actPicDelete"));
    QCOMPARE(Fixture_->Boxes, QStringList{"Are you sure to delete selected picture(s)?"});
    QCOMPARE(Fixture_->Db->QueryInt("select count(*) from Picture"), before);

    Fixture_->Answer = QMessageBox::Yes;
    QVERIFY(viewer.ActManSrc->Run("actPicDelete"));
    QCOMPARE(Fixture_->Db->QueryInt("select count(*) from Picture where PicName = 'p002'"), 0LL);
    QVERIFY(!std::filesystem::exists(thumbnail));
    // Page 1 keeps two rows, p001 and p003, and is not refilled from page 2; p003 moved up into
    // row 1, where the viewer was.
    QCOMPARE(Fixture_->Form->lvPicData->Model()->Count(), 2);
    // The picture that took its place is shown.
    QCOMPARE(ShownName(viewer), QString("p003"));
}

void SrcPicFormTest::deletingLastItemOfPageLeavesEmptyArea() {
    TFrmSrcPic& viewer = Open(0);
    viewer.ActManSrc->Run("actNavLast"); // page 3 holds p007 alone
    QCOMPARE(ShownName(viewer), QString("p007"));
    QVERIFY(viewer.ActManSrc->Run("actPicDelete"));
    // The page model is left with no rows at all.
    QCOMPARE(Fixture_->Form->lvPicData->Model()->Count(), 0);
    QVERIFY(viewer.ImgSrcPic->Picture().isNull());
    QCOMPARE(ShownName(viewer), QString());
    // With no picture in view, Delete is disabled.
    QVERIFY(!Enabled(viewer, viewer.actPicDelete));
    // The viewer can still go back to the previous page.
    QVERIFY(viewer.ActManSrc->Run("actNavPrev"));
    // Previous lands on p006, the last picture of page 2.
    QCOMPARE(ShownName(viewer), QString("p006"));
}

void SrcPicFormTest::mainWindowHiddenWhileOpen() {
    TFrmSrcPic& viewer = Open(0);
    // Building the viewer in Open already hid the main window before the viewer is shown.
    QVERIFY(!Fixture_->Form->isVisible());
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    // A double-click on the picture closes the viewer as accepted and brings the main window back.
    QTest::mouseDClick(viewer.ImgSrcPic, Qt::LeftButton);
    QVERIFY(!viewer.isVisible());
    QCOMPARE(viewer.result(), int(QDialog::Accepted));
    QVERIFY(Fixture_->Form->isVisible());
}

// QTEST_MAIN supplies main for the test object. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(SrcPicFormTest)
#include "SrcPicFormTest.moc"
