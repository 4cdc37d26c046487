/*
 * Drives the filter list and its detail pages over a QSqlTableModel of table Filter. The grid
 * shows only the name column. The picture and suffix pages work on Row_, which holds the model and
 * the current row number. Every move posts the pending edits of the row being left, then reloads
 * both pages through adsFilterAfterScroll, which also hides the pages when there are no rows. Open
 * must succeed before the commands do anything. InstallFilterPanel registers the panel's factory
 * and its commands with MainFormHooks.
 */
#include "ui/FilterPanel.h"

#include "core/DebugTrace.h"
#include "core/Errors.h"
#include "database/Database.h"
#include "ui/AppMessageBox.h"
#include "ui/FilterNameForm.h"
#include "ui/FilterPicturePage.h"
#include "ui/FilterSuffixPage.h"
#include "ui/MainFormHooks.h"
#include "ui/PrinterForm.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSqlError>
#include <QSqlTableModel>
#include <QTabWidget>
#include <QTimer>
#include <QTableView>
#include <algorithm>
#include <exception>

namespace {
// The grid's one column, as its definition writes it, and its title.
constexpr const char* NameField = "FIlterName";
constexpr const char* NameTitle = "FIlter Name";

// Creates a vertical layout for a page that has none.
void AddToPage(QWidget* page, QWidget* content) {
    if (!page->layout())
        new QVBoxLayout(page);
    page->layout()->addWidget(content);
}
} // namespace

TFilterPanel::TFilterPanel(QWidget& form, QMenu* popup, QWidget* listPage, QWidget* detailPage)
    : Form_(form), Popup_(popup) {
    BuildGrid(listPage);
    BuildDetails(detailPage);
    CheckFilterDetailVisible();
}

TFilterPanel::~TFilterPanel() {
    // Pending edits of the current row are written before the panel goes.
    Post();
    // The editors write into Row_: they go before it does.
    delete pcFilter;
    delete dbgFilter;
}

void TFilterPanel::BuildGrid(QWidget* listPage) {
    dbgFilter = new QTableView;
    dbgFilter->setObjectName("dbgFilter");
    // Names are never edited in the grid; a rename goes through the name dialog.
    dbgFilter->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgFilter->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgFilter->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgFilter->verticalHeader()->hide();
    dbgFilter->horizontalHeader()->setStretchLastSection(true);
    dbgFilter->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dbgFilter, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (Popup_)
            Popup_->popup(dbgFilter->viewport()->mapToGlobal(pos));
    });
    // A double click anywhere in the grid, also on an empty one, renames (dbgFilterDblClick).
    dbgFilter->viewport()->installEventFilter(this);
    AddToPage(listPage, dbgFilter);
}

void TFilterPanel::BuildDetails(QWidget* detailPage) {
    pcFilter = new QTabWidget;
    pcFilter->setObjectName("pcFilter");
    // Both pages are given Row_ and load from whatever row it names.
    tsPicture = new TFilterPicturePage(Row_);
    tsSuffix = new TFilterSuffixPage(Row_);
    pcFilter->addTab(tsPicture, "Picture");
    pcFilter->addTab(tsSuffix, "Suffix");
    connect(tsPicture, &TFilterPicturePage::fitPrinterClicked, this,
            &TFilterPanel::btnFitPrinterClick);
    AddToPage(detailPage, pcFilter);
}

void TFilterPanel::SetHints() {
    tsPicture->SetHints();
}

void TFilterPanel::FillCountryList() {
    tsSuffix->FillCountryList();
}

void TFilterPanel::Open() {
    // Reopening posts and releases the previous model first.
    Close();
    const QSqlDatabase db = OpenSearchConnection();
    auto* model = new QSqlTableModel(this, db);
    model->setTable(StoredTableName(db, QStringLiteral("Filter")));
    // With OnRowChange, edits are submitted when the current row changes or when submitAll is
    // called.
    model->setEditStrategy(QSqlTableModel::OnRowChange);
    // In the order they were made on either kind of catalog: a server returns rows in the
    // order it keeps them, which an update changes.
    model->setSort(model->fieldIndex(QStringLiteral("FilterId")), Qt::AscendingOrder);
    // On failure the panel stays closed: adsFilter is still null after Close, and the error is
    // thrown.
    if (!model->select()) {
        const std::string reason = model->lastError().text().toStdString();
        delete model;
        throw EDatabaseError("select * from filter: " + reason);
    }
    adsFilter = model;
    Row_.Model = model;
    BindGrid();
    // On an empty table this leaves no current row and hides the details.
    MoveTo(0);
}

