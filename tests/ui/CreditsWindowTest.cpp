// The credits and duplicates commands of a real main window over pictures with real files:
// "Find Duplicates..." groups the pictures of the whole catalog by content and deletes the
// checked ones as "Delete" does, never the last of a group; "Export..." writes the search
// with its files from the dialog behind a progress dialog, the window answering meanwhile;
// the tip and the detail view say when a picture is a duplicate.
#include "MainWindowFixture.h"
#include "ModalDriving.h"

#include "ui/DuplicatesForm.h"
#include "ui/ExportForm.h"
#include "ui/PictureCommands.h"
#include "ui/PictureListModel.h"
#include "ui/PictureListView.h"
#include "ui/SearchListPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
std::string StorageFile(int searchId, const std::string& name) {
    return GetStorageDir() + std::to_string(searchId) + "/" + name;
}

// A picture with a source file of the given content and its thumbnail; downloaded at date.
void AddPictureWithFile(TMainWindowFixture& fixture, int searchId, int id, const std::string& sha,
                        const std::string& bytes, double date, int duplicateOf = 0) {
    const std::string saveAs = duplicateOf ? "" : std::to_string(id) + ".JPG";
    fixture.Db->Exec(
        "insert into Picture(PictureId, SearchId, SrcPicUrl, SrcPicDownloadDate, "
        "ThumbDownloadDate, ThumbType, SrcPicType, PicName, SaveAs, SrcPicSha256, DuplicateOf) "
        "values (" +
        std::to_string(id) + ", " + std::to_string(searchId) + ", 'http://pics.example.com/" +
        std::to_string(id) + ".jpg', " + std::to_string(date) + ", " + std::to_string(date) +
        ", 'JPG', 'JPG', 'p" + std::to_string(id) + "', " +
        (saveAs.empty() ? "null" : "'" + saveAs + "'") + ", '" + sha + "', " +
        std::to_string(duplicateOf) + ")");
    fixture.WriteThumbnail(searchId, id);
    if (!saveAs.empty())
        WriteWholeFile(StorageFile(searchId, saveAs), bytes);
}
void SelectSearch(TMainForm& form, int searchId) {
    for (int row = 0; row < form.lvSearch->RowCount(); ++row)
        if (form.lvSearch->Record(row)->SearchId == searchId)
            form.lvSearch->SelectOnly(row);
}
} // namespace

class CreditsWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void findDuplicatesKeepsOneOfEachContent();
    void exportWritesTheSearchWithItsFiles();
    void stoppingTheExportLeavesOnlyWholeFiles();
    void tipAndDetailViewNameTheHolder();

private:
    std::unique_ptr<TMainWindowFixture> Fixture_;
    std::unique_ptr<TTempDir> Out_;
};

void CreditsWindowTest::init() {
    Fixture_ = std::make_unique<TMainWindowFixture>();
    Out_ = std::make_unique<TTempDir>();
    InstallPictureCommands();
    Fixture_->AddSearch(7, "herons");
    Fixture_->AddSearch(8, "egrets");
    // Content "aa" three times over two searches (11 oldest), "bb" once; 14 is a duplicate
    // its search holds without a file of its own.
    AddPictureWithFile(*Fixture_, 7, 11, "aa", "heron bytes", 45000);
    AddPictureWithFile(*Fixture_, 7, 12, "aa", "heron bytes", 45001);
    AddPictureWithFile(*Fixture_, 8, 13, "aa", "heron bytes", 45002);
    AddPictureWithFile(*Fixture_, 8, 15, "bb", "egret bytes", 45003);
    AddPictureWithFile(*Fixture_, 7, 14, "aa", "", 45004, 11);
}

void CreditsWindowTest::cleanup() {
    Fixture_.reset();
}

void CreditsWindowTest::findDuplicatesKeepsOneOfEachContent() {
    TMainForm& form = Fixture_->Create();
    form.lvSearch->SelectOnly(0);
    bool ran = false;
    QStringList shown;
    WhenModal<TDuplicatesForm>(
        [&](TDuplicatesForm& dialog) {
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.Looking(), 10000);
            QCOMPARE(dialog.tvGroups->topLevelItemCount(), 1);
            QTreeWidgetItem* group = dialog.tvGroups->topLevelItem(0);
            for (int i = 0; i < group->childCount(); ++i)
                shown << group->child(i)->text(TDuplicatesForm::ColSearch) + " " +
                             (group->child(i)->checkState(0) == Qt::Checked ? "x" : "-");
            // The user checks every picture of the group: one still stays.
            group->child(0)->setCheckState(0, Qt::Checked);
            dialog.btnDelete->click();
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.Looking(), 10000);
            QCOMPARE(dialog.tvGroups->topLevelItemCount(), 0);
            dialog.btnClose->click();
        },
        &ran);
    QVERIFY(form.ActManMain->Run("actPicFindDuplicates"));
    QVERIFY(ran);
    QCOMPARE(shown, QStringList({"herons name -", "herons name x", "egrets name x"}));
    QCOMPARE(Fixture_->Boxes, QStringList{"Are you sure to delete selected picture(s)?"});
    // The oldest stays with its file; the duplicate without a file of its own was never
    // listed and stays; the other content is untouched.
    QCOMPARE(Fixture_->Db->QueryInt("select count(*) from Picture where PictureId in (12, 13)"),
             0LL);
    QCOMPARE(Fixture_->Db->QueryInt("select count(*) from Picture"), 3LL);
    QVERIFY(fs::exists(StorageFile(7, "11.JPG")));
    QVERIFY(!fs::exists(StorageFile(7, "12.JPG")));
    QVERIFY(!fs::exists(StorageFile(8, "13.JPG")));
    QVERIFY(!fs::exists(StorageFile(8, "thumbnails/13.JPG")));
    QVERIFY(fs::exists(StorageFile(8, "15.JPG")));
}

