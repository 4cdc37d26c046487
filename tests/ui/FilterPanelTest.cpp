// The filter panel in a real main window over the delivered filters: the grid and the
// details of the current filter, the picture type rule, the limit pairs, the suffixes read
// from and written to Postfixs, posting, and new, rename and delete with the filter name
// dialog.
#include "MainWindowFixture.h"
#include "TestPostgres.h"

#include "database/Database.h"
#include "ui/CountryList.h"
#include "ui/FilterNameForm.h"
#include "ui/FilterPanel.h"
#include "ui/FilterPicturePage.h"
#include "ui/FilterSuffixPage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlTableModel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

namespace {
// The delivered filters, in table order.
const QStringList DeliveredFilters = {"Wallpaper", "Small Icons", "Large Photos",
                                      "Black and White"};

// Runs work on the modal dialog of type T once its event loop runs.
template <typename T> void WhenModal(std::function<void(T&)> work, bool* ran) {
    // A zero-delay single shot fires once an event loop runs, which is the loop inside the
    // dialog's exec, so the work runs while the dialog is up. If no modal widget of type T is
    // active at that moment, nothing runs and *ran stays false, which the tests check after the
    // command returns.
    QTimer::singleShot(0, [work, ran] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            *ran = true;
            work(*dialog);
        }
    });
}

// Types a name into the filter name dialog and presses its button.
std::function<void(TfrmFilterName&)> TypeName(const QString& name, QString* shown = nullptr) {
    // Captures by value so the returned work outlives the caller's arguments. When shown is given,
    // it receives the text the dialog opened with before that text is replaced, which lets a test
    // see the name offered for renaming.
    return [name, shown](TfrmFilterName& dialog) {
        if (shown)
            *shown = dialog.edtFilterName->text();
        dialog.edtFilterName->setText(name);
        // Clicking the button, rather than accepting the dialog directly, runs the dialog's own
        // handling of the typed name.
        QTest::mouseClick(dialog.btnFilter, Qt::LeftButton);
    };
}

// Finds the row whose column 0 matches exactly. value(0) on an empty result gives null, and the
// tests dereference what this returns, so the names they pass must match a country exactly.
QTreeWidgetItem* Country(TFilterSuffixPage& page, const QString& name) {
    const auto found = page.lvCountry->findItems(name, Qt::MatchExactly, 0);
    return found.value(0);
}

// Walks the top-level rows in list order, so the expected country lists in the data rows are
// written in list order, not in the order they were checked.
QStringList CheckedCountries(const TFilterSuffixPage& page) {
    QStringList names;
    for (int i = 0; i < page.lvCountry->topLevelItemCount(); ++i)
        if (page.lvCountry->topLevelItem(i)->checkState(0) == Qt::Checked)
            names << page.lvCountry->topLevelItem(i)->text(0);
    return names;
}

// Reads the boxes in this fixed order, so an expected list such as {"gov", "info"} follows box
// order, with gov before info.
QStringList CheckedGeneric(const TFilterSuffixPage& page) {
    QStringList names;
    for (QCheckBox* box :
         {page.cbCom, page.cbNet, page.cbOrg, page.cbEdu, page.cbGov, page.cbBiz, page.cbInfo})
        if (box->isChecked())
            names << box->text();
    return names;
}

// Shows the "Suffix" tab and lays it out, so that clicks land on its controls.
void ShowSuffixTab(TFilterPanel& panel) {
    // Index 1 is the "Suffix" tab. processEvents lets the tab's layout settle, so the boxes have
    // their real geometry before ClickBox aims at them.
    panel.pcFilter->setCurrentIndex(1);
    QCoreApplication::processEvents();
}

// A click on the box's indicator (a box may be wider than its caption).
void ClickBox(QCheckBox* box) {
    // The point is 6 pixels in from the left edge at mid height, with no modifiers, which lands on
    // the indicator rather than on empty space to the right of the caption.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

bool Enabled(TMainForm& form, const char* name) {
    // Actions update their enabled state in UpdateAll; reading without it would give the state
    // from the last update, not from the current focus and tab.
    form.ActManMain->UpdateAll();
    return form.ActManMain->Find(name)->isEnabled();
}
} // namespace

