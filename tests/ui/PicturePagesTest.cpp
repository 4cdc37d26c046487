// Picture pages on a prepared database: the first page of a selected search, paging and
// the page number box, sorting and direction, pictures that lost their files, and the
// download messages of a running search.
#include "MainWindowFixture.h"

#include "core/AppMessage.h"
#include "ui/PictureDecoder.h"
#include "ui/PictureDelete.h"
#include "ui/PictureListView.h"
#include "ui/PreviewPane.h"
#include "ui/SearchListPane.h"
#include "ui/StatusPane.h"
#include "ui/ThumbnailLoader.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>

namespace {
QString Label(const TMainForm& form) {
    return form.lblPicPageInfo->text();
}

QStringList Captions(const TMainForm& form) {
    QStringList captions;
    const TPictureListModel* model = form.lvPicData->Model();
    for (int row = 0; row < model->Count(); ++row)
        captions << model->Item(row).Caption;
    return captions;
}

QStringList Names(int from, int to) {
    QStringList names;
    for (int i = from; i <= to; ++i)
        names << QString("p%1").arg(i, 3, 10, QChar('0'));
    return names;
}

bool Enabled(TMainForm& form, const char* name) {
    form.ActManMain->UpdateAll();
    return form.ActManMain->Find(name)->isEnabled();
}

// A window on search 7 with count pictures, the search selected.
TMainForm& OpenSearchWithPictures(TMainWindowFixture& fixture, int count) {
    fixture.AddSearch(7, "birds");
    fixture.AddPictures(7, count);
    TMainForm& form = fixture.Create();
    form.lvSearch->SelectOnly(0);
    return form;
}

void EnterPage(TMainForm& form, const QString& text) {
    form.edtPicPageNum->setText(text);
    QTest::keyClick(form.edtPicPageNum, Qt::Key_Return);
}

// A JPEG source of 400 x 300 (fitted 64 x 48 into the list's box) and a copy cut in half.
const std::string& GoodSource() {
    static const std::string jpeg = MakeJpeg(400, 300);
    return jpeg;
}

std::string DamagedSource() {
    return GoodSource().substr(0, GoodSource().size() / 2);
}

// Items whose thumbnail is still being made from the source file.
int LoadingItems(const TMainForm& form) {
    int loading = 0;
    const TPictureListModel* model = form.lvPicData->Model();
    for (int row = 0; row < model->Count(); ++row)
        loading += model->Item(row).ThumbnailLoading;
    return loading;
}

bool AllThumbnailsShown(const TMainForm& form) {
    const TPictureListModel* model = form.lvPicData->Model();
    for (int row = 0; row < model->Count(); ++row)
        if (!model->Item(row).Data.Thumbnail || model->Item(row).ThumbnailLoading)
            return false;
    return true;
}

// A window at two pictures a page on search 7 with p001 to p003, whose thumbnails must come
// from their sources; the source of picture number `damaged` is cut short.
TMainForm& OpenTwoPerPageWithSources(TMainWindowFixture& fixture, int damaged) {
    IniOptions.PicPerPage = 2;
    fixture.AddSearch(7, "birds");
    for (int i = 1; i <= 3; ++i)
        fixture.AddSourcePicture(7, 1000 + i, "p00" + std::to_string(i),
                                 i == damaged ? DamagedSource() : GoodSource());
    TMainForm& form = fixture.Create();
    form.lvSearch->SelectOnly(0);
    return form;
}

std::string ThumbFile(int searchId, int pictureId) {
    return GetStorageDir() + std::to_string(searchId) + "/thumbnails/" + std::to_string(pictureId) +
           ".JPG";
}
} // namespace

