// The whole program as a user meets it. The main window starts as the program starts it,
// on a fresh database and an options file whose proxy is the loopback test server, which
// plays all five engines (THarvestSite). The user makes a filter that asks for 16 bits per
// pixel, creates a search in the search dialog, watches the pictures arrive, stops and
// resumes the search, steps through pictures in the viewer, deletes one, fetches a missing
// source picture on demand, sorts, turns pages and deletes the search. After each step the
// rows of table Picture and the files in the storage folder are checked against what the
// site served. Each case runs on both kinds of catalog, the file and the tests' own server.
#include "CatalogKindRows.h"
#include "EnginePages.h"
#include "HarvestSite.h"
#include "MainWindowFixture.h"
#include "ModalDriving.h"
#include "TestServer.h"
#include "database/Database.h"
#include "database/FilterStore.h"
#include "database/PictureStore.h"
#include "database/SearchStore.h"
#include "ui/FilterNameForm.h"
#include "ui/FilterPanel.h"
#include "ui/FilterPicturePage.h"
#include "ui/PictureArea.h"
#include "ui/PictureListView.h"
#include "ui/RadioGroup.h"
#include "ui/SearchForm.h"
#include "ui/SearchListPane.h"
#include "ui/SrcPicForm.h"
#include "ui/StartUp.h"
#include "web/HttpFetch.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

namespace {
namespace fs = std::filesystem;

constexpr int Patience = 30000; // ms; only reached when something hangs
constexpr int PicPerPage = 14;
const QString FilterName = "Colour 16";

// What a picture's row says about its files.
std::string RowState(const TPictureInfo& row) {
    const bool thumb = row.ThumbDownloadDate > 0;
    const bool source = row.SrcPicDownloadDate > 0;
    const bool busy = row.IsSrcPicDownloading;
    if (thumb && source && !busy)
        return "thumbnail and source";
    // A source that failed is no longer under way: its row is not left marked as busy.
    if (thumb && !source && !busy && !row.SrcPicUrl.empty())
        return "thumbnail, source failed";
    if (thumb && !source && !busy)
        return "thumbnail";
    if (!thumb && !source && !busy)
        return "not fetched";
    return "thumb " + std::to_string(thumb) + " source " + std::to_string(source) + " busy " +
           std::to_string(busy);
}

// One line per picture, sorted, so that a difference reads like a list.
QString Joined(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines)
        text += line + "; ";
    return QString::fromStdString(text);
}
} // namespace

class EndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data() { AddCatalogKindRows(); }
    void initTestCase();
    void init();
    void cleanupTestCase();
    void cleanup();
    void harvestBrowseAndDelete();
    void filterEditReachesTheNextStart();

private:
    void Start();
    void WriteOptionsFile() const;
    void PublishSite();
    void MakeColourFilter();
    void CreateSearch();
    void FillSearchDialog(TSearchForm& dialog);
    void WaitForFirstPass();
    void StopAndFinishPass();
    void ResumeToTheEnd();
    void ViewAndStep();
    void StepInViewer(TFrmSrcPic& viewer, int first);
    void DeletePicture();
    void DownloadSourceOnDemand();
    void SortAndTurnPages();
    void DeleteSearch();

    // Rows and files against the site: handed are the result pages whose pictures went to
    // the download workers, stored those whose rows were only stored.
    QString DescribeRows() const;
    QString ExpectedRows(std::set<int> handed, std::set<int> stored) const;
    void CheckStorage() const;
    void CheckEarlyCheckCutRejectedSources() const;
    QString Counters() const;
    std::vector<std::string> ListedNames() const;
    int RowOf(const std::string& name) const;
    void SelectOnly(int row);
    // The names of the downloaded pictures in the order of an SQL clause, from first on.
    std::vector<std::string> DownloadedNames(bool bySizeDescending, int first, int count) const;

    TMainForm& Form() { return *Fixture_->Form; }

    std::unique_ptr<TMainWindowFixture> Fixture_;
    std::unique_ptr<TTestServer> Server_;
    std::unique_ptr<THarvestSite> Site_;
    int FilterId_ = 0;
    int SearchId_ = 0;
    std::set<std::string> OnDemand_; // pictures whose source came on demand
    std::set<std::string> Deleted_;  // pictures the user deleted
};

