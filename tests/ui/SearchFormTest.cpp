// The search dialog on a real database and options file: numbering of new searches, the
// defaults of new searches, the duplicate-name check, storing new and edited searches,
// fresh identifiers on a collision, and "Set As Default".
#include "ui/SearchForm.h"
#include "TestDatabase.h"
#include "core/Globals.h"
#include "core/IniOption.h"
#include "database/SearchStore.h"
#include "ui/DlgMessage.h"
#include "ui/RadioGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>
#include <memory>

// Runs TSearchForm against a fresh TTestDatabase for each test function. init and cleanup wrap
// every slot, so stored rows, options and recorded message boxes never carry over from one test to
// the next.
class SearchFormTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cancelStillUsesUpTheNumber();
    void newSearchOpensOnDefaults_data();
    void newSearchOpensOnDefaults();
    void storeNeedsNameAndKeyword_data();
    void storeNeedsNameAndKeyword();
    void newSearchIsStoredTrimmedAndStarted();
    void takenNamesAreRefused_data();
    void takenNamesAreRefused();
    void editedSearchNames_data();
    void editedSearchNames();
    void editOpensOnTheRecord();
    void takenIdentifiersAreDrawnAgain();
    void noFreeIdentifierIsReported();
    void setAsDefaultSavesAdvancedSettings();
    void focusGoesToKeywordOrName();

private:
    // Stores a search row directly; returns its SearchId.
    int AddSearch(int id, const std::string& name);
    // Counts all rows of the Search table. The tests use it to prove that a refused or cancelled
    // form stored nothing and that an edit added no row.
    long long SearchCount() const;
    // Fills the General tab and presses the store button.
    void Submit(TSearchForm& form, const QString& name, const QString& keyword);

    // Owned for one test only: created in init and released in cleanup, after the message hook has
    // been removed.
    std::unique_ptr<TTestDatabase> Db_;
    // Texts of the message boxes the form raised during the current test, in order. The tests
    // compare the whole list, so an unexpected extra box fails them too.
    QStringList Boxes_;
};

// initTestCase runs once before any test. init and cleanup then run around each test slot.
void SearchFormTest::initTestCase() {
    // Every options save writes the file key by key; a memory-backed folder keeps the
    // tests quick where there is one.
    if (QFileInfo("/dev/shm").isWritable())
        qputenv("TMPDIR", "/dev/shm");
}

void SearchFormTest::init() {
    Db_ = std::make_unique<TTestDatabase>();
    // Each fresh database comes with its own empty folder, so no file overrides any default. This
    // includes the search counter that cancelStillUsesUpTheNumber expects at 51.
    LoadOptions(); // no options file in the fresh folder: every default
    // Dir is assigned after every LoadOptions in these tests, including the reloads further down.
    // This keeps the options and the storage folders on the test database's folder.
    IniOptions.Dir = Db_->Dir();
    // No crawl talks to anyone: every engine is off, so a start only makes the folders.
    for (auto* use : {&IniOptions.UseGoogle, &IniOptions.UsePicSearch, &IniOptions.UseYahoo,
                      &IniOptions.UseDitto, &IniOptions.UseClipart})
        *use = false;
    Boxes_.clear();
    // Every box is recorded and answered with Ok at once. No dialog waits for a user, and each
    // test can check exactly which messages appeared.
    SetDlgAnswerHook([this](TDlgBoxKind, const QString& text, QMessageBox::StandardButtons) {
        Boxes_ << text;
        return QMessageBox::Ok;
    });
}

void SearchFormTest::cleanup() {
    // The hook captures this, so it is cleared before the next test installs its own.
    SetDlgAnswerHook({});
    Db_.reset();
}

// Writes the row straight to the store, bypassing the form. A failed insert aborts the run,
// because every later check would rest on rows that are not there.
int SearchFormTest::AddSearch(int id, const std::string& name) {
    TSearchInfo search;
    search.SearchId = id;
    search.SearchName = name;
    search.SearchKeyword = "keyword";
    search.MatureType = MatureNone;
    search.PicNamePattern = "0";
    if (InsertSearch(search) != TInsertResult::Inserted)
        qFatal("could not prepare search %s", name.c_str());
    return id;
}

long long SearchFormTest::SearchCount() const {
    return Db_->QueryInt("select count(*) from Search");
}

