// The filter name dialog on a real filter table: adding and renaming, with every refusal of
// the table (a name taken in any letter case) shown as "Filter already exist.".
#include "ui/FilterNameForm.h"
#include "TestDatabase.h"
#include "database/Database.h"
#include "ui/DlgMessage.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlTableModel>
#include <QtTest>
#include <memory>

// Each test gets a fresh database holding the filters "Wallpapers" and "Icons" and a table model
// over it that the dialog edits. Message boxes are answered by a hook that records their text in
// Boxes_ rather than showing them, so a refusal never blocks the test.
class FilterNameFormTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void buttonFollowsTrimmedName_data();
    void buttonFollowsTrimmedName();
    void addStoresTrimmedNameWithDefaults();
    void enterKeyAdds();
    void addRefusesTakenName_data();
    void addRefusesTakenName();
    void renameOpensOnCurrentNameSelected();
    void renameToOwnNameInAnyCase_data();
    void renameToOwnNameInAnyCase();
    void renameRefusesAnotherFiltersName();

private:
    int RowOf(const QString& name) const;
    long long Count(const std::string& where) const;

    std::unique_ptr<TTestDatabase> Db_;
    std::unique_ptr<QSqlTableModel> Filters_;
    // Texts of the message boxes asked for since init, in order; a test expecting one refusal
    // compares it with a one-element list.
    QStringList Boxes_;
};

void FilterNameFormTest::init() {
    Db_ = std::make_unique<TTestDatabase>();
    // The rows go in before the model's select, so the model already holds both names when a
    // dialog opens.
    Db_->Exec("insert into Filter(FilterName) values ('Wallpapers')");
    Db_->Exec("insert into Filter(FilterName) values ('Icons')");
    Filters_ = std::make_unique<QSqlTableModel>(nullptr, OpenSearchConnection());
    Filters_->setTable("Filter");
    // With this strategy an edited row stays pending in the model until it is submitted or another
    // row is chosen. The refused rename at the end depends on that pending change being dropped.
    Filters_->setEditStrategy(QSqlTableModel::OnRowChange);
    QVERIFY(Filters_->select());
    Boxes_.clear();
    // Answering Ok to every box keeps a refused name from waiting on a user.
    SetDlgAnswerHook([this](TDlgBoxKind, const QString& text, QMessageBox::StandardButtons) {
        Boxes_ << text;
        return QMessageBox::Ok;
    });
}

// The hook is cleared first. The model is dropped before the connection it reads through is
// closed, and that connection is closed before the database goes.
void FilterNameFormTest::cleanup() {
    SetDlgAnswerHook({});
    Filters_.reset();
    CloseSearchConnection();
    Db_.reset();
}

// Exact, case-sensitive scan of the model's rows. It returns -1 when no row matches, so
// RowOf("icons") is -1 although "Icons" exists.
int FilterNameFormTest::RowOf(const QString& name) const {
    const int column = Filters_->fieldIndex("FilterName");
    for (int row = 0; row < Filters_->rowCount(); ++row)
        if (Filters_->data(Filters_->index(row, column)).toString() == name)
            return row;
    return -1;
}

// The condition is pasted into the SQL as given, so callers pass only fixed literals.
long long FilterNameFormTest::Count(const std::string& where) const {
    return Db_->QueryInt("select count(*) from Filter where " + where);
}

// The name is trimmed before the button is judged. "\t" counts as blank, while " a " trims to "a"
// and enables it.
void FilterNameFormTest::buttonFollowsTrimmedName_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks") << "   " << false;
    QTest::newRow("tab") << "\t" << false;
    QTest::newRow("letter between blanks") << " a " << true;
}

void FilterNameFormTest::buttonFollowsTrimmedName() {
    QFETCH(QString, text);
    for (auto mode : {TfrmFilterName::Add, TfrmFilterName::Rename}) {
        TfrmFilterName form(mode, Filters_.get(), 0);
        QCOMPARE(form.btnFilter->text(), mode == TfrmFilterName::Add ? "Add" : "Rename");
        // Setting "x" first makes the next setText a real change even for "", so textChanged fires
        // and the button state is recomputed rather than left from construction.
        form.edtFilterName->setText("x");
        form.edtFilterName->setText(text);
        QTEST(form.btnFilter->isEnabled(), "enabled");
    }
}