#define STEP(call)                                                                                 \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (0)

void EndToEndTest::initTestCase() {
    if (QFileInfo("/dev/shm").isWritable())
        qputenv("TMPDIR", "/dev/shm");
    // A result page that is held back answers within seconds; failing pages are tried
    // twice, quickly.
    SetPageFetchTimingForTests(Patience, 10, 2);
}

void EndToEndTest::init() {
    QFETCH_GLOBAL(TCatalogKind, kind);
    SKIP_WITHOUT_SERVER(kind);
}

void EndToEndTest::cleanup() {
    Fixture_.reset();
    CloseSearchConnection();
    Site_.reset(); // before the server: held pages are let go first
    Server_.reset();
    OnDemand_.clear();
    Deleted_.clear();
    SearchId_ = FilterId_ = 0;
}

void EndToEndTest::cleanupTestCase() {
    SetPageFetchTimingForTests(PageTimeout * 1000, PageRetryInterval * 1000, PageRetryCount);
}

void EndToEndTest::harvestBrowseAndDelete() {
    STEP(Start());
    STEP(MakeColourFilter());
    STEP(CreateSearch());
    STEP(WaitForFirstPass());
    STEP(StopAndFinishPass());
    STEP(ResumeToTheEnd());
    STEP(ViewAndStep());
    STEP(DeletePicture());
    STEP(DownloadSourceOnDemand());
    STEP(SortAndTurnPages());
    STEP(DeleteSearch());
}

// "Start All" from the filter tab, right after an edit that was not posted yet (the
// current filter stays the same): the edit rules the start. "Black and White" loses its
// mono limit, so PicSearch runs.
void EndToEndTest::filterEditReachesTheNextStart() {
    STEP(Start());
    TMainForm& form = Form();
    const int filterId = int(
        Fixture_->Db->QueryInt("select FilterId from Filter where FilterName = 'Black and White'"));
    TSearchInfoPtr search = Fixture_->AddSearch(77, "heron");
    Fixture_->Db->Exec("update Search set FilterId = " + std::to_string(filterId) +
                       " where SearchId = 77");
    form.Search->LoadSearchList();
    form.pcLeftTop->setCurrentIndex(1);
    auto& panel = static_cast<TFilterPanel&>(*form.FilterPane);
    panel.MoveTo(3);
    QCOMPARE(panel.tsPicture->edtMaxColor->text(), QString("1"));
    panel.tsPicture->edtMaxColor->setFocus();
    panel.tsPicture->edtMaxColor->selectAll();
    QTest::keyClick(panel.tsPicture->edtMaxColor, Qt::Key_Delete);
    QTest::keyClicks(panel.tsPicture->edtMaxColor, "0");
    panel.dbgFilter->setFocus();
    QCOMPARE(panel.CurrentRow(), 3);
    QVERIFY(form.ActManMain->Run("actSearchAllStart"));
    // Nothing answers: every crawl runs out after its first page.
    QTRY_VERIFY_WITH_TIMEOUT(!AnySearchRunning(), Patience);
    bool picSearchAsked = false;
    for (const TTestRequest& request : Server_->Requests())
        picSearchAsked = picSearchAsked || request.Host == EngineHost("picsearch");
    QVERIFY(picSearchAsked);
    QCOMPARE(GetFilterById(filterId).ValueOr(nullptr)->MaxBPP, 0);
}

// --- Start-up, as the program's own start-up runs ---

// The catalog of the row's kind, named by the options file as a user's would be.
void EndToEndTest::Start() {
    QFETCH_GLOBAL(TCatalogKind, kind);
    Fixture_ = std::make_unique<TMainWindowFixture>(kind);
    Server_ = std::make_unique<TTestServer>();
    Site_ = std::make_unique<THarvestSite>(*Server_);
    WriteOptionsFile();
    RunStartUpSteps();
    QVERIFY(CurrentCatalog().Kind == kind);
    QCOMPARE(IniOptions.Use.load(), true);
    QCOMPARE(IniOptions.Port.load(), Server_->Port());
    Fixture_->Create();
    Fixture_->ShowActive();
    QCOMPARE(Form().windowTitle(), QString("Kestra"));
}