// Setting both texts lets the form re-evaluate whether the store button is enabled. If the button
// stays disabled, the click does nothing and the result stays Rejected.
void SearchFormTest::Submit(TSearchForm& form, const QString& name, const QString& keyword) {
    form.edtSearchName->setText(name);
    form.cbbKeyword->setEditText(keyword);
    QTest::mouseClick(form.btnBeginSearch, Qt::LeftButton);
}

// Opening a new-search form takes the next number even when the user cancels. With the counter at
// 51, the first form shows "New Search 51" and the file then holds 52; the second shows 52 and
// leaves 53.
void SearchFormTest::cancelStillUsesUpTheNumber() {
    QCOMPARE(IniOptions.Count.load(), 51);
    for (int number : {51, 52}) {
        TSearchInfo search;
        TSearchForm form(nullptr, true, search);
        QCOMPARE(form.edtSearchName->text(), QString("New Search %1").arg(number));
        QTest::mouseClick(form.btnCancel, Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Rejected));
        // The raised counter is in the file already.
        IniOptions.Count = 0;
        LoadOptions();
        IniOptions.Dir = Db_->Dir();
        QCOMPARE(IniOptions.Count.load(), number + 1);
    }
    // Cancelling twice has raised the counter twice but stored no search.
    QCOMPARE(SearchCount(), 0LL);
}

// Each row sets the Mature, Filter, PicNamePattern and KeepTime options and lists what a new form
// must show. A filter id that matches no listed filter, such as 999, shows "No filtering". A
// pattern that is no pattern code, such as "sssss", selects the first picture-name choice.
void SearchFormTest::newSearchOpensOnDefaults_data() {
    QTest::addColumn<int>("mature");
    QTest::addColumn<QString>("filterName"); // the option Filter names this filter's id
    QTest::addColumn<int>("filterId");       // used when filterName is empty
    QTest::addColumn<QString>("picNamePattern");
    QTest::addColumn<bool>("keepTime");
    QTest::addColumn<QString>("shownFilter");
    QTest::addColumn<int>("shownPicName");
    QTest::newRow("file defaults") << 2 << "" << 5 << "sssss" << false << "No filtering" << 0;
    QTest::newRow("existing filter")
        << 0 << "Small Icons" << 0 << "1" << true << "Small Icons" << 1;
    QTest::newRow("no filter") << 1 << "" << 0 << "0" << false << "No filtering" << 0;
    QTest::newRow("deleted filter") << 2 << "" << 999 << "2" << true << "No filtering" << 0;
}

void SearchFormTest::newSearchOpensOnDefaults() {
    QFETCH(int, mature);
    QFETCH(QString, filterName);
    QFETCH(int, filterId);
    QFETCH(QString, picNamePattern);
    QFETCH(bool, keepTime);
    // Filter ids come from the database's own Filter rows, so a named filter is looked up rather
    // than written into the row.
    if (!filterName.isEmpty())
        filterId = static_cast<int>(Db_->QueryInt(
            "select FilterId from Filter where FilterName = '" + filterName.toStdString() + "'"));
    IniOptions.Mature = mature;
    IniOptions.Filter = filterId;
    IniOptions.PicNamePattern = picNamePattern.toStdString();
    IniOptions.KeepTime = keepTime;
    TSearchInfo search;
    TSearchForm form(nullptr, true, search);
    QCOMPARE(form.pgcSearch->currentWidget(), form.tsGeneral);
    QCOMPARE(form.cbbMature->currentIndex(), mature);
    QTEST(form.cbFilter->currentText(), "shownFilter");
    QTEST(form.rgPicName->ItemIndex(), "shownPicName");
    QCOMPARE(form.cbKeepTime->isChecked(), keepTime);
    QVERIFY(!form.cbKeepStructure->isVisible());
    QCOMPARE(form.rgDownload->ItemIndex(), int(DownloadThumb));
    // A new search starts with an empty keyword and no keyword history. The store button stays
    // disabled until a name and a keyword are both typed.
    QCOMPARE(form.cbbKeyword->currentText(), QString());
    QCOMPARE(form.cbbKeyword->count(), 0);
    QCOMPARE(form.btnBeginSearch->text(), QString("Search"));
    QVERIFY(!form.btnBeginSearch->isEnabled());
    // "No filtering", then the filters by name.
    QStringList filters;
    // Collects the shown filter names in combo order. This proves that "No filtering" comes first
    // and the stored filters follow sorted by name.
    for (int index = 0; index < form.cbFilter->count(); ++index)
        filters << form.cbFilter->itemText(index);
    QCOMPARE(filters, QStringList({"No filtering", "Black and White", "Large Photos", "Small Icons",
                                   "Wallpaper"}));
}

