// The picture commands on a real main window over pictures with real files in a temporary
// storage folder: the desktop's open and edit actions, the clipboard, copying to a folder,
// deleting, fetching a source picture (also for real from the loopback server), the web
// pages and the wallpaper, each in its visiting order; and the window's keys that lead to
// them when they share a key with a search command.
#include "MainWindowFixture.h"
#include "TestServer.h"

#include "database/Database.h"
#include "desktop/CommandRunner.h"
#include "ui/PictureCommands.h"
#include "ui/PictureListView.h"
#include "ui/SearchListPane.h"
#include "ui/ShellOpen.h"
#include "web/DownloadPicThread.h"
#include "web/DownloadPool.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <filesystem>
#include <vector>

namespace {
constexpr int SearchId = 7;

// One picture of the search; Source: the source file is downloaded as "<id>.<type>".
struct TPic {
    int Id;
    const char* Name;
    const char* SrcType;
    const char* SrcUrl;
    const char* ReferUrl;
    bool Source;
};

// List rows by caption: a 0, b 1, c 2, d 3.
const TPic Pictures[] = {
    {1001, "a", "JPG", "http://pics.example.com/a.jpg", "http://site.example.org/page.html", true},
    {1002, "b", "GIF", "www.example.net/b.gif", "", false},
    {1003, "c", "JPG", "http://img.example.com/c.jpg", "http://blog.example.com/c", false},
    {1004, "d", "PNG", "", "", false},
};

// The source file of picture a: 200 by 150 pixels, well above the size threshold.
const std::string& SourceJpeg() {
    static const std::string bytes = MakeJpeg(200, 150, 4000);
    return bytes;
}

std::string Text(const char* text) {
    return text[0] ? "'" + std::string(text) + "'" : "null";
}

std::string StorageFile(const std::string& relative) {
    return GetStorageDir() + std::to_string(SearchId) + "/" + relative;
}

std::string ThumbFile(int id) {
    return StorageFile("thumbnails/" + std::to_string(id) + ".JPG");
}

void AddPictures(TMainWindowFixture& fixture) {
    fixture.AddSearch(SearchId, "birds");
    for (const TPic& pic : Pictures) {
        const std::string id = std::to_string(pic.Id);
        const std::string saveAs = pic.Source ? id + "." + pic.SrcType : "";
        fixture.Db->Exec("insert into Picture(PictureId, SearchId, SrcPicUrl, SrcPicReferUrl, "
                         "SrcPicDownloadDate, ThumbDownloadDate, ThumbType, SrcPicType, PicName, "
                         "SaveAs) values (" +
                         id + ", " + std::to_string(SearchId) + ", " + Text(pic.SrcUrl) + ", " +
                         Text(pic.ReferUrl) + ", " + (pic.Source ? "45000" : "null") +
                         ", 45000, 'JPG', '" + pic.SrcType + "', '" + pic.Name + "', " +
                         Text(saveAs.c_str()) + ")");
        fixture.WriteThumbnail(SearchId, pic.Id);
        if (pic.Source)
            WriteWholeFile(StorageFile(saveAs), SourceJpeg());
    }
}

QStringList LocalFiles(const QList<QUrl>& urls) {
    QStringList files;
    for (const QUrl& url : urls)
        files << url.toLocalFile();
    return files;
}

QStringList Files(std::initializer_list<std::string> paths) {
    QStringList files;
    for (const std::string& path : paths)
        files << QString::fromStdString(path);
    return files;
}

QStringList Captions(const TMainForm& form) {
    QStringList captions;
    for (int row = 0; row < form.lvPicData->Model()->Count(); ++row)
        captions << form.lvPicData->Model()->Item(row).Caption;
    return captions;
}

void PressKey(QWidget* target, const QKeySequence& key) {
    target->setFocus();
    QTest::keyClick(target, key[0].key(), key[0].keyboardModifiers());
}
} // namespace

class PictureCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void shellOpenAndEditHandFilesLastToFirst_data();
    void shellOpenAndEditHandFilesLastToFirst();
    void copyPutsFileListInReverseOrder();
    void copyImagePutsFirstSelectedPicture_data();
    void copyImagePutsFirstSelectedPicture();
    void copyToNamesFilesByIdAndSourceType();
    void copyToOwnFolderKeepsFiles();
    void copyToCancelledCopiesNothing();
    void deleteAsksThenRemovesRowsFilesAndItems_data();
    void deleteAsksThenRemovesRowsFilesAndItems();
    void downloadSourceMarksItemAndHandsOverCopy();
    void downloadSourceWithoutWorkerLeavesItemIdle();
    void downloadSourceThatCannotBeginFails();
    void downloadSourceFetchesFromServer_data();
    void downloadSourceFetchesFromServer();
    void gotoCommandsOpenAddresses_data();
    void gotoCommandsOpenAddresses();
    void wallpaperCommandsUseFirstSelectedFile_data();
    void wallpaperCommandsUseFirstSelectedFile();
    void restoreNeedsNoSelection();
    void keysReachPictureCommands_data();
    void keysReachPictureCommands();
    void sharedKeysFollowFocus();

private:
    // The window on the search, with the rows selected.
    TMainForm& Open(std::initializer_list<int> rows);

    std::unique_ptr<TMainWindowFixture> Fixture_;
    std::unique_ptr<TTempDir> Folder_;
    QStringList Opened_;
    QStringList Edited_;
    std::vector<TCommand> Commands_;
};

void PictureCommandsTest::initTestCase() {
    // Options are saved key by key; a memory-backed folder keeps that quick.
    if (QFileInfo("/dev/shm").isWritable())
        qputenv("TMPDIR", "/dev/shm");
}

void PictureCommandsTest::init() {
    Fixture_ = std::make_unique<TMainWindowFixture>();
    Folder_ = std::make_unique<TTempDir>();
    InstallPictureCommands();
    Opened_.clear();
    Edited_.clear();
    Commands_.clear();
    SetShellOpenRunner([this](const std::string& target) { Opened_ << target.c_str(); });
    SetShellEditRunner([this](const std::string& path) { Edited_ << path.c_str(); });
    SetDesktopKind(TDesktopKind::Gnome);
    SetCommandRunner([this](const TCommand& command) {
        Commands_.push_back(command);
        return TCommandResult{0, ""};
    });
    AddPictures(*Fixture_);
    QGuiApplication::clipboard()->clear();
}

void PictureCommandsTest::cleanup() {
    SetShellOpenRunner({});
    SetShellEditRunner({});
    SetDirDialogRunner({});
    SetCommandRunner({});
    SetDesktopKind(TDesktopKind::Unknown);
    SetPictureHandOffHook({});
    Fixture_.reset();
    CloseSearchConnection();
    Folder_.reset();
}

TMainForm& PictureCommandsTest::Open(std::initializer_list<int> rows) {
    TMainForm& form = Fixture_->Create();
    form.lvSearch->SelectOnly(0);
    for (int row : rows)
        form.lvPicData->SetSelected(row, true);
    return form;
}

void PictureCommandsTest::shellOpenAndEditHandFilesLastToFirst_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("edit");
    QTest::newRow("Shell Open") << "actPicShellOpen" << false;
    QTest::newRow("Shell Edit") << "actPicShellEdit" << true;
}

void PictureCommandsTest::shellOpenAndEditHandFilesLastToFirst() {
    QFETCH(QString, command);
    QFETCH(bool, edit);
    TMainForm& form = Open({0, 1, 3});
    // d has lost its only file: it is skipped.
    std::filesystem::remove(ThumbFile(1004));
    QVERIFY(form.ActManMain->Run(command));
    const QStringList expected = Files({ThumbFile(1002), StorageFile("1001.JPG")});
    QCOMPARE(edit ? Edited_ : Opened_, expected);
    QVERIFY((edit ? Opened_ : Edited_).isEmpty());
}

void PictureCommandsTest::copyPutsFileListInReverseOrder() {
    TMainForm& form = Open({0, 1, 2, 3});
    std::filesystem::remove(ThumbFile(1003));
    QVERIFY(form.ActManMain->Run("actPicCopy"));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(LocalFiles(data->urls()),
             Files({ThumbFile(1004), ThumbFile(1002), StorageFile("1001.JPG")}));
}

void PictureCommandsTest::copyImagePutsFirstSelectedPicture_data() {
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QSize>("size");
    // The source file is preferred; without one the thumbnail file stands in.
    QTest::newRow("source") << QList<int>{0, 1} << QSize(200, 150);
    QTest::newRow("thumbnail only") << QList<int>{1, 2} << QSize(64, 48);
}

