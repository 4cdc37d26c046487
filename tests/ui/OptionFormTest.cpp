// The options dialog: controls filled from and copied back to the options, the connection
// speed list, the speed limit, the engine boxes, unreadable numbers, and moving the storage
// folder with real files (the same folder written other ways, folders inside the storage
// root, a destination that already holds a file, a search that is running).
#include "ui/OptionForm.h"
#include "RecordingSink.h"
#include "TestDatabase.h"
#include "TestServer.h"
#include "core/Globals.h"
#include "core/IniOption.h"
#include "database/SearchStore.h"
#include "ui/DlgMessage.h"
#include "ui/StorageMove.h"
#include "web/SearchControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

// Each slot runs on a fresh test database from init(), with the options loaded, the storage folder
// set to "a" under the test folder, and every message box recorded by the hook instead of shown;
// cleanup() removes the hook and the database again.
class OptionFormTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opensOnDownloadWithBoundedControls();
    void copiesOptionsThereAndBack();
    void connectSpeedList_data();
    void connectSpeedList();
    void choosingConnectTypes();
    void speedLimitFollowsItsBox_data();
    void speedLimitFollowsItsBox();
    void lastEngineBoxStaysChecked();
    void unreadableNumbersKeepDialogOpen_data();
    void unreadableNumbersKeepDialogOpen();
    void storageMovesEveryPicture();
    void sameStorageFolderAsksAgain_data();
    void sameStorageFolderAsksAgain();
    void unusableStorageFolderIsRefused_data();
    void unusableStorageFolderIsRefused();
    void storageWithoutPicturesOnlyRemembersFolder();
    void failedMoveLosesNothing();
    void cancelledMoveLosesNothing();
    void storageCannotMoveWhileSearchRuns();

private:
    // Joins relative onto the test database's folder, so it is usable only between init() and
    // cleanup(). Path("a") gives "<dir>/a"; Path("") gives "<dir>/" with a trailing slash.
    QString Path(const QString& relative) const;
    // Puts a picture file into the storage root below folder and answers its path there.
    QString AddPicture(const QString& folder, const QString& name, const QByteArray& bytes);
    // Answers the folder chooser with the given folders, one per call; then "cancelled".
    void AnswerChooser(TfrmOption& form, const QStringList& answers);
    // findChildren searches all descendants, not only direct children. The tests only ask whether
    // a text is present, so the order of the list does not matter.
    QStringList LabelTexts(const QWidget& form) const;

    // Created anew in init() and reset in cleanup(); Path() reads its folder.
    std::unique_ptr<TTestDatabase> Db_;
    // The text of every box raised through the hook, in the order raised; the hook answers each
    // one with Ok.
    QStringList Boxes_;
    // Counts every chooser call, including the last one that answers empty. A count of 2 with one
    // answer means the form reopened the chooser once.
    int ChooserCalls_ = 0;
};

// Runs once, before the first init(), so every test database made later sees the changed TMPDIR.
void OptionFormTest::initTestCase() {
    // Every options save writes the file key by key; a memory-backed folder keeps the
    // tests quick where there is one.
    if (QFileInfo("/dev/shm").isWritable())
        qputenv("TMPDIR", "/dev/shm");
}

// Db_ is created first because Path() needs it. LoadOptions runs before Dir is assigned, so the
// loaded value cannot replace the test folder.
void OptionFormTest::init() {
    Db_ = std::make_unique<TTestDatabase>();
    LoadOptions();
    IniOptions.Dir = Path("a").toStdString();
    // Folder "a" must exist on disk, because the storage tests move real files out of it.
    QDir().mkpath(Path("a"));
    Boxes_.clear();
    ChooserCalls_ = 0;
    // Kind and buttons are ignored. Answering at once keeps a modal box from blocking a test, and
    // the text is kept for comparison.
    SetDlgAnswerHook([this](TDlgBoxKind, const QString& text, QMessageBox::StandardButtons) {
        Boxes_ << text;
        return QMessageBox::Ok;
    });
}

// The hook captures this, so it is removed before the fixture state goes away, and later tests
// never call into a finished test object.
void OptionFormTest::cleanup() {
    SetDlgAnswerHook({});
    Db_.reset();
}