// Each test runs on a fresh fixture made in init and torn down in cleanup. Open creates and shows
// the window with the filter list tab selected; Panel, Picture and Suffix reach into that window's
// filter panel, and Stored reads the Filter table back through the fixture's own database
// connection.
class FilterPanelTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opensOnFirstFilter();
    void countryListInOrderWithAlternateRows();
    void postfixsShownAsChecks_data();
    void postfixsShownAsChecks();
    void checksWrittenAtOnce_data();
    void checksWrittenAtOnce();
    void countryToggledByKeyboard();
    void unCheckingUseSuffixClearsEverything();
    void lastPictureTypeStaysChecked();
    void limitPairs_data();
    void limitPairs();
    void editsPostedWhenRowChangesOrWindowCloses();
    void newFilterStandsOnNewRow();
    void renameKeepsRowAndRefusesTakenName();
    void deleteAsksAndMovesToNextRow();
    void emptyTableHidesDetailsAndDoubleClickAdds();
    void commandRules();
    void filterTabShowsDetailsOnFirstRow();
    void rebuildDatabaseReopensFilters();
    void otherProgramsChangesShow();

private:
    TMainForm& Open();
    // Requires the form's FilterPane to be a TFilterPanel; the result of the cast is dereferenced
    // without a check.
    TFilterPanel& Panel() { return *dynamic_cast<TFilterPanel*>(Fixture_->Form->FilterPane.get()); }
    TFilterPicturePage& Picture() { return *Panel().tsPicture; }
    TFilterSuffixPage& Suffix() { return *Panel().tsSuffix; }
    // The column is pasted into the select as it stands, so it may also be an expression such as
    // count(*) or a chain of || joins. For example, Stored("MaxWidth") runs "select MaxWidth from
    // Filter where FilterName = 'Wallpaper'".
    QString Stored(const std::string& column, const std::string& filter = "Wallpaper") const;
    // Gives the grid the input focus in the active window, as a click on it does.
    void FocusGrid();
    // Types text into the edit and leaves it for another control, as a user does.
    void TypeAndLeave(QLineEdit* edit, const QString& text);

    // Rebuilt for every test, so database changes made by one test are gone before the next one
    // starts.
    std::unique_ptr<TMainWindowFixture> Fixture_;
};

void FilterPanelTest::initTestCase() {
    // When the shared memory folder is writable, temporary files go there for the whole run.
    if (QFileInfo("/dev/shm").isWritable())
        qputenv("TMPDIR", "/dev/shm");
}

void FilterPanelTest::init() {
    Fixture_ = std::make_unique<TMainWindowFixture>();
    // Runs after each new fixture and before any test creates the form.
    InstallFilterPanel();
}

void FilterPanelTest::cleanup() {
    // The fixture, and the window it holds, goes first; the search connection is closed after it.
    Fixture_.reset();
    CloseSearchConnection();
}

TMainForm& FilterPanelTest::Open() {
    TMainForm& form = Fixture_->Create();
    Fixture_->ShowActive();
    // Index 1 of pcLeftTop is the filter list tab, the one holding the grid (opensOnFirstFilter
    // checks that the grid sits in tsFilterList).
    form.pcLeftTop->setCurrentIndex(1);
    return form;
}

QString FilterPanelTest::Stored(const std::string& column, const std::string& filter) const {
    return QString::fromStdString(Fixture_->Db->QueryText(
        "select " + column + " from Filter where FilterName = '" + filter + "'"));
}

void FilterPanelTest::FocusGrid() {
    // Showing and activating the window first makes setFocus give the grid the real input focus,
    // so focus-dependent command rules see it.
    Fixture_->ShowActive();
    Panel().dbgFilter->setFocus();
}

void FilterPanelTest::TypeAndLeave(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    // selectAll makes typed text replace the old value. keyClicks with an empty string types
    // nothing, so clearing needs Delete on the selection. Moving focus to the grid afterwards is
    // what makes the edit's leave check run.
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
    Panel().dbgFilter->setFocus();
}