class PicturePagesTest : public QObject {
    Q_OBJECT
private slots:
    void selectingSearchLoadsFirstPage();
    void searchWithoutPicturesShowsEmptyPage();
    void navigationTurnsPages_data();
    void navigationTurnsPages();
    void pageNumberBox_data();
    void pageNumberBox();
    void pageNumberBoxTakesDigitsOnly();
    void pageAfterFullLastPageIsEmpty();
    void sortKeyAndDirectionChoosePages();
    void checkedSortCommandDoesNotReload();
    void pictureWithoutFilesLeavesPage();
    void missingStorageFolderChangesNothing_data();
    void thumbnailThatCannotBeMadeKeepsDates_data();
    void thumbnailThatCannotBeMadeKeepsDates();
    void missingStorageFolderChangesNothing();
    void downloadMessagesAddItemsAndCount();
    void fullPageFollowsShowNewestPic_data();
    void fullPageFollowsShowNewestPic();
    void messageForOtherSearchOnlyCountsId();
    void sourcePicturesShowAtOnceAndThumbnailsFollow();
    void damagedSourceLeavesPageAfterDecode();
    void resultForTurnedAwayPageIsDropped();
    void thumbnailsOnTheirWayAcrossOptionsDialog_data();
    void thumbnailsOnTheirWayAcrossOptionsDialog();
    void deletedSearchKeepsNoFolder();
    void deletedPictureKeepsNoThumbnailFile();
    void newestSourcePictureReachesPreviewWhenDecoded();
    void previewSourceFollowsAndStaleOnesAreDropped();
};

void PicturePagesTest::selectingSearchLoadsFirstPage() {
    TMainWindowFixture fixture;
    TMainForm& form = OpenSearchWithPictures(fixture, 45);
    QCOMPARE(form.CurrentSearchId(), 7);
    QCOMPARE(form.Pages->CurrentPage, 1);
    QCOMPARE(form.edtPicPageNum->text(), QString("1"));
    QCOMPARE(Label(form), QString("/ 3    Pictures: 1 / 45"));
    // Name order: the first twenty names, listed by caption.
    QCOMPARE(Captions(form), Names(1, 20));
    QVERIFY(!Enabled(form, "actNavFirst"));
    QVERIFY(!Enabled(form, "actNavPrev"));
    QVERIFY(Enabled(form, "actNavNext"));
    QVERIFY(Enabled(form, "actNavLast"));
}

void PicturePagesTest::searchWithoutPicturesShowsEmptyPage() {
    TMainWindowFixture fixture;
    fixture.AddSearch(7, "empty");
    TMainForm& form = fixture.Create();
    form.lvSearch->SelectOnly(0);
    QCOMPARE(Label(form), QString("/ 0    Pictures: 0 / 0"));
    QCOMPARE(form.edtPicPageNum->text(), QString("1"));
    for (const char* name : {"actNavFirst", "actNavPrev", "actNavNext", "actNavLast"})
        QVERIFY2(!Enabled(form, name), name);
}

void PicturePagesTest::navigationTurnsPages_data() {
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("items");
    QTest::newRow("next") << QStringList{"actNavNext"} << 2 << "/ 3    Pictures: 21 / 45" << 20;
    QTest::newRow("last") << QStringList{"actNavLast"} << 3 << "/ 3    Pictures: 41 / 45" << 5;
    QTest::newRow("last, previous")
        << QStringList{"actNavLast", "actNavPrev"} << 2 << "/ 3    Pictures: 21 / 45" << 20;
    QTest::newRow("next, first") << QStringList{"actNavNext", "actNavFirst"} << 1
                                 << "/ 3    Pictures: 1 / 45" << 20;
    // ">" stops at the last page: its rule disables it there.
    QTest::newRow("next past the end") << QStringList{"actNavNext", "actNavNext", "actNavNext"} << 3
                                       << "/ 3    Pictures: 41 / 45" << 5;
}

void PicturePagesTest::navigationTurnsPages() {
    QFETCH(QStringList, commands);
    QFETCH(int, page);
    QFETCH(QString, label);
    QFETCH(int, items);
    TMainWindowFixture fixture;
    TMainForm& form = OpenSearchWithPictures(fixture, 45);
    for (const QString& command : commands)
        form.ActManMain->Run(command);
    QCOMPARE(form.Pages->CurrentPage, page);
    QCOMPARE(Label(form), label);
    QCOMPARE(form.lvPicData->Model()->Count(), items);
}