void EndToEndTest::WriteOptionsFile() const {
    const std::string text =
        "[DL]\nPicTimeout=5\nPicRetryCount=1\nSpeedLimit=0\n"
        "ShowNewestPic=0\nUserAgent=KestraEndToEnd/1.0\n"
        "[View]\nDetail=0\nPicPerPage=" +
        std::to_string(PicPerPage) +
        "\n[Proxy]\nUse=1\nHost=127.0.0.1\nPort=" + std::to_string(Server_->Port()) +
        "\nUser=\nPassword=\n" + Fixture_->Db->OptionsSection();
    QVERIFY(WriteWholeFile(GetIniFileName(), text));
}

// Every engine lists pictures on pages 0 to 2; page 1 waits until the search is stopped.
void EndToEndTest::PublishSite() {
    using F = TPictureFate;
    THarvestSite& site = *Site_;
    site.Add("google", 0, "g1.jpg", F::Saved);
    site.Add("google", 0, "g2.gif", F::Rejected);
    site.Add("google", 0, "g3.jpg", F::SourceMissing);
    site.Add("google", 0, "g4.png", F::Saved);
    site.Add("google", 1, "g5.jpg", F::Saved);
    site.Add("google", 2, "g6.jpg", F::Saved);
    site.Add("google", 2, "g7.gif", F::Saved);
    site.Add("picsearch", 0, "ps1.jpg", F::Saved);
    site.Add("picsearch", 0, "ps2.jpg", F::Saved);
    site.Add("picsearch", 1, "ps3.jpg", F::Saved);
    site.Add("picsearch", 2, "ps4.jpg", F::Saved);
    site.Add("yahoo", 0, "y1.jpg", F::Saved);
    site.Add("yahoo", 0, "y2.gif", F::Rejected);
    site.Add("yahoo", 0, "y3.png", F::Saved);
    site.Add("yahoo", 1, "y4.jpg", F::Saved);
    site.Add("yahoo", 2, "y5.jpg", F::Saved);
    for (const char* name : {"d1.jpg", "d2.jpg", "d3.jpg"})
        site.Add("ditto", 0, name, F::ThumbOnly);
    site.Add("ditto", 1, "d4.jpg", F::ThumbOnly);
    site.Add("ditto", 2, "d5.jpg", F::ThumbOnly);
    site.Add("ditto", 2, "d6.jpg", F::ThumbOnly);
    site.Add("clipart", 0, "c1.gif", F::ThumbOnly);
    site.Add("clipart", 0, "c2.gif", F::ThumbOnly);
    site.Add("clipart", 1, "c3.gif", F::ThumbOnly);
    site.Add("clipart", 2, "c4.gif", F::ThumbOnly);
    site.HoldPage(1);
}

// --- The filter panel: a new filter that asks for 16 bits per pixel or more ---

void EndToEndTest::MakeColourFilter() {
    TMainForm& form = Form();
    form.pcLeftTop->setCurrentIndex(1);
    bool ran = false;
    WhenModal<TfrmFilterName>(
        [](TfrmFilterName& dialog) {
            dialog.edtFilterName->setText(FilterName);
            QTest::mouseClick(dialog.btnFilter, Qt::LeftButton);
        },
        &ran);
    QVERIFY(form.ActManMain->Run("actFilterNew"));
    QVERIFY(ran);
    // The window is active again once the dialog is gone, so focus moves as a user's would.
    Fixture_->ShowActive();
    auto& panel = static_cast<TFilterPanel&>(*form.FilterPane);
    QLineEdit* minColour = panel.tsPicture->edtMinColor;
    minColour->setFocus();
    minColour->selectAll();
    QTest::keyClicks(minColour, "16");
    panel.dbgFilter->setFocus();
    FilterId_ = int(Fixture_->Db->QueryInt("select FilterId from Filter where FilterName = '" +
                                           FilterName.toStdString() + "'"));
    QVERIFY(FilterId_ > 0);
}

// --- The search dialog: keyword, "Thumbnails and Source Pictures", the filter, "Search" ---

