#pragma once
// "Printer Setting": sets the current filter's minimum width and height to the pixel size
// of a printed page at a chosen resolution, so that only pictures large enough to print at
// that size pass the filter. Works directly on one row of the filter table model.
#include <QDialog>
#include <array>

class QAbstractSpinBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class QSqlTableModel;

// A paper of the list: its name and its upright size in inches.
struct TPaperSize {
    const char* Name;
    double Horizontal;
    double Vertical;
};

// "A3", "A4", "Legal", "Letter", "Tabloid", in list order.
extern const TPaperSize PaperSizes[5];

// inches x dpi truncated toward zero, computed exactly: the product of the binary double
// and the whole number is never rounded before the truncation, so 8.27 in (a double just
// below 8.27) at 300 DPI gives 2480, not 2481.
int PrintPixels(double inches, int dpi);

class Tfrmfitprinter : public QDialog {
    Q_OBJECT
public:
    // filters: the filter table model; row: the current filter's row in it.
    Tfrmfitprinter(QSqlTableModel* filters, int row, QWidget* parent = nullptr);

    // Writes the chosen paper's size into the two size boxes.
    void cbPaperSizeChange();
    // Enables "OK" exactly when all four number boxes hold text.
    void ValueChange();
    // Stores the minimum sizes (maximums cleared) in the filter row and closes with OK.
    void btnOKClick();

    QComboBox* cbPaperSize = nullptr;
    QDoubleSpinBox* edtHorizontal = nullptr;
    QDoubleSpinBox* edtVertical = nullptr;
    QSpinBox* edtDPIHorizontal = nullptr;
    QSpinBox* edtDPIVertical = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void BuildControls();
    std::array<QAbstractSpinBox*, 4> NumberBoxes() const;
    // Writes the four size columns and posts the row; on failure the row is left as it was.
    bool PostSizes(int minWidth, int minHeight);

    QSqlTableModel* Filters_;
    int Row_;
};