void PicturePagesTest::pageNumberBox_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("label");
    QTest::newRow("999 shows the last page") << "999" << 3 << "/ 3    Pictures: 41 / 45";
    QTest::newRow("2") << " 2 " << 2 << "/ 3    Pictures: 21 / 45";
    QTest::newRow("0 shows the first page") << "0" << 1 << "/ 3    Pictures: 1 / 45";
    QTest::newRow("letters are ignored") << "ab" << 2 << "/ 3    Pictures: 21 / 45";
    QTest::newRow("empty is ignored") << "" << 2 << "/ 3    Pictures: 21 / 45";
}

void PicturePagesTest::pageNumberBox() {
    QFETCH(QString, text);
    QFETCH(int, page);
    QFETCH(QString, label);
    TMainWindowFixture fixture;
    TMainForm& form = OpenSearchWithPictures(fixture, 45);
    form.ActManMain->Run("actNavNext");
    EnterPage(form, text);
    QCOMPARE(form.Pages->CurrentPage, page);
    QCOMPARE(Label(form), label);
    QVERIFY(fixture.Boxes.isEmpty());
}

void PicturePagesTest::pageNumberBoxTakesDigitsOnly() {
    TMainWindowFixture fixture;
    TMainForm& form = fixture.Create();
    form.edtPicPageNum->clear();
    QTest::keyClicks(form.edtPicPageNum, "a1-b2");
    QCOMPARE(form.edtPicPageNum->text(), QString("12"));
    QTest::keyClick(form.edtPicPageNum, Qt::Key_Backspace);
    QCOMPARE(form.edtPicPageNum->text(), QString("12"));
    form.edtPicPageNum->setCursorPosition(0);
    QTest::keyClick(form.edtPicPageNum, Qt::Key_Delete);
    QCOMPARE(form.edtPicPageNum->text(), QString("2"));
}

void PicturePagesTest::pageAfterFullLastPageIsEmpty() {
    TMainWindowFixture fixture;
    TMainForm& form = OpenSearchWithPictures(fixture, 40);
    QCOMPARE(form.Pages->PageCount(), 2);
    EnterPage(form, "3");
    QCOMPARE(form.Pages->CurrentPage, 3);
    QCOMPARE(form.lvPicData->Model()->Count(), 0);
    QCOMPARE(Label(form), QString("/ 2    Pictures: 41 / 40"));
}

void PicturePagesTest::sortKeyAndDirectionChoosePages() {
    TMainWindowFixture fixture;
    fixture.AddSearch(7, "birds");
    fixture.AddPictures(7, 45); // p001 is the largest (45), p045 the smallest (1)
    TMainForm& form = fixture.Create();
    form.lvSearch->SelectOnly(0);
    QVERIFY(form.ActManMain->Find("actSortByName")->isChecked());

    QVERIFY(form.ActManMain->Run("actSortBySize"));
    QVERIFY(IniOptions.BySize.load());
    QVERIFY(!IniOptions.ByName.load());
    QVERIFY(form.ActManMain->Find("actSortBySize")->isChecked());
    QVERIFY(!form.ActManMain->Find("actSortByName")->isChecked());
    QCOMPARE(Captions(form), Names(26, 45)); // the twenty smallest, by name

    QVERIFY(form.ActManMain->Run("actSortDescant"));
    QVERIFY(!IniOptions.Asc.load());
    QVERIFY(form.ActManMain->Find("actSortDescant")->isChecked());
    QVERIFY(!form.ActManMain->Find("actSortAscend")->isChecked());
    QCOMPARE(Captions(form), Names(1, 20));

    // "Width * Height" after "Picture URL": only the last key stays set.
    form.ActManMain->Run("actSortByPicUrl");
    form.ActManMain->Run("actSortByWidthHeight");
    QVERIFY(!IniOptions.ByPicUrl.load());
    QVERIFY(IniOptions.ByWidthHeight.load());
}