void PictureCommandsTest::copyImagePutsFirstSelectedPicture() {
    QFETCH(QList<int>, rows);
    QFETCH(QSize, size);
    TMainForm& form = Open({});
    for (int row : rows)
        form.lvPicData->SetSelected(row, true);
    QGuiApplication::clipboard()->clear();
    QVERIFY(form.ActManMain->Run("actPicCopyToClipboard"));
    QCOMPARE(QGuiApplication::clipboard()->image().size(), size);
}

void PictureCommandsTest::copyToNamesFilesByIdAndSourceType() {
    TMainForm& form = Open({0, 1, 2, 3});
    std::filesystem::remove(ThumbFile(1004));
    const QString folder = QString::fromStdString(Folder_->Path());
    // A file of the same name is replaced without asking.
    WriteWholeFile(Folder_->Path() + "/1002.GIF", "old");
    QWidget* owner = nullptr;
    SetDirDialogRunner([&](QWidget* parent) {
        owner = parent;
        return folder;
    });
    QVERIFY(form.ActManMain->Run("actPicCopyToFolder"));
    QCOMPARE(owner, &form);
    QCOMPARE(ReadWholeFile(Folder_->Path() + "/1001.JPG"), SourceJpeg());
    // b is typed GIF but has only its JPEG thumbnail: the copy keeps the source type.
    QCOMPARE(ReadWholeFile(Folder_->Path() + "/1002.GIF"), ReadWholeFile(ThumbFile(1002)));
    QCOMPARE(ReadWholeFile(Folder_->Path() + "/1003.JPG"), ReadWholeFile(ThumbFile(1003)));
    QCOMPARE(QDir(folder).entryList(QDir::Files),
             QStringList({"1001.JPG", "1002.GIF", "1003.JPG"}));
}

void PictureCommandsTest::copyToOwnFolderKeepsFiles() {
    // a's source file is "1001.JPG" in the search's folder: the very name of its copy.
    TMainForm& form = Open({0, 1});
    const QString folder = QString::fromStdString(StorageFile(""));
    SetDirDialogRunner([&](QWidget*) { return folder; });
    QVERIFY(form.ActManMain->Run("actPicCopyToFolder"));
    QCOMPARE(ReadWholeFile(StorageFile("1001.JPG")), SourceJpeg());
    QCOMPARE(ReadWholeFile(StorageFile("1002.GIF")), ReadWholeFile(ThumbFile(1002)));
}

void PictureCommandsTest::copyToCancelledCopiesNothing() {
    TMainForm& form = Open({0, 1});
    SetDirDialogRunner([](QWidget*) { return QString(); });
    QVERIFY(form.ActManMain->Run("actPicCopyToFolder"));
    QVERIFY(QDir(QString::fromStdString(Folder_->Path())).isEmpty());
}

void PictureCommandsTest::deleteAsksThenRemovesRowsFilesAndItems_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

void PictureCommandsTest::deleteAsksThenRemovesRowsFilesAndItems() {
    QFETCH(bool, yes);
    Fixture_->Answer = yes ? QMessageBox::Yes : QMessageBox::No;
    TMainForm& form = Open({0, 2});
    const QString label = form.lblPicPageInfo->text();
    QVERIFY(form.ActManMain->Run("actPicDelete"));
    QCOMPARE(Fixture_->Boxes, QStringList{"Are you sure to delete selected picture(s)?"});
    const QStringList remaining = yes ? QStringList{"b", "d"} : QStringList{"a", "b", "c", "d"};
    QCOMPARE(Captions(form), remaining);
    QCOMPARE(Fixture_->Db->QueryInt("select count(*) from Picture"), yes ? 2LL : 4LL);
    for (const std::string& file : {StorageFile("1001.JPG"), ThumbFile(1001), ThumbFile(1003)})
        QCOMPARE(std::filesystem::exists(file), !yes);
    QVERIFY(std::filesystem::exists(ThumbFile(1002)));
    // The page is not refilled: the counts wait for the next page load.
    QCOMPARE(form.lblPicPageInfo->text(), label);
    QCOMPARE(form.Pages->PictureCount, 4);
}