void FilterPanelTest::opensOnFirstFilter() {
    TMainForm& form = Open();
    TFilterPanel& panel = Panel();
    QTableView* grid = panel.dbgFilter;
    QCOMPARE(grid->parentWidget(), form.tsFilterList);
    QCOMPARE(grid->model()->rowCount(), int(DeliveredFilters.size()));
    // Counts visible columns. Exactly one is shown, with the header "FIlter Name", and its rows
    // list the delivered filters in table order.
    int shown = 0;
    for (int column = 0; column < grid->model()->columnCount(); ++column) {
        if (grid->isColumnHidden(column))
            continue;
        ++shown;
        QCOMPARE(grid->model()->headerData(column, Qt::Horizontal).toString(),
                 QString("FIlter Name"));
        for (int row = 0; row < DeliveredFilters.size(); ++row)
            QCOMPARE(grid->model()->index(row, column).data().toString(), DeliveredFilters[row]);
    }
    QCOMPARE(shown, 1);
    // The grid never edits in place; names change only through the name dialog.
    QVERIFY(grid->editTriggers() == QAbstractItemView::NoEditTriggers);
    QCOMPARE(panel.CurrentRow(), 0);
    QVERIFY(panel.pcFilter->isVisible());
    QCOMPARE(panel.pcFilter->tabText(0), QString("Picture"));
    QCOMPARE(panel.pcFilter->tabText(1), QString("Suffix"));
    // Wallpaper: 1024 x 768 at 16 BPP or more, no GIF.
    TFilterPicturePage& picture = Picture();
    QCOMPARE(picture.edtMinWidth->text(), QString("1024"));
    QCOMPARE(picture.edtMinHeight->text(), QString("768"));
    QCOMPARE(picture.edtMinColor->text(), QString("16"));
    // A limit of 0 means no limit, as the limitPairs data rows also show.
    QCOMPARE(picture.edtMaxWidth->text(), QString("0"));
    QVERIFY(!picture.chkGetGif->isChecked());
    QVERIFY(picture.chkGetJpg->isChecked() && picture.chkGetPng->isChecked());
    // Width edits take at most 4 characters and colour depth edits at most 2.
    QCOMPARE(picture.edtMinWidth->maxLength(), 4);
    QCOMPARE(picture.edtMaxColor->maxLength(), 2);
    // No suffixes: the group is unchecked and what it holds is disabled.
    QVERIFY(!Suffix().gbPostfix->isChecked());
    // With the group unchecked, its contents (the country list, the domain boxes and the select
    // button) are all disabled.
    QVERIFY(!Suffix().lvCountry->isEnabled() && !Suffix().cbCom->isEnabled());
    QVERIFY(!Suffix().TeButton1->isEnabled());
}

void FilterPanelTest::countryListInOrderWithAlternateRows() {
    Open();
    QTreeWidget* list = Suffix().lvCountry;
    QCOMPARE(list->headerItem()->text(0), QString("Country"));
    QCOMPARE(list->headerItem()->text(1), QString("Abbreviation"));
    // The list must match CountryRows one for one: same count, names, abbreviations and order.
    const auto rows = CountryRows();
    QCOMPARE(list->topLevelItemCount(), 249);
    QCOMPARE(int(rows.size()), 249);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        QCOMPARE(item->text(0), QString(rows[i].Name));
        QCOMPARE(item->text(1), QString(rows[i].Abbreviation));
        // Rows alternate colours starting with light blue on row 0: rows 0, 2, 4, ... are light
        // blue and rows 1, 3, 5, ... are white.
        const QColor expected = i % 2 == 0 ? QColor(166, 202, 240) : QColor(Qt::white);
        QCOMPARE(item->background(0).color(), expected);
    }
    QCOMPARE(list->topLevelItem(0)->text(0), QString("Afghanistan"));
    QCOMPARE(list->topLevelItem(14)->text(0), QString("Azores"));
    QCOMPARE(list->topLevelItem(248)->text(1), QString("ZW"));
}

void FilterPanelTest::postfixsShownAsChecks_data() {
    // Each row gives a stored Postfixs text, the countries expected checked (in list order) and
    // the domain boxes expected checked (in box order). Every country row whose abbreviation is
    // named gets checked, so "PT;" checks three rows. Empty pieces and tokens matching nothing are
    // ignored, and France shows once.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("countries");
    QTest::addColumn<QStringList>("generic");
    QTest::newRow("empty") << "" << QStringList{} << QStringList{};
    QTest::newRow("PT: every row of it")
        << "PT;" << QStringList{"Azores", "Madeira Island", "Portugal"} << QStringList{};
    QTest::newRow("country and domain")
        << "DE;COM;" << QStringList{"Germany, Federal Republic of"} << QStringList{"com"};
    QTest::newRow("empty pieces and unknown tokens")
        << ";;FR;xx;fr;INFO;GOV;" << QStringList{"France"} << QStringList{"gov", "info"};
}

void FilterPanelTest::postfixsShownAsChecks() {
    QFETCH(QString, stored);
    QFETCH(QStringList, countries);
    QFETCH(QStringList, generic);
    // Written before the window opens, so the panel reads this value the first time it shows Small
    // Icons, which is row 1.
    Fixture_->Db->Exec("update Filter set Postfixs = '" + stored.toStdString() +
                       "' where FilterName = 'Small Icons'");
    Open();
    Panel().MoveTo(1);
    // The group's check follows whether the stored text is empty.
    QCOMPARE(Suffix().gbPostfix->isChecked(), !stored.isEmpty());
    QCOMPARE(CheckedCountries(Suffix()), countries);
    QCOMPARE(CheckedGeneric(Suffix()), generic);
    // Showing a filter writes nothing.
    QCOMPARE(Stored("Postfixs", "Small Icons"), stored);
    // Another filter shows its own (empty) suffixes.
    Panel().MoveTo(0);
    QVERIFY(CheckedCountries(Suffix()).isEmpty() && CheckedGeneric(Suffix()).isEmpty());
}