void TFilterPanel::BindGrid() {
    dbgFilter->setModel(adsFilter);
    const int nameColumn = adsFilter->fieldIndex(NameField);
    // Every column but NameField is hidden.
    for (int column = 0; column < adsFilter->columnCount(); ++column)
        dbgFilter->setColumnHidden(column, column != nameColumn);
    adsFilter->setHeaderData(nameColumn, Qt::Horizontal, NameTitle);
    // setModel gives the view a new selection model, so the connection is made after each bind.
    connect(dbgFilter->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TFilterPanel::OnCurrentRowChanged);
}

void TFilterPanel::Close() {
    if (!adsFilter)
        return;
    Post();
    // The view is detached before its model is deleted.
    dbgFilter->setModel(nullptr);
    delete adsFilter;
    adsFilter = nullptr;
    // The pages see no model and no row from here on.
    Row_ = TFilterRow();
    adsFilterAfterScroll();
}

bool TFilterPanel::HasRows() const {
    return adsFilter && adsFilter->rowCount() > 0;
}

bool TFilterPanel::GridHasFocus() const {
    return dbgFilter->hasFocus();
}

void TFilterPanel::First() {
    MoveTo(0);
}

namespace {
// How soon a refresh put off by a field being typed into is tried again.
constexpr int RefreshRetryMs = 1000;
} // namespace

void TFilterPanel::Refresh() {
    if (!adsFilter)
        return;
    // A field being typed into is written to the row when the user leaves it; the list is
    // read again a moment after that (the other program's change has been seen already).
    const auto* typing = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    // A modified line edit on the detail pages means the user is still typing; refreshing now
    // would lose that text.
    if (typing && pcFilter->isAncestorOf(typing) && typing->isModified()) {
        // Only one retry is pending at a time.
        if (!RefreshWaiting_) {
            RefreshWaiting_ = true;
            QTimer::singleShot(RefreshRetryMs, this, [this] {
                RefreshWaiting_ = false;
                Refresh();
            });
        }
        return;
    }
    // If the table refused the pending edits, the list is not read again, so those edits stay on
    // screen.
    if (!Post())
        return;
    const int idColumn = adsFilter->fieldIndex(QStringLiteral("FilterId"));
    // The current filter is remembered by its FilterId, because its row number can change in the
    // new list.
    const QVariant current =
        Row_.Row >= 0 ? adsFilter->index(Row_.Row, idColumn).data() : QVariant();
    if (!adsFilter->select()) {
        KESTRA_TRACE(adsFilter->lastError().text().toStdString());
        return;
    }
    // The reselect took the grid's current row: the details follow the row moved to.
    Row_.Row = -1;
    // A filter that is gone gives -1 here, and the move goes to the first row.
    MoveTo(std::max(0, RowOfId(current)));
}

int TFilterPanel::RowOfId(const QVariant& filterId) const {
    // An invalid id, meaning no current row, matches no row.
    if (!filterId.isValid())
        return -1;
    const int idColumn = adsFilter->fieldIndex(QStringLiteral("FilterId"));
    for (int row = 0; row < adsFilter->rowCount(); ++row)
        if (adsFilter->index(row, idColumn).data() == filterId)
            return row;
    return -1;
}

bool TFilterPanel::Post() {
    return Row_.Post();
}

void TFilterPanel::MoveTo(int row) {
    // An empty list or an out-of-range row leaves no current row: edits are posted, and the pages
    // are reloaded and hidden.
    if (!HasRows() || row < 0 || row >= adsFilter->rowCount()) {
        Post();
        Row_.Row = -1;
        adsFilterAfterScroll();
        return;
    }
    if (dbgFilter->currentIndex().row() == row && Row_.Row == row) {
        // Already there: the move still posts and shows the row afresh.
        Post();
        adsFilterAfterScroll();
        return;
    }
    // Changing the current index calls OnCurrentRowChanged, which posts the edits and loads the
    // pages.
    dbgFilter->setCurrentIndex(adsFilter->index(row, adsFilter->fieldIndex(NameField)));
}

void TFilterPanel::OnCurrentRowChanged(const QModelIndex& current) {
    // Edits are posted only when moving to another row.
    if (Row_.Row != current.row())
        Post();
    Row_.Row = current.row();
    adsFilterAfterScroll();
}