void PicturePagesTest::checkedSortCommandDoesNotReload() {
    TMainWindowFixture fixture;
    TMainForm& form = OpenSearchWithPictures(fixture, 5);
    fixture.Db->Exec("delete from Picture");
    form.ActManMain->Run("actSortByName"); // already checked: the page stays
    QCOMPARE(form.lvPicData->Model()->Count(), 5);
    form.ActManMain->Run("actSortAscend"); // already checked too
    QCOMPARE(form.lvPicData->Model()->Count(), 5);
    form.ActManMain->Run("actSortByType");
    QCOMPARE(form.lvPicData->Model()->Count(), 0);
}

void PicturePagesTest::pictureWithoutFilesLeavesPage() {
    TMainWindowFixture fixture;
    fixture.AddSearch(7, "birds");
    fixture.AddPictures(7, 5);
    QFile::remove(QString::fromStdString(GetStorageDir() + "7/thumbnails/1002.JPG"));
    TMainForm& form = fixture.Create();
    form.lvSearch->SelectOnly(0);
    QCOMPARE(Captions(form), QStringList({"p001", "p003", "p004", "p005"}));
    QCOMPARE(form.Pages->PictureCount, 4);
    QCOMPARE(fixture.Db->QueryInt("select ThumbDownloadDate from Picture where PictureId = 1002"),
             0);
}

void PicturePagesTest::missingStorageFolderChangesNothing_data() {
    QTest::addColumn<QString>("moved"); // under the program's folder
    QTest::newRow("storage folder") << "kestra-download";
    QTest::newRow("search folder") << "kestra-download/7";
}

// A storage folder moved away (an unplugged disk) and back around page views: the pictures
// stay on their pages without their files, the store keeps their download dates, and the
// status bar names the missing folder once.
void PicturePagesTest::missingStorageFolderChangesNothing() {
    QFETCH(QString, moved);
    TMainWindowFixture fixture;
    fixture.AddSearch(7, "birds");
    fixture.AddPictures(7, 5);
    const std::string dates = "select sum(ThumbDownloadDate) from Picture";
    const QString folder = QString::fromStdString(ProgramDir()) + moved;
    TMainForm& form = fixture.Create();
    QVERIFY(QDir().rename(folder, folder + ".away"));

    form.lvSearch->SelectOnly(0);
    QCOMPARE(Captions(form), Names(1, 5));
    QCOMPARE(form.Pages->PictureCount, 5);
    for (int row = 0; row < 5; ++row)
        QVERIFY(form.lvPicData->Model()->Item(row).Pixmap.isNull());
    QCOMPARE(fixture.Db->QueryInt(dates), 5 * 45000LL);
    const QString missing = QString::fromStdString(ProgramDir()) + moved;
    QCOMPARE(form.statPic->PanelText(0),
             "Storage folder not found: " + (moved.endsWith("7") ? missing : missing + "/"));

    QVERIFY(QDir().rename(folder + ".away", folder));
    form.Pages->LoadPicturePage(7, 1);
    QCOMPARE(Captions(form), Names(1, 5));
    QVERIFY(AllThumbnailsShown(form));
    QCOMPARE(form.statPic->PanelText(0), QString());
    QCOMPARE(fixture.Db->QueryInt(dates), 5 * 45000LL);
}

void PicturePagesTest::thumbnailThatCannotBeMadeKeepsDates_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("no width") << 0 << 48;
    QTest::newRow("negative height") << 72 << -5;
}

// Sound files that cannot be made into thumbnails for a reason of the window's own (here a
// thumbnail box with no room, set in memory past what reading the options allows): every
// picture stays on its page, without its picture, and keeps its download dates, whether
// its thumbnail comes from a thumbnail file at once or from its source on a helper.
void PicturePagesTest::thumbnailThatCannotBeMadeKeepsDates() {
    QFETCH(int, width);
    QFETCH(int, height);
    TMainWindowFixture fixture;
    fixture.AddSearch(7, "birds");
    fixture.AddPictures(7, 3);
    for (int i = 4; i <= 5; ++i)
        fixture.AddSourcePicture(7, 1000 + i, "p00" + std::to_string(i), GoodSource());
    const std::string dates = "select sum(ThumbDownloadDate) + sum(SrcPicDownloadDate) from "
                              "Picture";
    const long long stored = fixture.Db->QueryInt(dates);
    TMainForm& form = fixture.Create();
    IniOptions.ThumbWidth = width;
    IniOptions.ThumbHeight = height;
    form.lvSearch->SelectOnly(0);
    QTRY_COMPARE(LoadingItems(form), 0);
    QVERIFY(form.Pages->WaitForThumbnailHelpers(30000));
    QCoreApplication::processEvents();
    QCOMPARE(Captions(form), Names(1, 5));
    QCOMPARE(form.Pages->PictureCount, 5);
    QCOMPARE(fixture.Db->QueryInt(dates), stored);
}

