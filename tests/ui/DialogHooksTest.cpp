// End to end through the main window: its commands and keys open the real search dialog,
// options dialog and viewer, which work on the window's own state. Modal dialogs are
// driven by the test from inside their event loop.
#include "MainWindowFixture.h"
#include "ModalDriving.h"

#include "ui/DialogHooks.h"
#include "ui/OptionForm.h"
#include "ui/PictureListView.h"
#include "ui/SearchForm.h"
#include "ui/SearchListPane.h"
#include "ui/SrcPicForm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <functional>

namespace {} // namespace

// Each test function gets its own fixture from init and drops it in cleanup, so no window,
// database or selection carries over from one case to the next.
class DialogHooksTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void newSearchKeyStoresStartsAndSelects();
    void editSearchKeyRenamesRow();
    void optionsCommandAppliesAcceptedOptions();
    void viewKeyOpensViewerOnSelectedPicture_data();
    void viewKeyOpensViewerOnSelectedPicture();

private:
    std::unique_ptr<TMainWindowFixture> Fixture_;
};

void DialogHooksTest::initTestCase() {
    // Options are saved key by key; a memory-backed folder keeps that quick.
    if (QFileInfo("/dev/shm").isWritable())
        qputenv("TMPDIR", "/dev/shm");
}

void DialogHooksTest::init() {
    Fixture_ = std::make_unique<TMainWindowFixture>();
    // No crawl talks to anyone: a started search only makes its folders.
    for (auto* use : {&IniOptions.UseGoogle, &IniOptions.UsePicSearch, &IniOptions.UseYahoo,
                      &IniOptions.UseDitto, &IniOptions.UseClipart})
        *use = false;
    InstallDialogHooks();
}

void DialogHooksTest::cleanup() {
    Fixture_.reset();
}

void DialogHooksTest::newSearchKeyStoresStartsAndSelects() {
    Fixture_->AddSearch(3, "dogs");
    TMainForm& form = Fixture_->Create();
    Fixture_->ShowActive();
    // ran stays false unless the handler passed to WhenModal runs, so QVERIFY(ran) catches a key
    // that opened no dialog at all.
    bool ran = false;
    WhenModal<TSearchForm>(
        [](TSearchForm& dialog) {
            // The dialog proposes its own default name; the test keeps it and only types a
            // keyword.
            QCOMPARE(dialog.edtSearchName->text(), QString("New Search 51"));
            dialog.cbbKeyword->setEditText("cats");
            QTest::mouseClick(dialog.btnBeginSearch, Qt::LeftButton);
        },
        &ran);
    // PressKey returns only after the modal dialog has closed, so the checks below see the search
    // already stored and started.
    PressKey(form.lvSearch, QKeySequence("Ctrl+N"));
    QVERIFY(ran);
    QCOMPARE(form.ActManMain->LastExecuted(), QString("actSearchNew"));
    QCOMPARE(form.lvSearch->RowCount(), 2);
    const int id = form.CurrentSearchId();
    // The new search gets a fresh id, not the existing row 3, and becomes the current row.
    QVERIFY(id > 0 && id != 3);
    QCOMPARE(form.Search->CurrentSearch->SearchName, std::string("New Search 51"));
    QCOMPARE(Fixture_->Db->QueryText("select SearchKeyword from Search where SearchId = " +
                                     std::to_string(id)),
             std::string("cats"));
    // Starting the search makes its folder under the storage directory, named by the id, even
    // though init turned every engine off.
    QVERIFY(QDir(QString::fromStdString(GetStorageDir()) + QString::number(id)).exists());
}

void DialogHooksTest::editSearchKeyRenamesRow() {
    Fixture_->AddSearch(3, "dogs");
    TMainForm& form = Fixture_->Create();
    Fixture_->ShowActive();
    // The existing row is selected so that the edit command works on search 3 rather than opening
    // a new one.
    form.lvSearch->SelectOnly(0);
    bool ran = false;
    WhenModal<TSearchForm>(
        [](TSearchForm& dialog) {
            // A "Save" caption shows the dialog opened in edit mode, not for a new search.
            QCOMPARE(dialog.btnBeginSearch->text(), QString("Save"));
            dialog.edtSearchName->setText("Hounds");
            QTest::mouseClick(dialog.btnBeginSearch, Qt::LeftButton);
        },
        &ran);
    PressKey(form.lvSearch, QKeySequence("Ctrl+Shift+G"));
    QVERIFY(ran);
    QCOMPARE(form.Search->CurrentSearch->SearchName, std::string("Hounds"));
    // Column 2 of the search list holds the name, so the visible row is renamed too.
    QCOMPARE(form.lvSearch->model()->index(0, 2).data().toString(), QString("Hounds"));
    QCOMPARE(Fixture_->Db->QueryText("select SearchName from Search where SearchId = 3"),
             std::string("Hounds"));
}

void DialogHooksTest::optionsCommandAppliesAcceptedOptions() {
    // No ShowActive here: the action is run directly through ActManMain instead of by a key press.
    TMainForm& form = Fixture_->Create();
    bool ran = false;
    WhenModal<TfrmOption>(
        [](TfrmOption& dialog) {
            dialog.seThumbCount->setValue(7);
            QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        },
        &ran);
    QVERIFY(form.ActManMain->Run("actFileOption"));
    QVERIFY(ran);
    // Accepted options reach the file.
    IniOptions.PicPerPage = 0;
    LoadOptions();
    QCOMPARE(IniOptions.PicPerPage.load(), 7);
}

// Both rows run the same checks; only the key and the expected slide-show mode differ.
void DialogHooksTest::viewKeyOpensViewerOnSelectedPicture_data() {
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<bool>("slideShow");
    QTest::newRow("View") << QKeySequence(Qt::Key_F4) << false;
    QTest::newRow("Slide Show") << QKeySequence("Ctrl+L") << true;
}

void DialogHooksTest::viewKeyOpensViewerOnSelectedPicture() {
    QFETCH(QKeySequence, key);
    QFETCH(bool, slideShow);
    Fixture_->AddSearch(3, "dogs");
    Fixture_->AddPictures(3, 4);
    TMainForm& form = Fixture_->Create();
    Fixture_->ShowActive();
    form.lvSearch->SelectOnly(0);
    // Two pictures are selected so the viewer's narrowing of the selection to the first one can be
    // seen.
    form.lvPicData->SetSelected(1, true);
    form.lvPicData->SetSelected(2, true);
    bool ran = false;
    WhenModal<TFrmSrcPic>(
        [&form, slideShow](TFrmSrcPic& viewer) {
            // The main window is hidden while the viewer runs, and is shown again once it closes.
            QVERIFY(!form.isVisible());
            QCOMPARE(viewer.IsSlideShow(), slideShow);
            // Only the first selected picture stays selected, and it is the one shown.
            QCOMPARE(viewer.PanelText(1), QString("p002"));
            QCOMPARE(form.lvPicData->SelectedRows(), std::vector<int>{1});
            // Closing through the viewer's own action ends its modal loop, so PressKey can return.
            viewer.actFileCloseExecute();
        },
        &ran);
    PressKey(form.lvPicData->ActiveView(), key);
    QVERIFY(ran);
    QVERIFY(form.isVisible());
}

QTEST_MAIN(DialogHooksTest)
#include "DialogHooksTest.moc"