// Blank text counts as missing. Whitespace-only names or keywords keep the button disabled, while
// text padded with blanks enables it.
void SearchFormTest::storeNeedsNameAndKeyword_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("both") << "Cats"
                          << "cat" << true;
    QTest::newRow("no keyword") << "Cats"
                                << "" << false;
    QTest::newRow("blank keyword") << "Cats"
                                   << "  " << false;
    QTest::newRow("blank name") << " \t"
                                << "cat" << false;
    QTest::newRow("blanks around both") << " Cats "
                                        << " cat " << true;
}

void SearchFormTest::storeNeedsNameAndKeyword() {
    QFETCH(QString, name);
    QFETCH(QString, keyword);
    TSearchInfo search;
    TSearchForm form(nullptr, true, search);
    form.edtSearchName->setText(name);
    form.cbbKeyword->setEditText(keyword);
    QTEST(form.btnBeginSearch->isEnabled(), "enabled");
}

void SearchFormTest::newSearchIsStoredTrimmedAndStarted() {
    TSearchInfo search;
    TSearchForm form(nullptr, true, search);
    // searchStarted fires once when a stored new search is started.
    QSignalSpy started(&form, &TSearchForm::searchStarted);
    form.rgDownload->SetItemIndex(DownloadSrc);
    Submit(form, "  My cats  ", "\tcat pictures ");
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(Boxes_.isEmpty());
    QCOMPARE(started.count(), 1);
    // The form writes the new identifier and the trimmed name back into the caller's TSearchInfo.
    QVERIFY(search.SearchId > 0);
    QCOMPARE(search.SearchName, std::string("My cats"));
    const std::string row = " from Search where SearchId = " + std::to_string(search.SearchId);
    QCOMPARE(Db_->QueryText("select SearchName" + row), std::string("My cats"));
    QCOMPARE(Db_->QueryText("select SearchKeyword" + row), std::string("cat pictures"));
    // DownloadSrc, chosen above, is stored as 2. MatureType 2 comes from the untouched Mature
    // default of a fresh options file.
    QCOMPARE(Db_->QueryInt("select DownloadType" + row), 2LL);
    QCOMPARE(Db_->QueryInt("select MatureType" + row), 2LL);
    // The file default "sssss" is no pattern code: unique names.
    QCOMPARE(Db_->QueryText("select PicNamePattern" + row), std::string("0"));
    // Started: the search's folders exist under the storage root.
    QVERIFY(QDir(QString::fromStdString(GetStorageDir()) + QString::number(search.SearchId) +
                 "/thumbnails")
                .exists());
}

// Names are compared after trimming and without regard to case, with quotes matched as ordinary
// characters. 'say "HI"' therefore matches the stored 'Say "hi"', while '"Cats"' stays free
// because its quotes are part of the name. "SearchName" must also stay free: it is only a name,
// never read as the column.
void SearchFormTest::takenNamesAreRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refused");
    QTest::newRow("same") << "Cats" << true;
    QTest::newRow("other case") << "cATS" << true;
    QTest::newRow("blanks around") << "  CATS " << true;
    QTest::newRow("double quotes") << "say \"HI\"" << true;
    QTest::newRow("single quote") << "o'brien" << true;
    QTest::newRow("free") << "Dogs" << false;
    QTest::newRow("free, spelled like a column") << "SearchName" << false;
    QTest::newRow("free, quotes") << "\"Cats\"" << false;
}

void SearchFormTest::takenNamesAreRefused() {
    QFETCH(QString, name);
    QFETCH(bool, refused);
    AddSearch(11, "Cats");
    AddSearch(12, "Say \"hi\"");
    AddSearch(13, "O'Brien");
    TSearchInfo search;
    TSearchForm form(nullptr, true, search);
    // The form is left on the Advanced tab. A refusal must switch it back to General.
    form.pgcSearch->setCurrentWidget(form.tsAdvance);
    Submit(form, name, "cat");
    if (!refused) {
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(SearchCount(), 4LL);
        return;
    }
    QCOMPARE(Boxes_, QStringList{"Search already exist."});
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QCOMPARE(form.pgcSearch->currentWidget(), form.tsGeneral);
    // After a refusal the whole name as typed, blanks included, is selected, so the user can
    // overwrite it at once.
    QCOMPARE(form.edtSearchName->selectedText(), name);
    QCOMPARE(SearchCount(), 3LL);
    // A refused new search gets no identifier and leaves the three prepared rows alone.
    QCOMPARE(search.SearchId, 0);
}

