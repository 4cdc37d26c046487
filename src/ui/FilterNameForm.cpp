#include "ui/FilterNameForm.h"

#include "core/DebugTrace.h"
#include "ui/DialogParts.h"
#include "ui/DlgMessage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QVBoxLayout>

TfrmFilterName::TfrmFilterName(TMode mode, QSqlTableModel* filters, int row, QWidget* parent)
    : QDialog(parent), Mode_(mode), Filters_(filters), Row_(row) {
    setObjectName("frmFilterName");
    setWindowTitle(tr("Filter"));
    edtFilterName = new QLineEdit;
    edtFilterName->setMaxLength(255);
    btnFilter = new QPushButton(mode == Add ? tr("Add") : tr("Rename"));
    btnFilter->setDefault(true);
    btnFilter->setEnabled(false);
    btnCancel = new QPushButton(tr("Cancel"));
    NameControls(
        {{edtFilterName, "edtFilterName"}, {btnFilter, "btnFilter"}, {btnCancel, "btnCancel"}});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Filter name:")));
    layout->addWidget(edtFilterName);
    layout->addLayout(ButtonRow({btnFilter, btnCancel}));

    // The Enter key in the edit presses the default button, which does nothing while the
    // button is disabled.
    connect(edtFilterName, &QLineEdit::textChanged, this, &TfrmFilterName::edtFilterNameChange);
    connect(btnFilter, &QPushButton::clicked, this, &TfrmFilterName::btnFilterClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    if (mode == Rename && Filters_ && Row_ >= 0)
        edtFilterName->setText(
            Filters_->data(Filters_->index(Row_, Filters_->fieldIndex("FilterName"))).toString());
}

void TfrmFilterName::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

void TfrmFilterName::FormActivate() {
    edtFilterName->setFocus();
    edtFilterName->selectAll();
}

void TfrmFilterName::edtFilterNameChange() {
    btnFilter->setEnabled(!edtFilterName->text().trimmed().isEmpty());
}

void TfrmFilterName::btnFilterClick() {
    const QString name = edtFilterName->text().trimmed();
    if (name.isEmpty() || !Filters_)
        return;
    const bool posted = Mode_ == Add ? AddFilter(name) : RenameFilter(name);
    emit attempted();
    if (posted)
        accept();
}

bool TfrmFilterName::AddFilter(const QString& name) {
    // Only FilterName is given; the table supplies FilterId and every other column's default.
    QSqlRecord row = Filters_->record();
    for (int column = 0; column < row.count(); ++column)
        row.setGenerated(column, false);
    row.setValue("FilterName", name);
    row.setGenerated("FilterName", true);
    if (!PostOrRefuse(Filters_->insertRecord(-1, row)))
        return false;
    // The model reads an inserted row back by the key the driver reports, and a server's
    // driver reports none: the row would stay blank, its name not found, and the panel's
    // next edit would go to another filter. Read afresh, the new row has its key and name.
    Filters_->select();
    emit added();
    return true;
}

bool TfrmFilterName::RenameFilter(const QString& name) {
    // An empty table has no row to edit: the name given makes a new filter.
    if (Filters_->rowCount() == 0)
        return AddFilter(name);
    if (Row_ < 0 || Row_ >= Filters_->rowCount())
        return PostOrRefuse(false);
    const QModelIndex cell = Filters_->index(Row_, Filters_->fieldIndex("FilterName"));
    return PostOrRefuse(Filters_->setData(cell, name));
}

bool TfrmFilterName::PostOrRefuse(bool changed) {
    if (changed && Filters_->submitAll())
        return true;
    KESTRA_TRACE(Filters_->lastError().text().toStdString());
    Filters_->revertAll();
    ShowDlgMessage(this, TDlgBoxKind::Error, tr("Filter already exist."));
    return false;
}