void FilterPanelTest::checksWrittenAtOnce_data() {
    // Each row lists countries to check, domain boxes to click and the Postfixs text expected at
    // once. Each checked row writes its abbreviation, so three PT rows give "PT;PT;PT;". Countries
    // come first in list order (Albania before Zimbabwe gives "AL;ZW;"), then domains in the order
    // COM, NET, EDU, ORG, BIZ, INFO, GOV, which differs from the box order. Every token ends with
    // ';'.
    QTest::addColumn<QStringList>("countries");
    QTest::addColumn<QStringList>("generic");
    QTest::addColumn<QString>("stored");
    QTest::newRow("PT three times")
        << QStringList{"Azores", "Madeira Island", "Portugal"} << QStringList{} << "PT;PT;PT;";
    QTest::newRow("countries first")
        << QStringList{"Germany, Federal Republic of"} << QStringList{"com"} << "DE;COM;";
    QTest::newRow("domains in their own order")
        << QStringList{} << QStringList{"gov", "info", "biz", "edu", "org", "net", "com"}
        << "COM;NET;EDU;ORG;BIZ;INFO;GOV;";
    QTest::newRow("countries in list order")
        << QStringList{"Zimbabwe", "Albania"} << QStringList{"net"} << "AL;ZW;NET;";
}

void FilterPanelTest::checksWrittenAtOnce() {
    QFETCH(QStringList, countries);
    QFETCH(QStringList, generic);
    QFETCH(QString, stored);
    TMainForm& form = Open();
    ShowSuffixTab(Panel());
    // Checking the group enables its contents; before that the check states and clicks would land
    // on disabled controls.
    Suffix().gbPostfix->setChecked(true);
    for (const QString& name : countries)
        Country(Suffix(), name)->setCheckState(0, Qt::Checked);
    QCheckBox* boxes[] = {Suffix().cbCom, Suffix().cbNet, Suffix().cbOrg, Suffix().cbEdu,
                          Suffix().cbGov, Suffix().cbBiz, Suffix().cbInfo};
    for (QCheckBox* box : boxes)
        if (generic.contains(box->text()))
            ClickBox(box);
    // Stored straight away, without a row change to post it.
    QCOMPARE(Stored("Postfixs"), stored);
    // Back on the filter after another one: the same checks.
    Panel().MoveTo(2);
    Panel().MoveTo(0);
    QCOMPARE(Suffix().PostfixsText(), stored);
    QCOMPARE(CheckedCountries(Suffix()).size(), countries.size());
    QVERIFY(form.FilterPane->HasRows());
}

void FilterPanelTest::countryToggledByKeyboard() {
    Open();
    ShowSuffixTab(Panel());
    Suffix().gbPostfix->setChecked(true);
    QTreeWidget* list = Suffix().lvCountry;
    // Japan's abbreviation is stored as "JP;" once Space toggles the current row.
    QTreeWidgetItem* japan = Country(Suffix(), "Japan");
    list->setFocus();
    list->setCurrentItem(japan);
    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(japan->checkState(0), Qt::Checked);
    QCOMPARE(Stored("Postfixs"), QString("JP;"));
    // The three buttons act on every country and save once.
    QTest::mouseClick(Suffix().TeButton2, Qt::LeftButton); // "Invert selection"
    // Inverting 1 checked row out of 249 leaves 248 checked, and JP is no longer among the stored
    // tokens.
    QCOMPARE(CheckedCountries(Suffix()).size(), qsizetype(248));
    QVERIFY(!Stored("Postfixs").split(';').contains("JP"));
    QTest::mouseClick(Suffix().TeButton3, Qt::LeftButton); // "Clear all"
    QCOMPARE(Stored("Postfixs"), QString());
    QTest::mouseClick(Suffix().TeButton1, Qt::LeftButton); // "Select all"
    // Select all writes one token per country, 249 in all, in list order: Afghanistan, Albania,
    // Algeria, American Samoa first.
    QCOMPARE(Stored("Postfixs").count(';'), 249);
    QVERIFY(Stored("Postfixs").startsWith("AF;AL;DZ;AS;"));
}