QString OptionFormTest::Path(const QString& relative) const {
    return QString::fromStdString(Db_->Dir()) + "/" + relative;
}

// The name may hold subfolders. AddPicture(Path("a"), "7/dog.png", ...) writes
// "<dir>/a/kestra-download/7/dog.png" and creates every folder on the way. A failed write stops
// the whole run with qFatal, not just the current test.
QString OptionFormTest::AddPicture(const QString& folder, const QString& name,
                                   const QByteArray& bytes) {
    const QString file = folder + "/kestra-download/" + name;
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file));
    return file;
}

// The lambda keeps its own copy of answers. With answers {b}, call 0 returns b, call 1 returns an
// empty string, and ChooserCalls_ ends at 2.
void OptionFormTest::AnswerChooser(TfrmOption& form, const QStringList& answers) {
    form.ChooseFolder = [this, answers](const QString&) {
        const int call = ChooserCalls_++;
        return call < answers.size() ? answers[call] : QString();
    };
}

QStringList OptionFormTest::LabelTexts(const QWidget& form) const {
    QStringList texts;
    for (const QLabel* label : form.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// Checks that the tab order is fixed, that Download is current on open, and that each range
// printed in a label matches the limits of its spin box.
void OptionFormTest::opensOnDownloadWithBoundedControls() {
    TfrmOption form;
    QCOMPARE(form.windowTitle(), QString("Option"));
    QStringList tabs;
    for (int index = 0; index < form.pcAll->count(); ++index)
        tabs << form.pcAll->tabText(index);
    QCOMPARE(tabs, QStringList({"View", "Download", "Slide Show", "Proxy", "Storage",
                                "Search Engines", "Speed Limit", "Catalog"}));
    QCOMPARE(form.pcAll->tabText(form.pcAll->currentIndex()), QString("Download"));
    const QStringList labels = LabelTexts(form);
    for (const char* text :
         {"Thumbnail per page (1-30):", "Thumbnail width(1-80):", "Thumbnail height(1-60):",
          "Pause between downloads(0-99):", "Picture download timeout(1-999):",
          "Max retries(0-99):", "Buffer size(0-999):", "Max thread count(1-99):", "Delay(1-100):"})
        QVERIFY2(labels.contains(text), text);
    // Pairs each spin box with the range its label prints, so a change to one without the other
    // fails here.
    const struct {
        QSpinBox* Box;
        int Low, High;
    } ranges[] = {{form.seThumbCount, 1, 30},        {form.seThumbWidth, 1, 80},
                  {form.seThumbHeight, 1, 60},       {form.sePicInterval, 0, 99},
                  {form.sePicTimeout, 1, 999},       {form.sePicRetryCount, 0, 99},
                  {form.seBufferSize, 0, 999},       {form.seThreadCountPerSearch, 1, 99},
                  {form.seIntervalSlideShow, 1, 100}};
    for (const auto& range : ranges) {
        QCOMPARE(range.Box->minimum(), range.Low);
        QCOMPARE(range.Box->maximum(), range.High);
    }
    QCOMPARE(form.edtPort->maxLength(), 5);
    QCOMPARE(form.edtConnectSpeed->maxLength(), 5);
    QVERIFY(form.edtStorageDir->isReadOnly());
    // Six entries, and editable, so a user agent can also be typed by hand (see
    // copiesOptionsThereAndBack).
    QCOMPARE(form.cbUserAgent->count(), 6);
    QVERIFY(form.cbUserAgent->isEditable());
}

// The options are set before the form is built, because the controls are filled when the form is
// constructed.
void OptionFormTest::copiesOptionsThereAndBack() {
    IniOptions.PicPerPage = 12;
    IniOptions.ThumbWidth = 64;
    IniOptions.ShowHintOnDemo = false;
    IniOptions.PicTimeout = 30;
    IniOptions.MaxThreadCount = 4;
    IniOptions.IntervalSlideShow = 9;
    IniOptions.UseYahoo = false;
    TfrmOption form;
    QCOMPARE(form.seThumbCount->value(), 12);
    QCOMPARE(form.seThumbWidth->value(), 64);
    QVERIFY(!form.cbShowPreviewHint->isChecked());
    QCOMPARE(form.sePicTimeout->value(), 30);
    QCOMPARE(form.seIntervalSlideShow->value(), 9);
    // UserAgent keeps its loaded value, and the box shows DefaultUserAgent.
    QCOMPARE(form.cbUserAgent->currentText(), QString(DefaultUserAgent));
    QVERIFY(!form.cbUseProxy->isChecked());
    // The proxy fields stay disabled while Use proxy is unchecked; the click further down enables
    // them.
    QVERIFY(!form.gbProxy->isEnabled());
    QVERIFY(!form.EngineBox("yahoo")->isChecked());
    QCOMPARE(form.edtStorageDir->text(), Path("a"));

    form.seThumbHeight->setValue(33);
    form.seThreadCountPerSearch->setValue(7);
    // The padding is deliberate: the saved agent, host, port, user and password are all expected
    // with the spaces trimmed.
    form.cbUserAgent->setCurrentText("  Kestra test  ");
    form.cbUseProxy->click();
    QVERIFY(form.gbProxy->isEnabled());
    form.edtHost->setText("  proxy.local ");
    form.edtPort->setText(" 8080");
    form.edtUsername->setText(" me ");
    form.edtPasswd->setText(" secret ");
    form.cbShowPreviewHint->setChecked(true);
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(Boxes_.isEmpty());
    QCOMPARE(IniOptions.ThumbHeight.load(), 33);
    // PicPerPage was not touched in the form, but it still passes through the controls and comes
    // back as 12.
    QCOMPARE(IniOptions.PicPerPage.load(), 12);
    // The option started at 4 and the box was set to 7; the sum keeps both values visible.
    QCOMPARE(IniOptions.MaxThreadCount.load(), 4 + 3);
    QCOMPARE(IniOptions.UserAgent.Get(), std::string("Kestra test"));
    QVERIFY(IniOptions.Use.load());
    QCOMPARE(IniOptions.Host.Get(), std::string("proxy.local"));
    QCOMPARE(IniOptions.Port.load(), 8080);
    QCOMPARE(IniOptions.User.Get(), std::string("me"));
    QCOMPARE(IniOptions.Password.Get(), std::string("secret"));
    QVERIFY(IniOptions.ShowHintOnDemo.load());
    QVERIFY(!IniOptions.UseYahoo.load());
    QCOMPARE(IniOptions.Dir.Get(), Path("a").toStdString());
}

// Preset speeds select their entry and lock the field: 1250 selects "Lan 10M", and 2 selects the
// first entry. Speeds that match no entry (20, 0) select "Other" and leave the field editable.
void OptionFormTest::connectSpeedList_data() {
    QTest::addColumn<int>("speed");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("editable");
    QTest::newRow("default 20") << 20 << "Other" << true;
    QTest::newRow("32") << 32 << "256K Cable/DSL" << false;
    QTest::newRow("first entry") << 2 << "14.4K Modem" << false;
    QTest::newRow("1250") << 1250 << "Lan 10M" << false;
    QTest::newRow("0") << 0 << "Other" << true;
}

void OptionFormTest::connectSpeedList() {
    QFETCH(int, speed);
    IniOptions.ConnectSpeed = speed;
    TfrmOption form;
    QCOMPARE(form.cbConnectType->count(), 11);
    QTEST(form.cbConnectType->currentText(), "entry");
    QTEST(form.edtConnectSpeed->isEnabled(), "editable");
    // The field shows the option's number as it is, even when a preset entry matched.
    QCOMPARE(form.edtConnectSpeed->text(), QString::number(speed));
}

// Choosing a preset writes its speed into the field and locks it. Switching back to "Other"
// unlocks the field but keeps 1250, and the typed 77 is what OK saves.
void OptionFormTest::choosingConnectTypes() {
    TfrmOption form;
    form.cbConnectType->setCurrentText("Lan 10M");
    QCOMPARE(form.edtConnectSpeed->text(), QString("1250"));
    QVERIFY(!form.edtConnectSpeed->isEnabled());
    form.cbConnectType->setCurrentText("Other");
    QVERIFY(form.edtConnectSpeed->isEnabled());
    QCOMPARE(form.edtConnectSpeed->text(), QString("1250"));
    form.edtConnectSpeed->setText("77");
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
    QCOMPARE(IniOptions.ConnectSpeed.load(), 77);
}

// When checked, the limit becomes the speed of the chosen entry: "256K Cable/DSL" gives 32,
// whatever the limit was before. When unchecked, the limit is 0, even though it was 2.
void OptionFormTest::speedLimitFollowsItsBox_data() {
    QTest::addColumn<int>("limitBefore");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("limitAfter");
    QTest::newRow("checked") << 0 << true << 32;
    QTest::newRow("unchecked") << 2 << false << 0;
}

void OptionFormTest::speedLimitFollowsItsBox() {
    QFETCH(int, limitBefore);
    QFETCH(bool, checked);
    IniOptions.SpeedLimit = limitBefore;
    TfrmOption form;
    // The box opens checked exactly when the stored limit is non-zero.
    QCOMPARE(form.cbSpeedLimit->isChecked(), limitBefore != 0);
    form.cbConnectType->setCurrentText("256K Cable/DSL");
    form.cbSpeedLimit->setChecked(checked);
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
    QTEST(IniOptions.SpeedLimit.load(), "limitAfter");
    QCOMPARE(IniOptions.ConnectSpeed.load(), 32);
}

// All five engine boxes start checked. Unchecking four of them raises no box. Clicking the last
// one raises the message and leaves it checked, and OK saves that state.
void OptionFormTest::lastEngineBoxStaysChecked() {
    TfrmOption form;
    QList<QCheckBox*> boxes;
    for (const char* name : {"google", "yahoo", "picsearch", "clipart", "ditto"})
        boxes << form.EngineBox(name);
    QStringList captions;
    for (QCheckBox* box : boxes) {
        QVERIFY(box->isChecked());
        captions << box->text();
    }
    QCOMPARE(captions, QStringList({"images.google.com", "images.search.yahoo.com",
                                    "www.picsearch.com", "www.clipart.com", "www.ditto.com"}));
    for (int index = 0; index < 4; ++index)
        boxes[index]->click();
    QVERIFY(Boxes_.isEmpty());
    boxes[4]->click();
    QCOMPARE(Boxes_, QStringList{"You must select at least one search engine."});
    QVERIFY(boxes[4]->isChecked());
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
    QVERIFY(!IniOptions.UseGoogle.load());
    QVERIFY(IniOptions.UseDitto.load());
}

// Each row breaks one number and names the tab expected to be current afterwards. Both an empty
// and a blank port are refused, and 70000 is above the largest port number.
void OptionFormTest::unreadableNumbersKeepDialogOpen_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("tab");
    QTest::newRow("empty port") << ""
                                << "20"
                                << "Proxy";
    QTest::newRow("blank port") << "  "
                                << "20"
                                << "Proxy";
    QTest::newRow("letters in port") << "8o"
                                     << "20"
                                     << "Proxy";
    QTest::newRow("port above 65535") << "70000"
                                      << "20"
                                      << "Proxy";
    QTest::newRow("empty speed") << "80"
                                 << ""
                                 << "Speed Limit";
    QTest::newRow("letters in speed") << "80"
                                      << "fast"
                                      << "Speed Limit";
}

// Changing the thumbnail width shows that a refused OK copies no control back at all, not just the
// bad one. The dialog is not accepted, one box is raised, and the tab holding the bad field is
// brought forward.
void OptionFormTest::unreadableNumbersKeepDialogOpen() {
    QFETCH(QString, port);
    QFETCH(QString, speed);
    TfrmOption form;
    form.seThumbWidth->setValue(5);
    form.edtPort->setText(port);
    form.edtConnectSpeed->setText(speed);
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QCOMPARE(Boxes_.size(), 1);
    QTEST(form.pcAll->tabText(form.pcAll->currentIndex()), "tab");
    // Nothing was copied.
    QCOMPARE(IniOptions.ThumbWidth.load(), 72);
    QCOMPARE(IniOptions.Port.load(), 80);
    QCOMPARE(IniOptions.ConnectSpeed.load(), 20);
}

// Choosing b moves the picture and its thumbnail below b/kestra-download, keeping their paths
// inside it, and the field shows b even before the dialog closes.
void OptionFormTest::storageMovesEveryPicture() {
    const QString source = AddPicture(Path("a"), "123/cat.jpg", "cat");
    const QString thumb = AddPicture(Path("a"), "123/thumbnails/cat.jpg", "small cat");
    {
        TfrmOption form;
        AnswerChooser(form, {Path("b")});
        QTest::mouseClick(form.btnStorageDir, Qt::LeftButton);
        QCOMPARE(ChooserCalls_, 1);
        QVERIFY(Boxes_.isEmpty());
        QCOMPARE(form.edtStorageDir->text(), Path("b"));
        QTest::mouseClick(form.btnCancel, Qt::LeftButton);
    }
    QVERIFY(!QFile::exists(source));
    QVERIFY(!QFile::exists(thumb));
    QFile moved(Path("b/kestra-download/123/cat.jpg"));
    QVERIFY(moved.open(QIODevice::ReadOnly));
    QCOMPARE(moved.readAll(), QByteArray("cat"));
    QVERIFY(QFile::exists(Path("b/kestra-download/123/thumbnails/cat.jpg")));
    // Saved at once, and kept although the dialog was cancelled.
    IniOptions.Dir = "";
    LoadOptions();
    QCOMPARE(IniOptions.Dir.Get(), Path("b").toStdString());
    // The storage folder is Dir plus "kestra-download/": Path("b") gives
    // "<dir>/b/kestra-download/".
    QCOMPARE(GetStorageDir(), Path("b/kestra-download/").toStdString());
}

// Every row names folder "a" in a different spelling. In the last row, Dir is empty, the picture
// lies under the test folder itself, and that folder is chosen as ".".
void OptionFormTest::sameStorageFolderAsksAgain_data() {
    QTest::addColumn<QString>("dir"); // option Dir, relative to the test folder ("" = empty)
    QTest::addColumn<QString>("chosen");
    QTest::newRow("exactly") << "a"
                             << "a";
    QTest::newRow("trailing slash") << "a"
                                    << "a/";
    QTest::newRow("Dir with trailing slash") << "a/"
                                             << "a";
    QTest::newRow("dot") << "a"
                         << "a/.";
    QTest::newRow("dot dot") << "a"
                             << "b/../a";
    QTest::newRow("symbolic link") << "a"
                                   << "link-to-a";
    QTest::newRow("empty Dir is the program's folder") << ""
                                                       << ".";
}

// Expected: no box, the chooser reopened once (its second answer is empty, which cancels), the
// picture left in place, and Dir exactly as it was.
void OptionFormTest::sameStorageFolderAsksAgain() {
    QFETCH(QString, dir);
    QFETCH(QString, chosen);
    QVERIFY(QFile::link(Path("a"), Path("link-to-a")));
    QDir().mkpath(Path("b"));
    // An empty Dir is stored as an empty string, not as Path(""), which would end in a slash.
    IniOptions.Dir = dir.isEmpty() ? "" : Path(dir).toStdString();
    // With an empty Dir, Path("") yields "<dir>/", so the picture path contains a double slash
    // before kestra-download.
    const QString picture = AddPicture(dir.isEmpty() ? Path("") : Path("a"), "7/dog.png", "dog");
    TfrmOption form;
    AnswerChooser(form, {Path(chosen)});
    QTest::mouseClick(form.btnStorageDir, Qt::LeftButton);
    QCOMPARE(ChooserCalls_, 2); // asked again, then cancelled
    QVERIFY(Boxes_.isEmpty());
    QVERIFY(QFile::exists(picture));
    QCOMPARE(IniOptions.Dir.Get(), dir.isEmpty() ? std::string() : Path(dir).toStdString());
}

// A leading '@' marks a path to be made absolute with Path(); "pictures" stays relative. The
// refused choices are a relative path, the storage root, a search folder inside it, and the root
// reached through a link.
void OptionFormTest::unusableStorageFolderIsRefused_data() {
    QTest::addColumn<QString>("chosen");
    QTest::newRow("relative") << "pictures";
    QTest::newRow("the storage root") << "@a/kestra-download";
    QTest::newRow("a search folder") << "@a/kestra-download/7";
    QTest::newRow("through a link") << "@link-to-a/kestra-download";
}

void OptionFormTest::unusableStorageFolderIsRefused() {
    QFETCH(QString, chosen);
    QVERIFY(QFile::link(Path("a"), Path("link-to-a")));
    const QString picture = AddPicture(Path("a"), "7/dog.png", "dog");
    // "@a/kestra-download/7" becomes "<dir>/a/kestra-download/7".
    if (chosen.startsWith('@'))
        chosen = Path(chosen.mid(1));
    TfrmOption form;
    AnswerChooser(form, {chosen});
    QTest::mouseClick(form.btnStorageDir, Qt::LeftButton);
    QCOMPARE(Boxes_, QStringList{"Invalid directory."});
    QCOMPARE(ChooserCalls_, 2);
    QVERIFY(QFile::exists(picture));
    // The storage root still holds only search folder 7: nothing was moved into it and nothing was
    // created there.
    QCOMPARE(QDir(Path("a/kestra-download")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"7"});
    QCOMPARE(IniOptions.Dir.Get(), Path("a").toStdString());
}

// No pictures exist and "fresh" was never created, yet the choice is taken at once: no box, one
// chooser call, and Dir set.
void OptionFormTest::storageWithoutPicturesOnlyRemembersFolder() {
    TfrmOption form;
    AnswerChooser(form, {Path("fresh")});
    QTest::mouseClick(form.btnStorageDir, Qt::LeftButton);
    QVERIFY(Boxes_.isEmpty());
    QCOMPARE(ChooserCalls_, 1);
    QCOMPARE(IniOptions.Dir.Get(), Path("fresh").toStdString());
}

void OptionFormTest::failedMoveLosesNothing() {
    const QString kept = AddPicture(Path("a"), "7/dog.png", "dog");
    const QString other = AddPicture(Path("a"), "7/cat.png", "cat");
    // The destination already holds a file of the same name: the move cannot be whole.
    AddPicture(Path("b"), "7/dog.png", "another dog");
    TfrmOption form;
    AnswerChooser(form, {Path("b")});
    QTest::mouseClick(form.btnStorageDir, Qt::LeftButton);
    QCOMPARE(Boxes_.size(), 1);
    QVERIFY(Boxes_[0].startsWith("The pictures could not be moved to "));
    QCOMPARE(ChooserCalls_, 2);
    for (const QString& file : {kept, other})
        QVERIFY(QFile::exists(file));
    // cat.png did not clash with anything, yet it is absent from b: the failed move leaves no copy
    // at the destination.
    QVERIFY(!QFile::exists(Path("b/kestra-download/7/cat.png")));
    QCOMPARE(IniOptions.Dir.Get(), Path("a").toStdString());
}

// The move runs on a helper thread behind a progress dialog. Here it waits at its first
// file until the dialog's Cancel is pressed: every copy is taken back, and the pictures,
// the destination and the option stay as they were.
void OptionFormTest::cancelledMoveLosesNothing() {
    // Three pictures in two search folders, one of them inside a thumbnails subfolder.
    const QStringList pictures = {AddPicture(Path("a"), "7/dog.png", "dog"),
                                  AddPicture(Path("a"), "7/cat.png", "cat"),
                                  AddPicture(Path("a"), "8/thumbnails/owl.jpg", "owl")};
    QVERIFY(QDir().mkpath(Path("b/kestra-download"))); // existing: copied file by file
    // The step hook runs on the helper thread and waits on a copy of the shared future. The
    // 30-second bound keeps a missing Cancel from hanging the run.
    std::promise<void> cancelled;
    std::shared_future<void> released = cancelled.get_future().share();
    SetStorageMoveStepHook([released] { released.wait_for(std::chrono::seconds(30)); });
    bool pressed = false;
    QTimer poll;
    // The modal progress dialog runs its own event loop, so this timer still fires while the click
    // on btnStorageDir has not returned.
    connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        // pressed makes the click, and set_value, happen only once; a second set_value on the
        // promise would throw.
        if (pressed || !dialog || !dialog->isVisible())
            return;
        pressed = true;
        // The first QPushButton child of the progress dialog is its Cancel button. Clicking it
        // before releasing the hook means the cancel is already registered when the helper thread
        // takes its next step.
        QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
        cancelled.set_value();
    });
    poll.start(10);
    TfrmOption form;
    AnswerChooser(form, {Path("b")});
    QTest::mouseClick(form.btnStorageDir, Qt::LeftButton);
    // The hook is cleared before any check, because a failing QVERIFY returns at once and would
    // leave the hook installed.
    SetStorageMoveStepHook({});
    QVERIFY(pressed);
    QCOMPARE(Boxes_.size(), 1);
    QVERIFY(Boxes_[0].startsWith("The move was cancelled. The pictures stay in "));
    QCOMPARE(ChooserCalls_, 2); // asked again, then the chooser was cancelled
    for (const QString& picture : pictures)
        QVERIFY(QFile::exists(picture));
    // The destination existed beforehand and must be empty again: each copy made before the cancel
    // was removed.
    QCOMPARE(QDir(Path("b/kestra-download")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
    QCOMPARE(IniOptions.Dir.Get(), Path("a").toStdString());
    QCOMPARE(form.edtStorageDir->text(), Path("a"));
}

// The proxy route holds every request until released is set at the end. The search is therefore
// still running when the button is first pressed.
void OptionFormTest::storageCannotMoveWhileSearchRuns() {
    // A real search whose only engine waits for its first result page until released.
    TRecordingSink sink;
    TTestServer server;
    server.UseAsProxy();
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    server.RoutePrefixHandler("/", [&](const TTestRequest&) {
        std::unique_lock lock(mutex);
        // The server thread blocks here, under the mutex, until the end of the test sets released
        // and notifies.
        changed.wait(lock, [&] { return released; });
        return TTestResponse::Ok("");
    });
    // Google stays enabled, so exactly one engine thread starts, which the check on threads.size()
    // requires.
    for (auto* use : {&IniOptions.UsePicSearch, &IniOptions.UseYahoo, &IniOptions.UseDitto,
                      &IniOptions.UseClipart})
        *use = false;
    TSearchInfo search;
    search.SearchId = 77;
    search.SearchName = search.SearchKeyword = "cat";
    // The search is stored before StartSearch, and the insert must report a new row.
    QVERIFY(InsertSearch(search) == TInsertResult::Inserted);
    const auto threads = StartSearch(search);
    QCOMPARE(threads.size(), size_t(1));
    QVERIFY(AnySearchRunning());

    TfrmOption form;
    AnswerChooser(form, {Path("b")});
    // While the search runs, the button only raises the box; the chooser is never called.
    QTest::mouseClick(form.btnStorageDir, Qt::LeftButton);
    QCOMPARE(Boxes_, QStringList{"One or more searches is running. You must stop them to "
                                 "change storage folder."});
    QCOMPARE(ChooserCalls_, 0);

    // The stop cuts the page under way; the crawl counts as running until it has ended.
    StopSearch(77);
    // QTRY polls the condition for up to 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!AnySearchRunning(), 10000);
    // Once no search runs, the same button opens the chooser. b holds no pictures, so it is taken
    // at once.
    QTest::mouseClick(form.btnStorageDir, Qt::LeftButton);
    QCOMPARE(ChooserCalls_, 1);
    QCOMPARE(IniOptions.Dir.Get(), Path("b").toStdString());
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    // The engine thread must finish before the server and the sink it used are destroyed at the
    // end of this scope.
    QVERIFY(threads[0]->WaitForEnd(std::chrono::seconds(30)));
}

// QTEST_MAIN creates the application and runs each private slot, with init() and cleanup() around
// each one. The moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(OptionFormTest)
#include "OptionFormTest.moc"