void PictureCommandsTest::downloadSourceMarksItemAndHandsOverCopy() {
    struct THandOff {
        TPictureInfoPtr Picture;
        TSearchInfoPtr Search;
        TFilterPtr Filter;
    };
    std::vector<THandOff> handOffs;
    SetPictureHandOffHook([&](TPictureInfoPtr picture, TSearchInfoPtr search, TFilterPtr filter) {
        handOffs.push_back({picture, search, filter});
    });
    TMainForm& form = Open({0, 2});
    TPictureListModel* model = form.lvPicData->Model();
    QVERIFY(form.ActManMain->Run("actPicDownloadSrc"));
    // Last to first: c, then a; each a copy of the item's record, marked as downloading,
    // with the search read afresh and set to fetch the source only, and no filter.
    QCOMPARE(handOffs.size(), size_t(2));
    QCOMPARE(handOffs[0].Picture->PictureId, 1003);
    QCOMPARE(handOffs[1].Picture->PictureId, 1001);
    for (const THandOff& handOff : handOffs) {
        QVERIFY(handOff.Picture->IsSrcPicDownloading);
        QCOMPARE(handOff.Search->SearchId, SearchId);
        QCOMPARE(handOff.Search->DownloadType, int(DownloadSrc));
        QVERIFY(handOff.Search != form.Search->CurrentSearch);
        QVERIFY(!handOff.Filter);
    }
    QVERIFY(handOffs[0].Picture.get() != &model->Item(2).Record());
    for (int row : {0, 2}) {
        QVERIFY(model->Item(row).Record().IsSrcPicDownloading);
        QCOMPARE(StateImageIndex(model->Item(row).Record()), 6);
    }
    // Pictures being downloaded are not asked for again.
    RequestSourceDownload(*form.Pages, 0);
    RequestSourceDownload(*form.Pages, 2);
    QCOMPARE(handOffs.size(), size_t(2));
}

void PictureCommandsTest::downloadSourceWithoutWorkerLeavesItemIdle() {
    // d has neither a source nor a thumbnail address: no worker takes it.
    TMainForm& form = Open({3});
    RequestSourceDownload(*form.Pages, 3);
    const TPictureInfo& record = form.lvPicData->Model()->Item(3).Record();
    QVERIFY(!record.IsSrcPicDownloading);
    QCOMPARE(StateImageIndex(record), 4);
    QCOMPARE(DownloadPool.Counts().Active, 0);
}

void PictureCommandsTest::downloadSourceThatCannotBeginFails() {
    // Names from the address are reserved in the search's folder before the transfer; a
    // file in the folder's place means no folder can be made and no name reserved.
    Fixture_->Db->Exec("update Search set PicNamePattern = '1'");
    TMainForm& form = Open({2});
    const std::string folder = GetStorageDir() + std::to_string(SearchId);
    std::filesystem::rename(folder, folder + ".away");
    QVERIFY(WriteWholeFile(folder, "not a folder"));
    QVERIFY(form.ActManMain->Run("actPicDownloadSrc"));
    const TPictureInfo& record = form.lvPicData->Model()->Item(2).Record();
    QVERIFY(DownloadPool.WaitIdle(std::chrono::seconds(10)));
    // The failure reaches the window: the item is idle again and may be asked for anew.
    QTRY_COMPARE(StateImageIndex(record), 4);
    QCOMPARE(
        Fixture_->Db->QueryInt("select IsSrcPicDownloading from Picture where PictureId = 1003"),
        0LL);
    std::filesystem::remove(folder);
    std::filesystem::rename(folder + ".away", folder);
}

void PictureCommandsTest::downloadSourceFetchesFromServer_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("stateAfter");
    // Served: the item shows the stored record, source downloaded.
    QTest::newRow("served") << 200 << 5;
    // Refused: the item is idle again and can be asked for once more.
    QTest::newRow("refused") << 404 << 4;
}