void PicturePagesTest::downloadMessagesAddItemsAndCount() {
    TMainWindowFixture fixture;
    TSearchInfoPtr search = fixture.AddSearch(7, "birds");
    fixture.AddPictures(7, 3);
    TMainWindowFixture::MarkRunning(search);
    TMainForm& form = fixture.Create();
    form.lvSearch->SelectOnly(0);
    QCOMPARE(form.Pages->PictureCount, 3);

    fixture.AddPicture(7, 2000, "new");
    PostAppMessage(WM_THUMBDOWNLOADED, 2000, 7);
    QCoreApplication::sendPostedEvents(&form);
    QCOMPARE(form.lvPicData->Model()->Count(), 4);
    QCOMPARE(form.Pages->PictureCount, 4);
    QCOMPARE(Label(form), QString("/ 1    Pictures: 1 / 4"));
    QVERIFY(!form.ImgDemo->IsEmpty());

    // The source arrives later: the item's state changes, the count does not.
    fixture.Db->Exec("update Picture set SrcPicDownloadDate = 45001 where PictureId = 2000");
    PostAppMessage(WM_SRCPICDOWNLOADED, 2000, 7);
    QCoreApplication::sendPostedEvents(&form);
    const TPictureListModel* model = form.lvPicData->Model();
    QCOMPARE(model->Count(), 4);
    QCOMPARE(form.Pages->PictureCount, 4);
    QCOMPARE(StateImageIndex(model->Item(model->FindLast(2000)).Record()), 5);
}

void PicturePagesTest::fullPageFollowsShowNewestPic_data() {
    QTest::addColumn<bool>("showNewest");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<int>("page");
    QTest::newRow("off: page unchanged") << false << Names(1, 20) << 1;
    QTest::newRow("on: a page of its own") << true << QStringList{"new"} << 2;
}

void PicturePagesTest::fullPageFollowsShowNewestPic() {
    QFETCH(bool, showNewest);
    QFETCH(QStringList, captions);
    QFETCH(int, page);
    TMainWindowFixture fixture;
    TSearchInfoPtr search = fixture.AddSearch(7, "birds");
    fixture.AddPictures(7, 20);
    TMainWindowFixture::MarkRunning(search);
    IniOptions.ShowNewestPic = showNewest;
    TMainForm& form = fixture.Create();
    form.lvSearch->SelectOnly(0);
    fixture.AddPicture(7, 2000, "new");
    PostAppMessage(WM_THUMBDOWNLOADED, 2000, 7);
    QCoreApplication::sendPostedEvents(&form);
    QCOMPARE(form.Pages->PictureCount, 21);
    QCOMPARE(Captions(form), captions);
    QCOMPARE(form.Pages->CurrentPage, page);
    QCOMPARE(form.ImgDemo->IsEmpty(), !showNewest);
}

void PicturePagesTest::messageForOtherSearchOnlyCountsId() {
    TMainWindowFixture fixture;
    TSearchInfoPtr shown = fixture.AddSearch(7, "birds");
    TSearchInfoPtr other = fixture.AddSearch(8, "fish");
    fixture.AddPictures(7, 2);
    TMainWindowFixture::MarkRunning(shown);
    TMainWindowFixture::MarkRunning(other);
    TMainForm& form = fixture.Create();
    form.lvSearch->SelectOnly(0);
    fixture.AddPicture(8, 3000, "elsewhere");
    const size_t ids = DownloadedPicIds.size();
    PostAppMessage(WM_THUMBDOWNLOADED, 3000, 8);
    PostAppMessage(WM_SRCPICDOWNLOADED, 3000, 8);
    QCoreApplication::sendPostedEvents(&form);
    QCOMPARE(DownloadedPicIds.size(), ids + 1);
    QCOMPARE(DownloadedPicIds.back(), std::string("3000"));
    QCOMPARE(form.Pages->PictureCount, 2);
    QCOMPARE(form.lvPicData->Model()->Count(), 2);
}