void FilterPanelTest::unCheckingUseSuffixClearsEverything() {
    // A non-empty value makes the group start checked when Wallpaper is shown.
    Fixture_->Db->Exec("update Filter set Postfixs = 'DE;FR;COM;' where FilterName = 'Wallpaper'");
    Open();
    QGroupBox* group = Suffix().gbPostfix;
    ShowSuffixTab(Panel());
    QVERIFY(group->isChecked());
    // The group's own check box, as a user toggles it.
    group->setFocus();
    // Space on the focused group toggles its own check box, as a user would.
    QTest::keyClick(group, Qt::Key_Space);
    QVERIFY(!group->isChecked());
    // Unchecking clears every country and every domain box, disables the list and stores an empty
    // value.
    QVERIFY(CheckedCountries(Suffix()).isEmpty() && CheckedGeneric(Suffix()).isEmpty());
    QVERIFY(!Suffix().lvCountry->isEnabled());
    QCOMPARE(Stored("Postfixs"), QString());
    // Checking it again stores nothing until a box is clicked.
    QTest::keyClick(group, Qt::Key_Space);
    QVERIFY(group->isChecked() && Suffix().cbNet->isEnabled());
    QCOMPARE(Stored("Postfixs"), QString());
    ClickBox(Suffix().cbNet);
    QCOMPARE(Stored("Postfixs"), QString("NET;"));
}

void FilterPanelTest::lastPictureTypeStaysChecked() {
    Open();
    // Large Photos takes JPEG only.
    Panel().MoveTo(2);
    TFilterPicturePage& picture = Picture();
    // Clicking the only checked type is refused with one message box, and the type stays checked.
    // Boxes records the text of each message box the window shows.
    ClickBox(picture.chkGetJpg);
    QCOMPARE(Fixture_->Boxes, QStringList{"You must select one picture type at least."});
    QVERIFY(picture.chkGetJpg->isChecked());
    // With another type checked a type can go; the change is posted with the row.
    ClickBox(picture.chkGetPng);
    ClickBox(picture.chkGetJpg);
    // Unchecking JPEG once PNG is checked raises no second box, so the count stays 1.
    QCOMPARE(Fixture_->Boxes.size(), 1);
    // The type changes reach the table only when another row becomes current.
    Panel().MoveTo(0);
    QCOMPARE(Stored("IsGetJpg", "Large Photos"), QString("0"));
    QCOMPARE(Stored("IsGetPng", "Large Photos"), QString("1"));
}

void FilterPanelTest::limitPairs_data() {
    // Each row names an edit by object name, its partner column, the value stored there first, the
    // text typed and whether the check refuses it. A minimum above a non-zero maximum, or a
    // maximum below a non-zero minimum, is refused; 0 on either side means no limit, and equal
    // values pass. For example, with MaxWidth 640, typing 800 into edtMinWidth is refused, but
    // with MaxWidth 0 it passes. Empty text is refused.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("partner");
    QTest::addColumn<int>("partnerValue");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::newRow("min width above max") << "edtMinWidth"
                                         << "MaxWidth" << 640 << "800" << true;
    QTest::newRow("max width zero: no limit") << "edtMinWidth"
                                              << "MaxWidth" << 0 << "800" << false;
    QTest::newRow("equal values") << "edtMinWidth"
                                  << "MaxWidth" << 640 << "640" << false;
    QTest::newRow("min zero: no limit") << "edtMinWidth"
                                        << "MaxWidth" << 640 << "0" << false;
    QTest::newRow("max height below min") << "edtMaxHeight"
                                          << "MinHeight" << 768 << "600" << true;
    QTest::newRow("max height above min") << "edtMaxHeight"
                                          << "MinHeight" << 768 << "1200" << false;
    QTest::newRow("min size above max") << "edtMinSize"
                                        << "MaxFileSize" << 10 << "11" << true;
    QTest::newRow("max size below min") << "edtMaxSize"
                                        << "MinFileSize" << 10 << "9" << true;
    QTest::newRow("min depth above max") << "edtMinColor"
                                         << "MaxBPP" << 8 << "24" << true;
    QTest::newRow("max depth below min") << "edtMaxColor"
                                         << "MinBPP" << 16 << "8" << true;
    QTest::newRow("empty text") << "edtMaxWidth"
                                << "MinWidth" << 0 << "" << true;
}