void EndToEndTest::CreateSearch() {
    TMainForm& form = Form();
    STEP(PublishSite());
    bool ran = false;
    WhenModal<TSearchForm>(
        [this](TSearchForm& dialog) {
            FillSearchDialog(dialog);
            // A failed check must not leave the modal dialog waiting.
            if (QTest::currentTestFailed())
                dialog.reject();
            else
                QTest::mouseClick(dialog.btnBeginSearch, Qt::LeftButton);
        },
        &ran);
    form.pcLeftTop->setCurrentIndex(0);
    PressKey(form.lvSearch, QKeySequence("Ctrl+N"));
    QVERIFY(ran);
    if (QTest::currentTestFailed())
        return;
    SearchId_ = form.CurrentSearchId();
    QVERIFY(SearchId_ > 0);
    QCOMPARE(form.lvSearch->RowCount(), 1);
    const std::string row = " from Search where SearchId = " + std::to_string(SearchId_);
    QCOMPARE(Fixture_->Db->QueryText("select SearchKeyword" + row), std::string("kestrel"));
    QCOMPARE(Fixture_->Db->QueryText("select SearchName" + row), std::string("New Search 51"));
    QCOMPARE(Fixture_->Db->QueryInt("select DownloadType" + row), 0LL);
    QCOMPARE(Fixture_->Db->QueryInt("select FilterId" + row), (long long)FilterId_);
    QVERIFY(fs::is_directory(GetStorageDir() + std::to_string(SearchId_) + "/thumbnails"));
}

void EndToEndTest::FillSearchDialog(TSearchForm& dialog) {
    dialog.cbbKeyword->setFocus();
    QTest::keyClicks(dialog.cbbKeyword, "kestrel");
    QTest::mouseClick(dialog.rgDownload->Button(DownloadThumbAndSrc), Qt::LeftButton);
    const int filterIndex = dialog.cbFilter->findText(FilterName);
    QVERIFY(filterIndex > 0);
    dialog.cbFilter->setCurrentIndex(filterIndex);
    // The dialog read the filter table after the panel posted its edit.
    TFilterPtr filter = GetFilterById(FilterId_).ValueOr(nullptr);
    QVERIFY(filter);
    QCOMPARE(filter->MinBPP, 16);
    // The crawl starts on "Search": the engines' pages must be there by then.
    TSearchInfo planned;
    planned.SearchKeyword = "kestrel";
    planned.MatureType = dialog.cbbMature->currentIndex();
    planned.FilterId = FilterId_;
    planned.DownloadType = DownloadThumbAndSrc;
    Site_->Publish(planned, filter);
}

// --- The first pass: page 0 of every engine harvested, page 1 asked for and held ---