// Only the record's own name, after trimming, is exempt from the duplicate check. Changing just
// its case, as with "CATS", is refused like the other search's name.
void SearchFormTest::editedSearchNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("stored");
    QTest::newRow("unchanged") << "Cats" << true;
    QTest::newRow("unchanged with blanks") << " Cats  " << true;
    QTest::newRow("own name in another case") << "CATS" << false;
    QTest::newRow("another search's name") << "dogs" << false;
    QTest::newRow("free name") << "Birds" << true;
}

void SearchFormTest::editedSearchNames() {
    QFETCH(QString, name);
    QFETCH(bool, stored);
    AddSearch(21, "Cats");
    AddSearch(22, "Dogs");
    TSearchInfoPtr search = GetSearchById(21).ValueOr(nullptr);
    TSearchForm form(nullptr, false, *search);
    // MatureStrict marks whether the edit was stored. A stored edit reads back as MatureType 0,
    // while a refused one keeps the 2 that AddSearch wrote with MatureNone.
    form.cbbMature->setCurrentIndex(MatureStrict);
    Submit(form, name, "cat");
    QCOMPARE(form.result(), int(stored ? QDialog::Accepted : QDialog::Rejected));
    QCOMPARE(Boxes_.isEmpty(), stored);
    // The expected name is the trimmed input when the edit is stored, and the untouched "Cats"
    // otherwise. The same name must appear in the database and in the caller's record.
    const std::string expected = stored ? name.trimmed().toStdString() : "Cats";
    QCOMPARE(Db_->QueryText("select SearchName from Search where SearchId = 21"), expected);
    QCOMPARE(search->SearchName, expected);
    QCOMPARE(Db_->QueryInt("select MatureType from Search where SearchId = 21"),
             stored ? 0LL : 2LL);
    QCOMPARE(SearchCount(), 2LL);
}

void SearchFormTest::editOpensOnTheRecord() {
    const int wallpaper = static_cast<int>(
        Db_->QueryInt("select FilterId from Filter where FilterName = 'Wallpaper'"));
    TSearchInfo search;
    search.SearchId = 31;
    search.SearchName = "Sunsets";
    search.SearchKeyword = "sunset";
    search.DownloadType = DownloadThumbAndSrc;
    search.MatureType = MatureModerate;
    search.FilterId = wallpaper;
    search.KeepTime = true;
    search.KeepStructure = true;
    search.PicNamePattern = "1";
    QVERIFY(InsertSearch(search) == TInsertResult::Inserted);
    const int countBefore = IniOptions.Count;
    TSearchForm form(nullptr, false, search);
    QCOMPARE(IniOptions.Count.load(), countBefore); // only new searches take a number
    QCOMPARE(form.edtSearchName->text(), QString("Sunsets"));
    QCOMPARE(form.cbbKeyword->currentText(), QString("sunset"));
    // The record's DownloadThumbAndSrc shows as the first download choice, and MatureModerate
    // shows as Mature index 1.
    QCOMPARE(form.rgDownload->ItemIndex(), 0);
    QCOMPARE(form.cbbMature->currentIndex(), 1);
    QCOMPARE(form.cbFilter->currentText(), QString("Wallpaper"));
    QVERIFY(form.cbKeepTime->isChecked());
    QVERIFY(form.cbKeepStructure->isChecked());
    QCOMPARE(form.rgPicName->ItemIndex(), 1);
    // An edit form labels its store button "Save" and starts enabled, since the record already has
    // a name and a keyword.
    QCOMPARE(form.btnBeginSearch->text(), QString("Save"));
    QVERIFY(form.btnBeginSearch->isEnabled());
    // Saving unchanged controls stores the same settings, KeepStructure carried through.
    QTest::mouseClick(form.btnBeginSearch, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(Db_->QueryInt("select KeepStructure from Search where SearchId = 31"), 1LL);
    QCOMPARE(Db_->QueryInt("select FilterId from Search where SearchId = 31"),
             static_cast<long long>(wallpaper));
    QCOMPARE(Db_->QueryText("select PicNamePattern from Search where SearchId = 31"),
             std::string("1"));
}

void SearchFormTest::takenIdentifiersAreDrawnAgain() {
    // Every identifier is taken but every 32nd: almost every draw collides, and each new
    // search still gets one of the free identifiers.
    Db_->Exec(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 32766) "
        "insert into Search(SearchId, SearchName) select i, 'S' || i from n where i % 32 <> 0");
    for (int attempt = 0; attempt < 3; ++attempt) {
        TSearchInfo search;
        TSearchForm form(nullptr, true, search);
        Submit(form, QString("Fresh %1").arg(attempt), "cat");
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(Boxes_.isEmpty());
        QVERIFY(search.SearchId > 0);
        // A result divisible by 32 shows that the form drew again after each collision instead of
        // failing.
        QCOMPARE(search.SearchId % 32, 0);
        QCOMPARE(Db_->QueryText("select SearchName from Search where SearchId = " +
                                std::to_string(search.SearchId)),
                 QString("Fresh %1").arg(attempt).toStdString());
    }
}