// A page whose pictures have only source files: every item stands on the page at once with
// a placeholder, and the thumbnails, made on a helper thread, arrive afterwards, measured
// into the store and written as thumbnail files as a load on the window thread would.
void PicturePagesTest::sourcePicturesShowAtOnceAndThumbnailsFollow() {
    TMainWindowFixture fixture;
    fixture.AddSearch(7, "birds");
    for (int i = 1; i <= 4; ++i)
        fixture.AddSourcePicture(7, 1000 + i, "p00" + std::to_string(i), GoodSource());
    TMainForm& form = fixture.Create();
    form.lvSearch->SelectOnly(0);
    // Results come back as queued events: none can have been applied yet.
    QCOMPARE(Captions(form), Names(1, 4));
    QCOMPARE(Label(form), QString("/ 1    Pictures: 1 / 4"));
    QCOMPARE(LoadingItems(form), 4);
    const TPictureListModel* model = form.lvPicData->Model();
    QVERIFY(!model->Item(0).Pixmap.isNull()); // the placeholder

    // The selected item whose thumbnail is on its way: status now, thumbnail later.
    form.lvPicData->SetSelected(1, true);
    QCOMPARE(form.statPic->PanelText(0), QString("p002"));
    QTRY_VERIFY(!form.ImgDemo->IsEmpty()); // the source itself, decoded on a helper

    QTRY_VERIFY(AllThumbnailsShown(form));
    QCOMPARE(Captions(form), Names(1, 4));
    for (int row = 0; row < model->Count(); ++row) {
        QCOMPARE(model->Item(row).Data.Thumbnail->Image().size(), QSize(64, 48));
        QCOMPARE(model->Item(row).Pixmap.size(), QSize(64, 48));
    }
    QCOMPARE(form.statPic->PanelText(0), QString("p002"));
    QCOMPARE(form.Pages->PictureCount, 4);
    QVERIFY(QFile::exists(QString::fromStdString(ThumbFile(7, 1003))));
    QCOMPARE(fixture.Db->QueryInt("select SrcPicWidth from Picture where PictureId = 1004"), 400);
}

// A source that cannot be decoded is found out on the helper thread: its item then leaves
// the page, the picture no longer counts as downloaded, and the next picture of the query
// fills the page, as when the failure is known at once.
void PicturePagesTest::damagedSourceLeavesPageAfterDecode() {
    TMainWindowFixture fixture;
    TMainForm& form = OpenTwoPerPageWithSources(fixture, 2);
    QCOMPARE(Captions(form), Names(1, 2));
    QCOMPARE(Label(form), QString("/ 2    Pictures: 1 / 3"));
    form.lvPicData->SetSelected(1, true); // the damaged one, nothing to preview yet
    QCOMPARE(form.statPic->PanelText(1), QString("10 KB"));

    QTRY_COMPARE(Captions(form), QStringList({"p001", "p003"}));
    QTRY_VERIFY(AllThumbnailsShown(form));
    QCOMPARE(form.Pages->PictureCount, 2);
    QCOMPARE(Label(form), QString("/ 1    Pictures: 1 / 2"));
    QCOMPARE(fixture.Db->QueryInt("select ThumbDownloadDate + SrcPicDownloadDate from Picture "
                                  "where PictureId = 1002"),
             0);
    QCOMPARE(form.lvPicData->FirstSelected(), -1);
    QCOMPARE(form.statPic->PanelText(1), QString()); // no longer the removed picture's
}