void FilterPanelTest::limitPairs() {
    QFETCH(QString, edit);
    QFETCH(QString, partner);
    QFETCH(int, partnerValue);
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    // Set before the window opens, so the panel shows and checks against this partner value.
    Fixture_->Db->Exec("update Filter set " + partner.toStdString() + " = " +
                       std::to_string(partnerValue) + " where FilterName = 'Wallpaper'");
    TMainForm& form = Open();
    // Found by object name, so the data rows must use the edits' object names.
    auto* editor = form.findChild<QLineEdit*>(edit);
    QVERIFY(editor);
    const QString before = editor->text();
    TypeAndLeave(editor, typed);
    QCOMPARE(Fixture_->Boxes, refused ? QStringList{"Invalid filter value."} : QStringList{});
    // A refusal puts the focus back in the edit with the typed text selected, ready to be typed
    // over.
    if (refused) {
        QCOMPARE(QApplication::focusWidget(), editor);
        QCOMPARE(editor->selectedText(), typed);
    }
    // The edit keeps what was typed; only a value that passes the check is stored.
    QCOMPARE(editor->text(), typed);
    // Changing the row posts what the edit holds, if it passed the check.
    Panel().MoveTo(1);
    // Four edits are named apart from their columns and are mapped here; the rest drop the "edt"
    // prefix, so edtMinWidth becomes MinWidth.
    const std::string field = edit == "edtMinColor"   ? "MinBPP"
                              : edit == "edtMaxColor" ? "MaxBPP"
                              : edit == "edtMinSize"  ? "MinFileSize"
                              : edit == "edtMaxSize"  ? "MaxFileSize"
                                                      : edit.mid(3).toStdString();
    // A refused value leaves the table as it was, which is the text the edit showed before typing.
    QCOMPARE(Stored(field), refused ? before : typed);
}

void FilterPanelTest::editsPostedWhenRowChangesOrWindowCloses() {
    Open();
    TypeAndLeave(Picture().edtMaxWidth, "2000");
    // Not posted while the row stays current.
    QCOMPARE(Stored("MaxWidth"), QString("0"));
    // Selecting another row in the grid makes it current, and that change posts the edit made on
    // Wallpaper.
    Panel().dbgFilter->selectRow(3);
    QCOMPARE(Panel().CurrentRow(), 3);
    QCOMPARE(Stored("MaxWidth"), QString("2000"));
    // Black and White has MaxBPP 1, so typing 1 as the minimum below is equal and passes the
    // check.
    QCOMPARE(Picture().edtMaxColor->text(), QString("1"));
    // The last edit is not lost when the window goes.
    TypeAndLeave(Picture().edtMinColor, "1");
    // Destroying the window posts the pending edit.
    Fixture_->Form.reset();
    QCOMPARE(Stored("MinBPP", "Black and White"), QString("1"));
}

void FilterPanelTest::newFilterStandsOnNewRow() {
    TMainForm& form = Open();
    bool ran = false;
    // The name is typed with spaces around it; it is stored trimmed, since exactly one row is
    // named "Portraits".
    WhenModal<TfrmFilterName>(TypeName("  Portraits "), &ran);
    QVERIFY(form.ActManMain->Run("actFilterNew"));
    QVERIFY(ran);
    QCOMPARE(Stored("count(*)", "Portraits"), QString("1"));
    // The table's defaults: every type, no limit, no suffix.
    QCOMPARE(
        Stored("IsGetGif || IsGetJpg || IsGetPng || MinWidth || MaxBPP || Postfixs", "Portraits"),
        QString("11100"));
    // The new filter becomes the current row, and the details show its defaults.
    const int row = Panel().CurrentRow();
    QCOMPARE(Panel()
                 .adsFilter->index(row, Panel().adsFilter->fieldIndex("FilterName"))
                 .data()
                 .toString(),
             QString("Portraits"));
    QCOMPARE(Picture().edtMinWidth->text(), QString("0"));
    QVERIFY(Picture().chkGetGif->isChecked());
}

void FilterPanelTest::renameKeepsRowAndRefusesTakenName() {
    TMainForm& form = Open();
    // Small Icons is row 1. Rename needs the grid focused (see commandRules).
    Panel().MoveTo(1);
    Panel().dbgFilter->setFocus();
    bool ran = false;
    QString shown;
    WhenModal<TfrmFilterName>(TypeName("Icons", &shown), &ran);
    QVERIFY(form.ActManMain->Run("actFilterRename"));
    QVERIFY(ran);
    // The dialog opens with the current filter's name.
    QCOMPARE(shown, QString("Small Icons"));
    // The row keeps its values under the new name: Small Icons had MaxWidth 64.
    QCOMPARE(Stored("MaxWidth", "Icons"), QString("64"));
    QCOMPARE(Panel().CurrentRow(), 1);
    // A name that another filter has, in any case, is refused and changes nothing.
    FocusGrid();
    ran = false;
    WhenModal<TfrmFilterName>(
        [](TfrmFilterName& dialog) {
            // The clash is checked without regard to case, so "WALLPAPER" is refused. reject ends
            // the dialog's loop after the click, so that Run can return.
            TypeName("WALLPAPER")(dialog);
            dialog.reject();
        },
        &ran);
    QVERIFY(form.ActManMain->Run("actFilterRename"));
    QVERIFY(ran);
    QCOMPARE(Fixture_->Boxes, QStringList{"Filter already exist."});
    // The refusal changed nothing: the filter is still named "Icons".
    QCOMPARE(Stored("count(*)", "Icons"), QString("1"));
}