void PictureCommandsTest::downloadSourceFetchesFromServer() {
    QFETCH(int, status);
    QFETCH(int, stateAfter);
    IniOptions.PicRetryCount = 1;
    IniOptions.SpeedLimit = 0; // no throttle after the bytes of earlier tests
    TTestServer server;
    server.UseAsProxy();
    const std::string picture = MakeJpeg(120, 90, 3000);
    server.RoutePrefix("img.example.com/", status == 200 ? TTestResponse::Ok(picture, "image/jpeg")
                                                         : TTestResponse::Error(status));
    TMainForm& form = Open({2});
    const TPictureListModel* model = form.lvPicData->Model();
    // Enter in the picture list runs "Download Source Picture".
    QTest::keyClick(form.lvPicData->ActiveView(), Qt::Key_Return);
    QCOMPARE(form.ActManMain->LastExecuted(), QString("actPicDownloadSrc"));
    QCOMPARE(StateImageIndex(model->Item(2).Record()), 6);
    QVERIFY(!form.ActManMain->Run("actPicDownloadSrc"));
    // The worker tells the window how it went.
    QTRY_COMPARE(StateImageIndex(model->Item(2).Record()), stateAfter);
    QVERIFY(DownloadPool.WaitIdle(std::chrono::seconds(10)));
    QCOMPARE(server.Requests().at(0).Target, std::string("http://img.example.com/c.jpg"));
    QCOMPARE(std::filesystem::exists(StorageFile("1003.JPG")), status == 200);
    if (status == 200)
        QCOMPARE(ReadWholeFile(StorageFile("1003.JPG")), picture);
    QCOMPARE(
        Fixture_->Db->QueryInt("select IsSrcPicDownloading from Picture where PictureId = 1003"),
        0LL);
    form.ActManMain->UpdateAll();
    QVERIFY(form.ActManMain->Find("actPicDownloadSrc")->isEnabled());
}

void PictureCommandsTest::gotoCommandsOpenAddresses_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("opened");
    // Every picture selected; the addresses come last to first. d's addresses are no web
    // addresses: nothing is opened for them, nor for their hosts.
    QTest::newRow("Goto Referrer URL")
        << "actPicGotoReferrerUrl"
        << QStringList{"http://blog.example.com/c", "http://site.example.org/page.html"};
    QTest::newRow("Goto Referrer Homepage")
        << "actPicGotoReferrerHome"
        << QStringList{"http://blog.example.com", "http://site.example.org"};
    // A stored scheme is kept; "http://" goes only before an address without one.
    QTest::newRow("Goto Picture URL")
        << "actPicGotoUrl"
        << QStringList{"http://img.example.com/c.jpg", "http://www.example.net/b.gif",
                       "http://pics.example.com/a.jpg"};
    // b's address has no "://", so it has no host to open.
    QTest::newRow("Goto Picture Homepage")
        << "actPicGotoHome" << QStringList{"http://img.example.com", "http://pics.example.com"};
}

void PictureCommandsTest::gotoCommandsOpenAddresses() {
    QFETCH(QString, command);
    QFETCH(QStringList, opened);
    Fixture_->Db->Exec("update Picture set SrcPicUrl = 'file://localhost/etc/passwd', "
                       "SrcPicReferUrl = 'x-scheme-handler://host/run' where PictureId = 1004");
    TMainForm& form = Open({0, 1, 2, 3});
    QVERIFY(form.ActManMain->Run(command));
    QCOMPARE(Opened_, opened);
}

void PictureCommandsTest::wallpaperCommandsUseFirstSelectedFile_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QString>("style");
    // The file of the first selected picture: its source file, or else its thumbnail.
    QTest::addColumn<int>("pictureId");
    QTest::addColumn<bool>("source");
    QTest::newRow("Centered") << "actPicWallpaperCentered" << QList<int>{0, 1} << "centered" << 1001
                              << true;
    QTest::newRow("Tiled") << "actPicWallpaperTiled" << QList<int>{1, 2} << "wallpaper" << 1002
                           << false;
    QTest::newRow("Stretch") << "actPicWallpaperStretch" << QList<int>{0} << "stretched" << 1001
                             << true;
}

void PictureCommandsTest::wallpaperCommandsUseFirstSelectedFile() {
    QFETCH(QString, command);
    QFETCH(QList<int>, rows);
    QFETCH(QString, style);
    QFETCH(int, pictureId);
    QFETCH(bool, source);
    const QString file = QString::fromStdString(
        source ? StorageFile(std::to_string(pictureId) + ".JPG") : ThumbFile(pictureId));
    TMainForm& form = Open({});
    for (int row : rows)
        form.lvPicData->SetSelected(row, true);
    QVERIFY(form.ActManMain->Run(command));
    const std::string schema = "org.gnome.desktop.background";
    const std::string image = "'" + QUrl::fromLocalFile(file).toString().toStdString() + "'";
    const std::vector<TCommand> expected = {
        {"gsettings", {"set", schema, "picture-options", style.toStdString()}, false},
        {"gsettings", {"set", schema, "picture-uri", image}, false},
        {"gsettings", {"set", schema, "picture-uri-dark", image}, false},
    };
    QVERIFY(Commands_ == expected);
}