// Results that reach the window after their page was turned away belong to rows that are
// gone: here a failure for p001, whose source has been mended by the time the page is
// shown again, must not remove the picture.
void PicturePagesTest::resultForTurnedAwayPageIsDropped() {
    TMainWindowFixture fixture;
    TMainForm& form = OpenTwoPerPageWithSources(fixture, 1);
    QVERIFY(form.Pages->ThumbLoader->WaitForDone(10000)); // page 1's results wait in the queue
    WriteWholeFile(GetStorageDir() + "7/1001.JPG", GoodSource());
    form.ActManMain->Run("actNavNext");
    form.ActManMain->Run("actNavFirst");

    QTRY_VERIFY(AllThumbnailsShown(form));
    QVERIFY(form.Pages->ThumbLoader->WaitForDone(10000));
    QCoreApplication::processEvents();
    QCOMPARE(Captions(form), Names(1, 2));
    QCOMPARE(form.Pages->PictureCount, 3);
    QCOMPARE(fixture.Db->QueryInt("select ThumbDownloadDate from Picture where PictureId = 1001"),
             45000);
}

void PicturePagesTest::thumbnailsOnTheirWayAcrossOptionsDialog_data() {
    QTest::addColumn<bool>("newSize");
    QTest::addColumn<QSize>("size");
    QTest::newRow("new size: old results dropped") << true << QSize(40, 30);
    QTest::newRow("cancelled: thumbnails still come") << false << QSize(64, 48);
}

// The options dialog holds the helper threads (it may move the storage folder). Thumbnails
// made for the old size are dropped when the size changes while they are on their way,
// and the items get thumbnails of the new size; a cancelled dialog lets them come.
void PicturePagesTest::thumbnailsOnTheirWayAcrossOptionsDialog() {
    QFETCH(bool, newSize);
    QFETCH(QSize, size);
    TMainWindowFixture fixture;
    fixture.AddSearch(7, "birds");
    for (int i = 1; i <= 3; ++i)
        fixture.AddSourcePicture(7, 1000 + i, "p00" + std::to_string(i), GoodSource());
    MainFormHooks().OptionsDialog = [newSize](QWidget*) {
        IniOptions.ThumbWidth = 40;
        IniOptions.ThumbHeight = 30;
        return newSize;
    };
    TMainForm& form = fixture.Create();
    form.lvSearch->SelectOnly(0);
    QVERIFY(form.Pages->ThumbLoader->WaitForDone(10000)); // 64 x 48 results wait in the queue
    for (int i = 1; i <= 3; ++i) // so that the new size too is decoded from the sources
        QFile::remove(QString::fromStdString(ThumbFile(7, 1000 + i)));
    QVERIFY(form.ActManMain->Run("actFileOption"));
    IniOptions.ThumbWidth = size.width(); // a cancelled dialog leaves the options as they were
    IniOptions.ThumbHeight = size.height();

    QTRY_VERIFY(AllThumbnailsShown(form));
    QVERIFY(form.Pages->ThumbLoader->WaitForDone(10000));
    QCoreApplication::processEvents();
    const TPictureListModel* model = form.lvPicData->Model();
    QCOMPARE(model->Count(), 3);
    for (int row = 0; row < model->Count(); ++row)
        QCOMPARE(model->Item(row).Data.Thumbnail->Image().size(), size);
}

// Search 7 shown with p001 to p004, whose sources are large enough that a helper is
// still decoding the first when the test goes on.
TMainForm& OpenSearchWithLargeSources(TMainWindowFixture& fixture) {
    fixture.AddSearch(7, "birds");
    static const std::string large = MakeJpeg(2400, 1800);
    for (int i = 1; i <= 4; ++i)
        fixture.AddSourcePicture(7, 1000 + i, "p00" + std::to_string(i), large);
    TMainForm& form = fixture.Create();
    fixture.ShowActive();
    form.lvSearch->SelectOnly(0);
    return form;
}

// Deleting the shown search while its thumbnails are being made: no helper thread writes
// a thumbnail file into the deleted folder afterwards.
void PicturePagesTest::deletedSearchKeepsNoFolder() {
    TMainWindowFixture fixture;
    TMainForm& form = OpenSearchWithLargeSources(fixture);
    form.lvSearch->setFocus();
    QVERIFY(form.ActManMain->Run("actSearchDelete"));
    QVERIFY(form.Pages->ThumbLoader->WaitForDone(10000));
    QCoreApplication::processEvents();
    QVERIFY(!QDir(QString::fromStdString(GetStorageDir() + "7")).exists());
    QCOMPARE(form.lvPicData->Model()->Count(), 0);
}