void FilterPanelTest::deleteAsksAndMovesToNextRow() {
    TMainForm& form = Open();
    Panel().MoveTo(1);
    Panel().dbgFilter->setFocus();
    // Answer is what the fixture replies to the confirmation box; with No, all 4 filters remain.
    Fixture_->Answer = QMessageBox::No;
    QVERIFY(form.ActManMain->Run("actFilterDelete"));
    QCOMPARE(Fixture_->Boxes, QStringList{"Are you sure to delete this filter?"});
    QCOMPARE(Fixture_->Db->QueryInt("select count(*) from Filter"), 4LL);
    Fixture_->Answer = QMessageBox::Yes;
    QVERIFY(form.ActManMain->Run("actFilterDelete"));
    QCOMPARE(Stored("count(*)", "Small Icons"), QString("0"));
    QCOMPARE(Panel().dbgFilter->model()->rowCount(), 3);
    // The next filter becomes current and shows its values.
    QCOMPARE(Panel().CurrentRow(), 1);
    QCOMPARE(Picture().edtMinSize->text(), QString("200"));
}

void FilterPanelTest::emptyTableHidesDetailsAndDoubleClickAdds() {
    // Emptied before the window opens, so the panel starts with no rows.
    Fixture_->Db->Exec("delete from Filter");
    TMainForm& form = Open();
    QVERIFY(!Panel().pcFilter->isVisible());
    Panel().dbgFilter->setFocus();
    QVERIFY(!Enabled(form, "actFilterRename"));
    QVERIFY(!Enabled(form, "actFilterDelete"));
    // A double click opens the name dialog whatever the rules say; with nothing to rename,
    // the name makes a new filter.
    bool ran = false;
    QString shown = "unset";
    QString caption;
    WhenModal<TfrmFilterName>(
        [&caption, type = TypeName("First", &shown)](TfrmFilterName& dialog) {
            caption = dialog.btnFilter->text();
            type(dialog);
        },
        &ran);
    QTest::mouseDClick(Panel().dbgFilter->viewport(), Qt::LeftButton);
    QVERIFY(ran);
    // With no current filter the dialog opens with an empty name, and the button still reads
    // "Rename", yet the typed name makes a new filter.
    QCOMPARE(shown, QString());
    QCOMPARE(caption, QString("Rename"));
    QCOMPARE(Fixture_->Db->QueryInt("select count(*) from Filter"), 1LL);
    QCOMPARE(Panel().CurrentRow(), 0);
    QVERIFY(Panel().pcFilter->isVisible());
    FocusGrid();
    QVERIFY(Enabled(form, "actFilterDelete"));
}

void FilterPanelTest::commandRules() {
    TMainForm& form = Open();
    // New is enabled on the filter tab whatever has the focus; Rename and Delete need the grid
    // focused.
    QVERIFY(Enabled(form, "actFilterNew"));
    Picture().edtMinWidth->setFocus();
    QVERIFY(!Enabled(form, "actFilterRename"));
    QVERIFY(!Enabled(form, "actFilterDelete"));
    Panel().dbgFilter->setFocus();
    QVERIFY(Enabled(form, "actFilterRename"));
    QVERIFY(Enabled(form, "actFilterDelete"));
    form.pcLeftTop->setCurrentIndex(0);
    // Leaving the filter tab disables New.
    QVERIFY(!Enabled(form, "actFilterNew"));
}

void FilterPanelTest::filterTabShowsDetailsOnFirstRow() {
    TMainForm& form = Open();
    // Selecting the filter tab in pcLeftTop switches pcRightCenter to page 1, and leaving it
    // switches back to page 0.
    QCOMPARE(form.pcRightCenter->currentIndex(), 1);
    Panel().MoveTo(2);
    TypeAndLeave(Picture().edtMaxSize, "900");
    form.pcLeftTop->setCurrentIndex(0);
    QCOMPARE(form.pcRightCenter->currentIndex(), 0);
    // Leaving the tab posts the row: a search started now sees the change.
    QCOMPARE(Stored("MaxFileSize", "Large Photos"), QString("900"));
    form.pcLeftTop->setCurrentIndex(1);
    QCOMPARE(form.pcRightCenter->currentIndex(), 1);
    // Coming back to the tab puts the grid on row 0 and shows Wallpaper's details, with MinWidth
    // 1024.
    QCOMPARE(Panel().CurrentRow(), 0);
    QCOMPARE(Picture().edtMinWidth->text(), QString("1024"));
}