void PictureCommandsTest::restoreNeedsNoSelection() {
    TMainForm& form = Open({});
    QVERIFY(form.ActManMain->Run("actPicWallpaperRestore"));
    const std::vector<TCommand> expected = {
        {"gsettings", {"set", "org.gnome.desktop.background", "picture-options", "none"}, false}};
    QVERIFY(Commands_ == expected);
    // Without a selection the other wallpaper commands are disabled.
    QVERIFY(!form.ActManMain->Run("actPicWallpaperCentered"));
}

void PictureCommandsTest::keysReachPictureCommands_data() {
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("command");
    QTest::newRow("Shell Open") << QKeySequence("Ctrl+Shift+H") << "actPicShellOpen";
    QTest::newRow("Shell Edit") << QKeySequence("Ctrl+E") << "actPicShellEdit";
    QTest::newRow("Copy") << QKeySequence("Ctrl+C") << "actPicCopy";
    QTest::newRow("Copy Image") << QKeySequence("Ctrl+Shift+C") << "actPicCopyToClipboard";
    QTest::newRow("Goto Referrer URL") << QKeySequence("Ctrl+G") << "actPicGotoReferrerUrl";
    QTest::newRow("Goto Referrer Homepage") << QKeySequence("Ctrl+M") << "actPicGotoReferrerHome";
    QTest::newRow("Goto Picture Homepage") << QKeySequence("Ctrl+Shift+M") << "actPicGotoHome";
    QTest::newRow("Centered") << QKeySequence("Ctrl+Shift+L") << "actPicWallpaperCentered";
    QTest::newRow("Restore") << QKeySequence("Ctrl+Shift+R") << "actPicWallpaperRestore";
}

void PictureCommandsTest::keysReachPictureCommands() {
    QFETCH(QKeySequence, key);
    QFETCH(QString, command);
    TMainForm& form = Open({0});
    Fixture_->ShowActive();
    PressKey(form.lvPicData->ActiveView(), key);
    QCOMPARE(form.ActManMain->LastExecuted(), command);
    // Each of them leaves a trace: an address or file handed on, a command, the clipboard.
    QVERIFY(!Opened_.isEmpty() || !Edited_.isEmpty() || !Commands_.empty() ||
            QGuiApplication::clipboard()->mimeData()->hasUrls() ||
            !QGuiApplication::clipboard()->image().isNull());
}

void PictureCommandsTest::sharedKeysFollowFocus() {
    bool searchDialog = false;
    MainFormHooks().SearchDialog = [&](QWidget*, TSearchInfo&, bool edit,
                                       const std::function<void()>&) {
        searchDialog = edit;
        return false;
    };
    Fixture_->Answer = QMessageBox::No;
    TMainForm& form = Open({0});
    Fixture_->ShowActive();
    QWidget* pictures = form.lvPicData->ActiveView();

    // Del: pictures in the picture list, searches in the search list.
    PressKey(pictures, QKeySequence(Qt::Key_Delete));
    QCOMPARE(form.ActManMain->LastExecuted(), QString("actPicDelete"));
    QCOMPARE(Fixture_->Boxes.value(0), QString("Are you sure to delete selected picture(s)?"));
    PressKey(form.lvSearch, QKeySequence(Qt::Key_Delete));
    QCOMPARE(form.ActManMain->LastExecuted(), QString("actSearchDelete"));
    QVERIFY(Fixture_->Boxes.value(1).startsWith("Are you sure to delete selected 1 search(s)"));

    // Ctrl+Shift+G: the picture's address from the picture list, the search dialog from the
    // search list with a stopped search current.
    PressKey(pictures, QKeySequence("Ctrl+Shift+G"));
    QCOMPARE(form.ActManMain->LastExecuted(), QString("actPicGotoUrl"));
    QCOMPARE(Opened_, QStringList{"http://pics.example.com/a.jpg"});
    PressKey(form.lvSearch, QKeySequence("Ctrl+Shift+G"));
    QCOMPARE(form.ActManMain->LastExecuted(), QString("actSearchEdit"));
    QVERIFY(searchDialog);
    QCOMPARE(Opened_.size(), 1);
    QCOMPARE(Captions(form), QStringList({"a", "b", "c", "d"}));
}

QTEST_MAIN(PictureCommandsTest)
#include "PictureCommandsTest.moc"