void EndToEndTest::WaitForFirstPass() {
    QTRY_COMPARE_WITH_TIMEOUT(Site_->HeldCount(), 5, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(DescribeRows(), ExpectedRows({0}, {}), Patience);
    // Every picture that kept its row is in the list; the items of rejected pictures may
    // stand there too until the page is loaded again.
    std::set<std::string> expected, rejected;
    for (const TSitePicture& picture : Site_->Pictures())
        if (picture.Page == 0)
            (picture.Fate == TPictureFate::Rejected ? rejected : expected).insert(picture.Name);
    auto missing = [&] {
        std::vector<std::string> names;
        const std::vector<std::string> listed = ListedNames();
        for (const std::string& name : expected)
            if (std::find(listed.begin(), listed.end(), name) == listed.end())
                names.push_back(name);
        return names;
    };
    QTRY_COMPARE_WITH_TIMEOUT(missing(), std::vector<std::string>{}, Patience);
    for (const std::string& name : ListedNames())
        QVERIFY2(expected.count(name) || rejected.count(name), name.c_str());
    STEP(CheckStorage());
    STEP(CheckEarlyCheckCutRejectedSources());
    // The early check stored what the accepted JPEGs really are.
    for (const TSitePicture& picture : Site_->Pictures()) {
        if (picture.Page != 0 || picture.Fate != TPictureFate::Saved ||
            !picture.Name.ends_with(".jpg"))
            continue;
        const QImage image = QImage::fromData(QByteArray::fromStdString(picture.SrcBytes));
        const std::string row = " from Picture where ThumbUrl = '" + picture.ThumbUrl + "'";
        QCOMPARE(Fixture_->Db->QueryInt("select SrcPicWidth" + row), (long long)image.width());
        QCOMPARE(Fixture_->Db->QueryInt("select SrcPicHeight" + row), (long long)image.height());
        QCOMPARE(Fixture_->Db->QueryInt("select SrcPicBPP" + row), 24LL);
    }
}

void EndToEndTest::CheckEarlyCheckCutRejectedSources() const {
    for (const TSitePicture& picture : Site_->Pictures()) {
        if (picture.Fate != TPictureFate::Rejected)
            continue;
        QTRY_VERIFY_WITH_TIMEOUT(Site_->SourceRequest(picture.Name).Done, Patience);
        const TTestRequest request = Site_->SourceRequest(picture.Name);
        QVERIFY2(request.ClientClosedEarly, picture.Name.c_str());
        QVERIFY(request.BodyBytesSent < picture.SrcBytes.size());
    }
}

// --- Stop: the pages under way are cut, nothing of them is stored or counted ---

void EndToEndTest::StopAndFinishPass() {
    TMainForm& form = Form();
    Fixture_->ShowActive();
    Fixture_->Boxes.clear();
    form.lvSearch->setFocus();
    QVERIFY(form.ActManMain->Run("actSearchStop"));
    int downloaded = 0;
    for (const TSitePicture& picture : Site_->Pictures())
        downloaded += picture.Page == 0 && picture.Fate != TPictureFate::Rejected;
    QCOMPARE(
        Fixture_->Boxes,
        QStringList{QString("1 search(s) stopped.\n%1 picture(s) downloaded.").arg(downloaded)});
    // Every crawl ends while its page 1 is still held: the stop cut the requests.
    QTRY_VERIFY_WITH_TIMEOUT(!IsSearchRunning(SearchId_), Patience);
    QCOMPARE(Site_->HeldCount(), 5);
    Site_->ReleaseHeldPages();
    QCOMPARE(Counters(), QString("1 1 1 1 1"));
    QCOMPARE(DescribeRows(), ExpectedRows({0}, {}));
    for (const TSitePicture& picture : Site_->Pictures())
        if (picture.Page == 1)
            for (const TTestRequest& request : Server_->Requests())
                QVERIFY2("http://" + request.Host + request.Path != picture.ThumbUrl,
                         picture.Name.c_str());
    STEP(CheckStorage());
}

// --- Resume: every engine asks again for the page the stop cut, then goes on ---

void EndToEndTest::ResumeToTheEnd() {
    TMainForm& form = Form();
    Server_->ClearRequests();
    Fixture_->ShowActive();
    form.lvSearch->setFocus();
    QVERIFY(form.ActManMain->Run("actSearchResume"));
    QTRY_VERIFY_WITH_TIMEOUT(!IsSearchRunning(SearchId_), Patience);
    QTRY_COMPARE_WITH_TIMEOUT(DescribeRows(), ExpectedRows({0, 1, 2}, {}), Patience);
    QCOMPARE(Counters(), QString("4 4 4 4 4"));
    for (const std::string& engine : THarvestSite::Engines())
        QVERIFY2(Site_->RequestedPages(engine) == std::vector<int>({1, 2, 3}), engine.c_str());
    // The source that failed in the first run was asked for again before the crawl went on.
    QVERIFY(Site_->SourceRequest("g3.jpg").Method == "GET");
    STEP(CheckStorage());
}

// --- The viewer on a picture, stepping forth and back through the page ---

void EndToEndTest::ViewAndStep() {
    TMainForm& form = Form();
    Fixture_->ShowActive();
    const int first = RowOf("g1.jpg");
    QVERIFY(first >= 0);
    SelectOnly(first);
    bool ran = false;
    WhenModal<TFrmSrcPic>(
        [this, first](TFrmSrcPic& viewer) {
            StepInViewer(viewer, first);
            viewer.actFileCloseExecute();
        },
        &ran);
    PressKey(form.lvPicData->ActiveView(), QKeySequence(Qt::Key_F4));
    QVERIFY(ran);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(form.isVisible());
}

void EndToEndTest::StepInViewer(TFrmSrcPic& viewer, int first) {
    TMainForm& form = Form();
    const QImage image =
        QImage::fromData(QByteArray::fromStdString(Site_->Picture("g1.jpg").SrcBytes));
    QVERIFY(!form.isVisible());
    QCOMPARE(viewer.PanelText(1), QString("g1.jpg"));
    QCOMPARE(viewer.PanelText(3), QString("%1x%2x24b JPG").arg(image.width()).arg(image.height()));
    QTRY_COMPARE(viewer.ImgSrcPic->Picture().size(), image.size());
    QCOMPARE(viewer.windowTitle(), QString("g1.jpg - Kestra"));
    // Next and Previous move the main list's selection and show its picture.
    const int count = form.lvPicData->Model()->Count();
    QVERIFY(first + 3 < count);
    for (int step = 1; step <= 3; ++step) {
        viewer.actNavNextExecute();
        QCOMPARE(form.lvPicData->SelectedRows(), std::vector<int>{first + step});
        QCOMPARE(viewer.PanelText(1), form.lvPicData->Model()->Item(first + step).Caption);
        QVERIFY(!viewer.ImgSrcPic->Picture().isNull());
    }
    for (int step = 0; step < 3; ++step)
        viewer.actNavPrevExecute();
    QCOMPARE(viewer.PanelText(1), QString("g1.jpg"));
    QCOMPARE(form.lvPicData->SelectedRows(), std::vector<int>{first});
}

// --- Delete a picture: its row, both files and its item go ---

void EndToEndTest::DeletePicture() {
    TMainForm& form = Form();
    Fixture_->ShowActive();
    const int row = RowOf("g1.jpg");
    QVERIFY(row >= 0);
    const TPictureInfo record = form.lvPicData->Model()->Item(row).Record();
    QVERIFY(fs::exists(record.ThumbPath()));
    QVERIFY(fs::exists(record.SrcPicPath()));
    SelectOnly(row);
    Fixture_->Boxes.clear();
    PressKey(form.lvPicData->ActiveView(), QKeySequence(Qt::Key_Delete));
    QCOMPARE(form.ActManMain->LastExecuted(), QString("actPicDelete"));
    QCOMPARE(Fixture_->Boxes, QStringList{"Are you sure to delete selected picture(s)?"});
    QCOMPARE(RowOf("g1.jpg"), -1);
    Deleted_.insert("g1.jpg");
    QVERIFY(!GetPictureById(record.PictureId).ValueOr(nullptr));
    QVERIFY(!fs::exists(record.ThumbPath()));
    QVERIFY(!fs::exists(record.SrcPicPath()));
    STEP(CheckStorage());
}

// --- A source picture that was missing during the harvest, fetched on demand ---

void EndToEndTest::DownloadSourceOnDemand() {
    TMainForm& form = Form();
    const int row = RowOf("g3.jpg");
    QVERIFY(row >= 0);
    TPictureListModel* model = form.lvPicData->Model();
    // The failure of the harvest's attempt has reached the window: the item is free.
    QTRY_VERIFY_WITH_TIMEOUT(!model->Item(row).Record().IsSrcPicDownloading, Patience);
    const int pictureId = model->Item(row).Record().PictureId;
    Site_->ServeMissingSource("g3.jpg");
    Fixture_->ShowActive();
    SelectOnly(row);
    PressKey(form.lvPicData->ActiveView(), QKeySequence("Ctrl+D"));
    QCOMPARE(form.ActManMain->LastExecuted(), QString("actPicDownloadSrc"));
    // The downloading image at once, the source-downloaded image once the file is there.
    QCOMPARE(StateImageIndex(model->Item(RowOf("g3.jpg")).Record()), 6);
    QTRY_COMPARE_WITH_TIMEOUT(StateImageIndex(model->Item(RowOf("g3.jpg")).Record()), 5, Patience);
    OnDemand_.insert("g3.jpg");
    const TPictureInfoPtr stored = GetPictureById(pictureId).ValueOr(nullptr);
    QVERIFY(stored);
    QCOMPARE(stored->SaveAs.Get(), std::to_string(pictureId) + ".JPG");
    QVERIFY(!stored->IsSrcPicDownloading);
    QCOMPARE(ReadWholeFile(stored->SrcPicPath()), Site_->Picture("g3.jpg").SrcBytes);
    QCOMPARE(DescribeRows(), ExpectedRows({0, 1, 2}, {}));
    STEP(CheckStorage());
}

// --- Sort by size, largest first, and turn the pages ---

void EndToEndTest::SortAndTurnPages() {
    TMainForm& form = Form();
    QVERIFY(form.ActManMain->Run("actSortBySize"));
    QVERIFY(form.ActManMain->Run("actSortDescant"));
    const int total = int(Fixture_->Db->QueryInt(
        "select count(*) from Picture where SearchId = " + std::to_string(SearchId_) +
        " and (ThumbDownloadDate > 0 or SrcPicDownloadDate > 0)"));
    QVERIFY(total > PicPerPage && total <= 2 * PicPerPage);
    QCOMPARE(form.Pages->PictureCount, total);
    // A page holds the pictures of its stretch of the order, listed by name.
    auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    QCOMPARE(form.Pages->CurrentPage, 1);
    QCOMPARE(ListedNames(), sorted(DownloadedNames(true, 0, PicPerPage)));
    QCOMPARE(form.lblPicPageInfo->text(), QString("/ 2    Pictures: 1 / %1").arg(total));
    QVERIFY(form.ActManMain->Run("actNavNext"));
    QCOMPARE(form.Pages->CurrentPage, 2);
    QCOMPARE(ListedNames(), sorted(DownloadedNames(true, PicPerPage, PicPerPage)));
    QCOMPARE(form.lblPicPageInfo->text(),
             QString("/ 2    Pictures: %1 / %2").arg(PicPerPage + 1).arg(total));
    QVERIFY(form.ActManMain->Run("actNavFirst"));
    QCOMPARE(form.Pages->CurrentPage, 1);
    QVERIFY(form.ActManMain->Run("actSortAscend"));
    QCOMPARE(ListedNames(), sorted(DownloadedNames(false, 0, PicPerPage)));
}

// --- Delete the search: its rows and its folder go ---

void EndToEndTest::DeleteSearch() {
    TMainForm& form = Form();
    Fixture_->ShowActive();
    Fixture_->Boxes.clear();
    form.lvSearch->SelectOnly(0);
    PressKey(form.lvSearch, QKeySequence(Qt::Key_Delete));
    QCOMPARE(form.ActManMain->LastExecuted(), QString("actSearchDelete"));
    // The count is the one the window last took, at "Stop Search".
    int counted = 0;
    for (const TSitePicture& picture : Site_->Pictures())
        counted += picture.Page == 0 && picture.Fate != TPictureFate::Rejected;
    QCOMPARE(Fixture_->Boxes,
             QStringList{QString("Are you sure to delete selected 1 search(s) and %1 picture(s)?")
                             .arg(counted)});
    QCOMPARE(form.lvSearch->RowCount(), 0);
    QCOMPARE(form.lvPicData->Model()->Count(), 0);
    const std::string id = std::to_string(SearchId_);
    QCOMPARE(Fixture_->Db->QueryInt("select count(*) from Search where SearchId = " + id), 0LL);
    QCOMPARE(Fixture_->Db->QueryInt("select count(*) from Picture where SearchId = " + id), 0LL);
    QVERIFY(!fs::exists(GetStorageDir() + id));
    // The filter stays for other searches.
    QCOMPARE(GetFilterById(FilterId_).ValueOr(nullptr)->MinBPP, 16);
}

// --- Checks ---

QString EndToEndTest::DescribeRows() const {
    std::vector<std::string> lines;
    for (const TPictureInfoPtr& row : GetSearchPictures(SearchId_)) {
        const TSitePicture* picture = Site_->ByThumbUrl(row->ThumbUrl);
        lines.push_back((picture ? picture->Name : "unknown " + row->ThumbUrl) + ": " +
                        RowState(*row));
    }
    return Joined(lines);
}

QString EndToEndTest::ExpectedRows(std::set<int> handed, std::set<int> stored) const {
    std::vector<std::string> lines;
    for (const TSitePicture& picture : Site_->Pictures()) {
        std::string state;
        if (stored.count(picture.Page))
            state = "not fetched";
        else if (!handed.count(picture.Page) || picture.Fate == TPictureFate::Rejected ||
                 Deleted_.count(picture.Name))
            continue;
        else if (picture.Fate == TPictureFate::ThumbOnly)
            state = "thumbnail";
        else if (picture.Fate == TPictureFate::SourceMissing && !OnDemand_.count(picture.Name))
            state = "thumbnail, source failed";
        else
            state = "thumbnail and source";
        lines.push_back(picture.Name + ": " + state);
    }
    return Joined(lines);
}

// A row that counts a file as downloaded has it whole under its name; no other file stands
// in the search's folder but the thumbnails of rejected pictures (they stay on disk), and
// no temporary file is left.
void EndToEndTest::CheckStorage() const {
    const std::string folder = GetStorageDir() + std::to_string(SearchId_) + "/";
    std::set<std::string> named;
    for (const TPictureInfoPtr& row : GetSearchPictures(SearchId_)) {
        const TSitePicture* picture = Site_->ByThumbUrl(row->ThumbUrl);
        QVERIFY2(picture, row->ThumbUrl.c_str());
        if (row->ThumbDownloadDate > 0) {
            QVERIFY2(ReadWholeFile(row->ThumbPath()) == picture->ThumbBytes, picture->Name.c_str());
            named.insert(row->ThumbPath());
        } else {
            QVERIFY2(!fs::exists(row->ThumbPath()), picture->Name.c_str());
        }
        if (row->SrcPicDownloadDate > 0) {
            QVERIFY2(ReadWholeFile(row->SrcPicPath()) == picture->SrcBytes, picture->Name.c_str());
            named.insert(row->SrcPicPath());
        }
    }
    std::multiset<std::string> rejectedThumbs;
    for (const TSitePicture& picture : Site_->Pictures())
        if (picture.Fate == TPictureFate::Rejected)
            rejectedThumbs.insert(picture.ThumbBytes);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || named.count(entry.path().string()))
            continue;
        const std::string path = entry.path().string();
        auto found = rejectedThumbs.find(ReadWholeFile(path));
        QVERIFY2(entry.path().parent_path().filename() == "thumbnails" &&
                     found != rejectedThumbs.end(),
                 ("unexpected file " + path).c_str());
        rejectedThumbs.erase(found);
    }
}