void FilterPanelTest::rebuildDatabaseReopensFilters() {
    TMainForm& form = Open();
    TypeAndLeave(Picture().edtMaxHeight, "5000");
    QVERIFY(form.ActManMain->Run("actFileRebuildDB"));
    QCOMPARE(Fixture_->Boxes, QStringList{"Rebuild Database success."});
    // The pending edit is posted before the rebuild, so the value survives it.
    QCOMPARE(Stored("MaxHeight"), QString("5000"));
    QCOMPARE(Panel().dbgFilter->model()->rowCount(), 4);
    QVERIFY(Panel().pcFilter->isVisible());
    // The reopened data set still takes edits.
    ShowSuffixTab(Panel());
    Suffix().gbPostfix->setChecked(true);
    ClickBox(Suffix().cbOrg);
    QCOMPARE(Stored("Postfixs"), QString("ORG;"));
}

// On a shared catalog the filters another program adds, renames or deletes show within a
// few seconds, the grid staying on the filter it showed; a field being typed into is left as
// typed until the user leaves it.
void FilterPanelTest::otherProgramsChangesShow() {
    // Needs a reachable PostgreSQL server; otherwise the test is skipped with the reason given.
    if (!TTestPostgres::Available())
        QSKIP(TTestPostgres::MissingReason().c_str());
    // Swaps the default fixture for one on a PostgreSQL catalog. The order follows cleanup: the
    // old fixture goes, the search connection closes, then the new fixture is made and the panel
    // installed.
    Fixture_.reset();
    CloseSearchConnection();
    Fixture_ = std::make_unique<TMainWindowFixture>(TCatalogKind::PostgreSQL);
    InstallFilterPanel();
    Open();
    TFilterPanel& panel = Panel();
    // rows lists names in model order, so indexOf finds a filter's row. names sorts them, so
    // comparisons do not depend on the order of a reload.
    auto rows = [&] {
        QStringList list;
        for (int row = 0; row < panel.adsFilter->rowCount(); ++row)
            list << panel.adsFilter->index(row, panel.adsFilter->fieldIndex("FilterName"))
                        .data()
                        .toString();
        return list;
    };
    auto names = [&] {
        QStringList list = rows();
        list.sort();
        return list;
    };
    // Small Icons is made current so the test can check that the grid follows it through the
    // rename.
    panel.MoveTo(rows().indexOf("Small Icons"));
    QCOMPARE(Picture().edtMaxWidth->text(), QString("64"));
    // The test's own connection is another program to the window.
    Fixture_->Db->Exec("insert into Filter (FilterName) values ('Zebras'); "
                       "update Filter set FilterName = 'Tiny Icons' where FilterName = "
                       "'Small Icons'; delete from Filter where FilterName = 'Black and White'");
    const QStringList changed = {"Large Photos", "Tiny Icons", "Wallpaper", "Zebras"};
    // Polls for up to 10 seconds until the refreshed list shows the insert, the rename and the
    // delete.
    QTRY_COMPARE_WITH_TIMEOUT(names(), changed, 10000);
    const QModelIndex current = panel.dbgFilter->currentIndex();
    // The grid stays on the same filter under its new name, with its values unchanged (MaxWidth
    // 64).
    QCOMPARE(current.data().toString(), QString("Tiny Icons"));
    QCOMPARE(Picture().edtMaxWidth->text(), QString("64"));

    Fixture_->ShowActive();
    Picture().edtMaxHeight->setFocus();
    Picture().edtMaxHeight->selectAll();
    // The edit keeps the focus with "77" typed, unposted.
    QTest::keyClicks(Picture().edtMaxHeight, "77");
    Fixture_->Db->Exec("insert into Filter (FilterName) values ('Yaks')");
    QTest::qWait(4000); // more than a turn of the watch
    // While the field is being typed into, the list does not refresh: Yaks is absent and the typed
    // text is kept.
    QCOMPARE(names(), changed);
    QCOMPARE(Picture().edtMaxHeight->text(), QString("77"));
    // Leaving the field lets the refresh happen, and the typed value is posted for Tiny Icons.
    panel.dbgFilter->setFocus();
    QTRY_COMPARE_WITH_TIMEOUT(
        names(), (QStringList{"Large Photos", "Tiny Icons", "Wallpaper", "Yaks", "Zebras"}), 10000);
    QCOMPARE(Stored("MaxHeight", "Tiny Icons"), QString("77"));
}

QTEST_MAIN(FilterPanelTest)
#include "FilterPanelTest.moc"