void FilterNameFormTest::addStoresTrimmedNameWithDefaults() {
    const long long before = Db_->QueryInt("select count(*) from Filter");
    TfrmFilterName form(TfrmFilterName::Add, Filters_.get(), -1);
    QVERIFY(!form.btnFilter->isEnabled());
    QSignalSpy added(&form, &TfrmFilterName::added);
    QSignalSpy attempted(&form, &TfrmFilterName::attempted);
    // The blanks are typed as well; the row count below shows the stored name is "Posters" without
    // them.
    QTest::keyClicks(form.edtFilterName, "  Posters  ");
    QTest::mouseClick(form.btnFilter, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(added.count(), 1);
    QCOMPARE(attempted.count(), 1);
    QVERIFY(Boxes_.isEmpty());
    QCOMPARE(Db_->QueryInt("select count(*) from Filter"), before + 1);
    // Every column but the name took the table's default.
    QCOMPARE(Count("FilterName = 'Posters' and FilterId > 0 and MinWidth = 0 and "
                   "MaxWidth = 0 and Postfixs = '' and IsGetJpg = 1"),
             1LL);
}

void FilterNameFormTest::enterKeyAdds() {
    TfrmFilterName form(TfrmFilterName::Add, Filters_.get(), -1);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // With an empty name the button is disabled, so Return neither adds nor closes the dialog.
    QTest::keyClick(form.edtFilterName, Qt::Key_Return); // disabled: nothing happens
    QVERIFY(form.isVisible());
    QTest::keyClicks(form.edtFilterName, "Banners");
    QTest::keyClick(form.edtFilterName, Qt::Key_Return);
    QVERIFY(!form.isVisible());
    QCOMPARE(Count("FilterName = 'Banners'"), 1LL);
}

void FilterNameFormTest::addRefusesTakenName_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("same case") << "Icons";
    QTest::newRow("other case") << "ICONS";
    // Trimming and letter case together: this still names the existing "Wallpapers".
    QTest::newRow("blanks around") << "  wallpapers ";
}

void FilterNameFormTest::addRefusesTakenName() {
    QFETCH(QString, name);
    const long long before = Db_->QueryInt("select count(*) from Filter");
    const int rowsBefore = Filters_->rowCount();
    TfrmFilterName form(TfrmFilterName::Add, Filters_.get(), -1);
    QSignalSpy added(&form, &TfrmFilterName::added);
    QSignalSpy attempted(&form, &TfrmFilterName::attempted);
    form.edtFilterName->setText(name);
    QTest::mouseClick(form.btnFilter, Qt::LeftButton);
    QCOMPARE(Boxes_, QStringList{"Filter already exist."});
    // An open dialog keeps its initial result, Rejected, so this also shows that the refusal did
    // not close it.
    QCOMPARE(form.result(), int(QDialog::Rejected)); // still open
    QCOMPARE(added.count(), 0);
    QCOMPARE(attempted.count(), 1);
    QCOMPARE(Db_->QueryInt("select count(*) from Filter"), before);
    QCOMPARE(Filters_->rowCount(), rowsBefore);
    // A second try with a free name goes through.
    form.edtFilterName->setText("Something else");
    // The same dialog accepts after a refusal; a refused attempt leaves it usable.
    QTest::mouseClick(form.btnFilter, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(Db_->QueryInt("select count(*) from Filter"), before + 1);
}

void FilterNameFormTest::renameOpensOnCurrentNameSelected() {
    TfrmFilterName form(TfrmFilterName::Rename, Filters_.get(), RowOf("Icons"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.edtFilterName->text(), QString("Icons"));
    // The whole name starts selected, so typing replaces it instead of appending to it.
    QCOMPARE(form.edtFilterName->selectedText(), QString("Icons"));
    QVERIFY(form.btnFilter->isEnabled());
}

void FilterNameFormTest::renameToOwnNameInAnyCase_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("unchanged") << "Icons";
    QTest::newRow("other case") << "ICONS";
}

// A filter's own name in another case is not counted as taken. The stored name becomes exactly
// what was typed, so "ICONS" replaces "Icons" under the same FilterId.
void FilterNameFormTest::renameToOwnNameInAnyCase() {
    QFETCH(QString, name);
    const long long id = Db_->QueryInt("select FilterId from Filter where FilterName = 'Icons'");
    TfrmFilterName form(TfrmFilterName::Rename, Filters_.get(), RowOf("Icons"));
    form.edtFilterName->setText(name);
    QTest::mouseClick(form.btnFilter, Qt::LeftButton);
    QVERIFY(Boxes_.isEmpty());
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(QString::fromStdString(Db_->QueryText(
                 "select FilterName from Filter where FilterId = " + std::to_string(id))),
             name);
}

void FilterNameFormTest::renameRefusesAnotherFiltersName() {
    TfrmFilterName form(TfrmFilterName::Rename, Filters_.get(), RowOf("Icons"));
    QSignalSpy attempted(&form, &TfrmFilterName::attempted);
    // Mixed case against "Wallpapers", which belongs to another filter: a case-blind comparison
    // must refuse it.
    form.edtFilterName->setText("wallPAPERS");
    QTest::mouseClick(form.btnFilter, Qt::LeftButton);
    QCOMPARE(Boxes_, QStringList{"Filter already exist."});
    QCOMPARE(attempted.count(), 1);
    QCOMPARE(form.result(), int(QDialog::Rejected));
    // The table and the model keep the old name; the pending change is cancelled.
    QCOMPARE(Count("FilterName = 'Icons'"), 1LL);
    QVERIFY(RowOf("Icons") >= 0);
    // No edit is left pending in the model for a later row change or submit to write.
    QVERIFY(!Filters_->isDirty());
}

QTEST_MAIN(FilterNameFormTest)
#include "FilterNameFormTest.moc"