void SearchFormTest::noFreeIdentifierIsReported() {
    // Only 0 is free, and 0 means "no search" to the window: it is never given out.
    Db_->Exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 32766) "
              "insert into Search(SearchId, SearchName) select i, 'S' || i from n");
    TSearchInfo search;
    TSearchForm form(nullptr, true, search);
    Submit(form, "Last one", "cat");
    // With no identifier free, the form reports the failure, stays open as Rejected and leaves the
    // caller's identifier at 0.
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QCOMPARE(Boxes_, QStringList{"The search could not be stored in the database."});
    QCOMPARE(search.SearchId, 0);
    QCOMPARE(Db_->QueryInt("select count(*) from Search where SearchId = 0"), 0LL);
}

void SearchFormTest::setAsDefaultSavesAdvancedSettings() {
    const int icons = static_cast<int>(
        Db_->QueryInt("select FilterId from Filter where FilterName = 'Small Icons'"));
    TSearchInfo search;
    TSearchForm form(nullptr, true, search);
    // Changes every setting that "Set As Default" saves, and the download choice, which it must
    // leave out.
    form.cbbMature->setCurrentIndex(MatureModerate);
    form.cbFilter->setCurrentText("Small Icons");
    form.cbKeepTime->setChecked(true);
    form.rgPicName->SetItemIndex(1);
    form.rgDownload->SetItemIndex(DownloadSrc);
    QTest::mouseClick(form.btnSetDefault, Qt::LeftButton);
    QCOMPARE(Boxes_, QStringList{"Default search option is saved."});
    // What the file now says.
    IniOptions.Mature = 0;
    IniOptions.Filter = 0;
    LoadOptions();
    QCOMPARE(IniOptions.Mature.load(), 1);
    QCOMPARE(IniOptions.Filter.load(), icons);
    QVERIFY(IniOptions.KeepTime.load());
    QCOMPARE(IniOptions.PicNamePattern.Get(), std::string("1"));
    // "No filtering" is stored as 0; the download choice is no default.
    form.cbFilter->setCurrentIndex(0);
    QTest::mouseClick(form.btnSetDefault, Qt::LeftButton);
    LoadOptions();
    QCOMPARE(IniOptions.Filter.load(), 0);
    // A second new form opens on the saved Mature default of 1. Its download choice is back at
    // DownloadThumb, because that choice was never saved.
    TSearchForm next(nullptr, true, search);
    QCOMPARE(next.rgDownload->ItemIndex(), int(DownloadThumb));
    QCOMPARE(next.cbbMature->currentIndex(), 1);
}

void SearchFormTest::focusGoesToKeywordOrName() {
    TSearchInfo fresh;
    TSearchForm created(nullptr, true, fresh);
    // The text is typed before the form is shown. Showing the form must then focus the keyword and
    // select that text.
    created.cbbKeyword->setEditText("typed before");
    created.show();
    QVERIFY(QTest::qWaitForWindowActive(&created));
    QVERIFY(created.cbbKeyword->hasFocus());
    QCOMPARE(created.cbbKeyword->lineEdit()->selectedText(), QString("typed before"));
    created.close();

    AddSearch(41, "Cats");
    TSearchInfoPtr existing = GetSearchById(41).ValueOr(nullptr);
    // An edit form focuses the name instead, with the stored name selected.
    TSearchForm edited(nullptr, false, *existing);
    edited.show();
    QVERIFY(QTest::qWaitForWindowActive(&edited));
    QVERIFY(edited.edtSearchName->hasFocus());
    QCOMPARE(edited.edtSearchName->selectedText(), QString("Cats"));
}

// Builds the application object and runs each private slot in declaration order, calling init
// before and cleanup after each one. Data-driven slots run once per row of their _data function.
QTEST_MAIN(SearchFormTest)
#include "SearchFormTest.moc"