void CreditsWindowTest::exportWritesTheSearchWithItsFiles() {
    TMainForm& form = Fixture_->Create();
    SelectSearch(form, 7);
    bool ran = false;
    WhenModal<TExportForm>(
        [&](TExportForm& dialog) {
            QVERIFY(!dialog.rbSelected->isEnabled()); // nothing selected
            dialog.edtFolder->setText(QString::fromStdString(Out_->Path()));
            dialog.cbJsonl->setChecked(false);
            dialog.cmbFiles->setCurrentIndex(int(TExportFiles::Copy));
            dialog.btnExport->click();
        },
        &ran);
    QVERIFY(form.ActManMain->Run("actSearchExport"));
    QVERIFY(ran);
    // The run ends on its own and says so; the window's event loop went on meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(Fixture_->Boxes.size(), 1, 20000);
    QVERIFY2(Fixture_->Boxes[0].startsWith("Exported 3 picture(s) into "),
             qPrintable(Fixture_->Boxes[0]));
    const std::string base = Out_->Path() + "/herons name";
    QVERIFY(fs::exists(base + ".csv"));
    QVERIFY(fs::exists(base + ".html"));
    QVERIFY(!fs::exists(base + ".jsonl"));
    QCOMPARE(ReadWholeFile(base + "/11.JPG"), std::string("heron bytes"));
    QVERIFY(fs::exists(base + "/thumbnails/11.JPG"));
    const std::string csv = ReadWholeFile(base + ".csv");
    QVERIFY2(csv.find("\r\nherons name/11.JPG,") != std::string::npos, csv.c_str());
    QVERIFY(csv.find("egret") == std::string::npos);
}

void CreditsWindowTest::stoppingTheExportLeavesOnlyWholeFiles() {
    Fixture_->AddPictures(7, 3000, 100000);
    TMainForm& form = Fixture_->Create();
    SelectSearch(form, 7);
    bool ran = false;
    WhenModal<TExportForm>(
        [&](TExportForm& dialog) {
            dialog.edtFolder->setText(QString::fromStdString(Out_->Path()));
            dialog.btnExport->click();
        },
        &ran);
    QVERIFY(form.ActManMain->Run("actSearchExport"));
    QVERIFY(ran);
    // The user presses "Stop" as soon as the progress dialog is there.
    auto* progress = form.findChild<QProgressDialog*>("dlgExportProgress");
    QVERIFY(progress);
    QPushButton* stop = progress->findChild<QPushButton*>();
    QVERIFY(stop && stop->text() == "Stop");
    stop->click();
    QTRY_COMPARE_WITH_TIMEOUT(Fixture_->Boxes.size(), 1, 20000);
    QVERIFY2(Fixture_->Boxes[0].startsWith("The export was stopped"),
             qPrintable(Fixture_->Boxes[0]));
    // What is there is whole: no file under a temporary name, and not all three forms.
    int forms = 0;
    for (const auto& entry : fs::recursive_directory_iterator(Out_->Path())) {
        const std::string name = entry.path().filename().string();
        QVERIFY2(name.find(".part") == std::string::npos, name.c_str());
        forms += name.rfind("herons name.", 0) == 0;
    }
    QVERIFY(forms < 3);
}

void CreditsWindowTest::tipAndDetailViewNameTheHolder() {
    TMainForm& form = Fixture_->Create();
    SelectSearch(form, 7);
    TPictureListModel* model = form.lvPicData->Model();
    const int row = model->FindLast(14);
    QVERIFY(row >= 0);
    QCOMPARE(model->index(row, TPictureListModel::ColDuplicateOf).data().toString(),
             QString("picture 11"));
    QVERIFY(BuildPictureTip(model->Item(row).Record()).contains("Duplicate of: picture 11"));
    const int holder = model->FindLast(11);
    QCOMPARE(model->index(holder, TPictureListModel::ColDuplicateOf).data().toString(), QString());
    QCOMPARE(model->headerData(TPictureListModel::ColDuplicateOf, Qt::Horizontal, Qt::DisplayRole)
                 .toString(),
             QString("Duplicate Of"));
}

QTEST_MAIN(CreditsWindowTest)
#include "CreditsWindowTest.moc"