// Deleting a picture whose thumbnail is being made: its thumbnail file is not written
// afterwards, and the other items' thumbnails still come.
void PicturePagesTest::deletedPictureKeepsNoThumbnailFile() {
    TMainWindowFixture fixture;
    TMainForm& form = OpenSearchWithLargeSources(fixture);
    DeletePictureItem(*form.Pages, 0);
    QTRY_VERIFY(AllThumbnailsShown(form));
    QVERIFY(form.Pages->ThumbLoader->WaitForDone(10000));
    QCOMPARE(Captions(form), Names(2, 4));
    QVERIFY(!QFile::exists(QString::fromStdString(ThumbFile(7, 1001))));
    QVERIFY(QFile::exists(QString::fromStdString(ThumbFile(7, 1002))));
}

// A source-only picture reported while the newest-picture view is on: the preview shows
// its thumbnail once it has been decoded.
void PicturePagesTest::newestSourcePictureReachesPreviewWhenDecoded() {
    TMainWindowFixture fixture;
    TSearchInfoPtr search = fixture.AddSearch(7, "birds");
    TMainWindowFixture::MarkRunning(search);
    IniOptions.ShowNewestPic = true;
    TMainForm& form = fixture.Create();
    form.lvSearch->SelectOnly(0);
    fixture.AddSourcePicture(7, 2000, "new", GoodSource());
    form.Search->HandleDownloadMessage(WM_SRCPICDOWNLOADED, 2000, 7);
    QCOMPARE(Captions(form), QStringList{"new"});
    QCOMPARE(form.Pages->PictureCount, 1);
    QVERIFY(form.ImgDemo->IsEmpty());
    QTRY_VERIFY(!form.ImgDemo->IsEmpty());
    QCOMPARE(form.ImgDemo->Picture().size(), QSize(64, 48));
}

// The selected picture's thumbnail shows at once and its source picture, decoded on a
// helper, replaces it. A decoded picture whose item is no longer selected, or has gone,
// is dropped when it arrives.
void PicturePagesTest::previewSourceFollowsAndStaleOnesAreDropped() {
    TMainWindowFixture fixture;
    fixture.AddSearch(7, "birds");
    fixture.AddSourcePicture(7, 1001, "a", GoodSource()); // 400 x 300
    fixture.WriteThumbnail(7, 1001);                      // 64 x 48
    fixture.AddPicture(7, 1002, "b");
    TMainForm& form = fixture.Create();
    form.lvSearch->SelectOnly(0);
    TPictureListModel* model = form.lvPicData->Model();
    auto selectOnly = [&](int pictureId) {
        for (int row : form.lvPicData->SelectedRows())
            form.lvPicData->SetSelected(row, false);
        form.lvPicData->SetSelected(model->FindLast(pictureId), true);
    };
    const QSize thumbnail(64, 48);
    selectOnly(1001);
    QCOMPARE(form.ImgDemo->Picture().size(), thumbnail);
    QTRY_VERIFY(form.ImgDemo->Picture().width() > thumbnail.width());
    QCOMPARE(form.ImgDemo->Picture().width() * 3, form.ImgDemo->Picture().height() * 4);

    // Another picture selected while a's source is decoded: its result is dropped.
    selectOnly(1002);
    selectOnly(1001);
    QVERIFY(form.Pages->PreviewDecoder->WaitForDone(10000)); // a's result is on its way
    selectOnly(1002);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(form.ImgDemo->Picture().size(), thumbnail);

    // a's row deleted while its source is decoded: dropped too.
    selectOnly(1001);
    QVERIFY(form.Pages->PreviewDecoder->WaitForDone(10000));
    model->Remove(model->FindLast(1001));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(form.ImgDemo->Picture().size(), thumbnail);
}

QTEST_MAIN(PicturePagesTest)
#include "PicturePagesTest.moc"