QString EndToEndTest::Counters() const {
    std::string text;
    for (const char* column :
         {"GooglePageNum", "PicSearchPageNum", "YahooPageNum", "DittoPageNum", "ClipartPageNum"})
        text += (text.empty() ? "" : " ") +
                std::to_string(Fixture_->Db->QueryInt(
                    std::string("select ") + column +
                    " from Search where SearchId = " + std::to_string(SearchId_)));
    return QString::fromStdString(text);
}

std::vector<std::string> EndToEndTest::ListedNames() const {
    std::vector<std::string> names;
    const TPictureListModel* model = Fixture_->Form->lvPicData->Model();
    for (int row = 0; row < model->Count(); ++row)
        names.push_back(model->Item(row).Caption.toStdString());
    return names;
}

int EndToEndTest::RowOf(const std::string& name) const {
    const std::vector<std::string> names = ListedNames();
    auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? -1 : int(found - names.begin());
}

void EndToEndTest::SelectOnly(int row) {
    TPictureListView* list = Form().lvPicData;
    for (int selected : list->SelectedRows())
        list->SetSelected(selected, false);
    list->SetSelected(row, true);
}

std::vector<std::string> EndToEndTest::DownloadedNames(bool bySizeDescending, int first,
                                                       int count) const {
    std::vector<TPictureInfoPtr> rows;
    for (const TPictureInfoPtr& row : GetSearchPictures(SearchId_))
        if (row->ThumbDownloadDate > 0 || row->SrcPicDownloadDate > 0)
            rows.push_back(row);
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        return bySizeDescending ? a->SrcPicSize > b->SrcPicSize : a->SrcPicSize < b->SrcPicSize;
    });
    std::vector<std::string> names;
    for (int i = first; i < first + count && i < int(rows.size()); ++i)
        names.push_back(Site_->ByThumbUrl(rows[i]->ThumbUrl)->Name);
    return names;
}

QTEST_MAIN(EndToEndTest)
#include "EndToEndTest.moc"