void TFilterPanel::CheckFilterDetailVisible() {
    // The detail pages are shown only while the table has rows.
    pcFilter->setVisible(HasRows());
    if (HasRows())
        pcFilter->update();
}

void TFilterPanel::adsFilterAfterScroll() {
    CheckFilterDetailVisible();
    tsPicture->LoadFromRow();
    tsSuffix->LoadFromRow();
}

int TFilterPanel::RowOfName(const QString& name) const {
    if (!adsFilter)
        return -1;
    const int column = adsFilter->fieldIndex(NameField);
    // Names are compared case-insensitively, and the first match wins.
    for (int row = 0; row < adsFilter->rowCount(); ++row)
        if (adsFilter->data(adsFilter->index(row, column))
                .toString()
                .compare(name, Qt::CaseInsensitive) == 0)
            return row;
    return -1;
}

void TFilterPanel::RunNameDialog(bool add) {
    if (!adsFilter)
        return;
    // Posted first so that the dialog's submitAll or revertAll does not carry or drop the panel's
    // pending edits.
    Post();
    TfrmFilterName dialog(add ? TfrmFilterName::Add : TfrmFilterName::Rename, adsFilter, Row_.Row,
                          &Form_);
    // The detail visibility is checked after every attempt, also when the dialog stays open after
    // a refusal.
    connect(&dialog, &TfrmFilterName::attempted, this, &TFilterPanel::CheckFilterDetailVisible);
    if (dialog.exec() == QDialog::Accepted)
        MoveTo(RowOfName(dialog.edtFilterName->text().trimmed()));
}

bool TFilterPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick && watched == dbgFilter->viewport()) {
        actFilterRenameExecute();
        // The double click is consumed and does not reach the grid.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TFilterPanel::actFilterNewExecute() {
    RunNameDialog(true);
}

void TFilterPanel::actFilterRenameExecute() {
    // On an empty table the rename dialog opens with an empty name and adds a filter.
    RunNameDialog(false);
}

void TFilterPanel::actFilterDeleteExecute() {
    if (!Row_.Valid() || !AppMessage.Confirm(&Form_, "Are you sure to delete this filter?"))
        return;
    const int row = Row_.Row;
    // Pending edits of the row that goes are dropped, not posted.
    adsFilter->revertAll();
    // A refused removal is traced and its pending change undone.
    if (!adsFilter->removeRow(row)) {
        KESTRA_TRACE(adsFilter->lastError().text().toStdString());
        adsFilter->revertAll();
    }
    // The list is read again whatever happened, and -1 makes the next move reselect.
    adsFilter->select();
    Row_.Row = -1;
    // Deleting row 2 of three rows leaves two, so the move goes to min(2, 1) = 1. Deleting the
    // only row gives min(0, -1) = -1, which leaves no current row.
    MoveTo(std::min(row, adsFilter->rowCount() - 1));
}

void TFilterPanel::btnFitPrinterClick() {
    if (!Row_.Valid())
        return;
    // The fit dialog reads and writes the row through the model, so the panel's edits are posted
    // before it opens.
    Post();
    Tfrmfitprinter dialog(adsFilter, Row_.Row, &Form_);
    if (dialog.exec() == QDialog::Accepted)
        tsPicture->LoadFromRow();
}

void InstallFilterPanel() {
    TMainFormHooks& hooks = MainFormHooks();
    hooks.FilterPane = [](QWidget* owner, QMenu* popup, QWidget* listPage, QWidget* detailPage) {
        return std::make_unique<TFilterPanel>(*owner, popup, listPage, detailPage);
    };
    // Wraps a member function as a command on any pane; the dynamic_cast makes the command do
    // nothing on a pane that is not a TFilterPanel, such as the placeholder.
    auto command = [](void (TFilterPanel::*execute)()) {
        return [execute](TFilterPaneBase& pane) {
            if (auto* panel = dynamic_cast<TFilterPanel*>(&pane))
                (panel->*execute)();
        };
    };
    hooks.FilterCommands["actFilterNew"] = command(&TFilterPanel::actFilterNewExecute);
    hooks.FilterCommands["actFilterRename"] = command(&TFilterPanel::actFilterRenameExecute);
    hooks.FilterCommands["actFilterDelete"] = command(&TFilterPanel::actFilterDeleteExecute);
}
