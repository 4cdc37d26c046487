#include "ui/PrinterForm.h"

#include "core/DebugTrace.h"
#include "ui/DialogParts.h"
#include "ui/DlgMessage.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlTableModel>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

const TPaperSize PaperSizes[5] = {
    {"A3", 11.69, 16.54}, {"A4", 8.27, 11.69}, {"Legal", 8.5, 14},
    {"Letter", 8.5, 11},  {"Tabloid", 11, 17},
};

int PrintPixels(double inches, int dpi) {
    const double factor = dpi;
    const double product = inches * factor;
    // inches * factor == product + error exactly. When the rounded product is not whole,
    // no whole number lies between it and the exact product (that number would be a closer
    // double), so truncating the rounded product is exact. When it is whole, the exact
    // product may lie just on the zero side of it.
    const double error = std::fma(inches, factor, -product);
    double whole = std::trunc(product);
    if (whole == product) {
        if (product > 0 && error < 0)
            whole -= 1;
        else if (product < 0 && error > 0)
            whole += 1;
    }
    return static_cast<int>(whole);
}

namespace {
QDoubleSpinBox* MakeInchBox(double value) {
    auto* box = new QDoubleSpinBox;
    box->setRange(1, 999);
    box->setDecimals(2);
    box->setValue(value);
    return box;
}

QSpinBox* MakeDpiBox() {
    auto* box = new QSpinBox;
    box->setRange(1, 9999);
    box->setValue(300);
    return box;
}
} // namespace

Tfrmfitprinter::Tfrmfitprinter(QSqlTableModel* filters, int row, QWidget* parent)
    : QDialog(parent), Filters_(filters), Row_(row) {
    setObjectName("frmfitprinter");
    setWindowTitle(tr("Printer Setting"));
    BuildControls();
    // A choice of the paper shown already counts too; writing the sizes twice is harmless.
    connect(cbPaperSize, &QComboBox::activated, this, &Tfrmfitprinter::cbPaperSizeChange);
    connect(cbPaperSize, &QComboBox::currentIndexChanged, this, &Tfrmfitprinter::cbPaperSizeChange);
    // The spin boxes signal only valid values; an emptied box is seen on its editor.
    for (QAbstractSpinBox* box : NumberBoxes())
        connect(box->findChild<QLineEdit*>(), &QLineEdit::textChanged, this,
                &Tfrmfitprinter::ValueChange);
    connect(btnOK, &QPushButton::clicked, this, &Tfrmfitprinter::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void Tfrmfitprinter::BuildControls() {
    cbPaperSize = new QComboBox;
    for (const TPaperSize& paper : PaperSizes)
        cbPaperSize->addItem(paper.Name);
    cbPaperSize->setCurrentText("Tabloid");
    edtHorizontal = MakeInchBox(11);
    edtVertical = MakeInchBox(17);
    edtDPIHorizontal = MakeDpiBox();
    edtDPIVertical = MakeDpiBox();
    btnOK = new QPushButton(tr("OK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(tr("Cancel"));
    NameControls({{cbPaperSize, "cbPaperSize"},
                  {edtHorizontal, "edtHorizontal"},
                  {edtVertical, "edtVertical"},
                  {edtDPIHorizontal, "edtDPIHorizontal"},
                  {edtDPIVertical, "edtDPIVertical"},
                  {btnOK, "btnOK"},
                  {btnCancel, "btnCancel"}});

    auto* sizeGroup = new QGroupBox(tr("Output Size"));
    auto* sizeForm = new QFormLayout(sizeGroup);
    sizeForm->addRow(cbPaperSize);
    sizeForm->addRow(tr("Horizontal(Inchs):"), edtHorizontal);
    sizeForm->addRow(tr("Vertical(Inchs):"), edtVertical);
    auto* dpiGroup = new QGroupBox(tr("DPI(Dot Per Inch)"));
    auto* dpiForm = new QFormLayout(dpiGroup);
    dpiForm->addRow(tr("Horizontal:"), edtDPIHorizontal);
    dpiForm->addRow(tr("Vertical:"), edtDPIVertical);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sizeGroup);
    layout->addWidget(dpiGroup);
    layout->addLayout(ButtonRow({btnOK, btnCancel}));
}

std::array<QAbstractSpinBox*, 4> Tfrmfitprinter::NumberBoxes() const {
    return {edtHorizontal, edtVertical, edtDPIHorizontal, edtDPIVertical};
}

void Tfrmfitprinter::cbPaperSizeChange() {
    const int index = cbPaperSize->currentIndex();
    if (index < 0 || index >= static_cast<int>(std::size(PaperSizes)))
        return;
    edtHorizontal->setValue(PaperSizes[index].Horizontal);
    edtVertical->setValue(PaperSizes[index].Vertical);
}

void Tfrmfitprinter::ValueChange() {
    bool allHoldText = true;
    for (QAbstractSpinBox* box : NumberBoxes())
        allHoldText = allHoldText && !box->text().trimmed().isEmpty();
    btnOK->setEnabled(allHoldText);
}

void Tfrmfitprinter::btnOKClick() {
    if (!btnOK->isEnabled())
        return;
    // Take what the boxes show now, also when a box still has the focus.
    for (QAbstractSpinBox* box : NumberBoxes())
        box->interpretText();
    // The page is always taken upright: horizontal gives the width, vertical the height.
    const int minWidth = PrintPixels(edtHorizontal->value(), edtDPIHorizontal->value());
    const int minHeight = PrintPixels(edtVertical->value(), edtDPIVertical->value());
    if (!PostSizes(minWidth, minHeight))
        return;
    accept();
}

bool Tfrmfitprinter::PostSizes(int minWidth, int minHeight) {
    if (!Filters_ || Row_ < 0 || Row_ >= Filters_->rowCount()) {
        ShowDlgMessage(this, TDlgBoxKind::Error, tr("No filter is selected."));
        return false;
    }
    const std::pair<const char*, int> values[] = {
        {"MinWidth", minWidth}, {"MinHeight", minHeight}, {"MaxWidth", 0}, {"MaxHeight", 0}};
    bool posted = true;
    for (const auto& [column, value] : values)
        posted =
            posted && Filters_->setData(Filters_->index(Row_, Filters_->fieldIndex(column)), value);
    posted = posted && Filters_->submitAll();
    if (posted)
        return true;
    const QString reason = Filters_->lastError().text();
    KESTRA_TRACE(reason.toStdString());
    Filters_->revertAll();
    ShowDlgMessage(this, TDlgBoxKind::Error, tr("The filter could not be saved.\n%1").arg(reason));
    return false;
}
