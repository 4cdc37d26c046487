// The fit-to-printer dialog on a real filter table: paper sizes at chosen resolutions give
// exact minimum sizes, the maximums are cleared, and OK needs all four number boxes.
#include "ui/PrinterForm.h"
#include "TestDatabase.h"
#include "database/Database.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlTableModel>
#include <QtTest>
#include <cmath>
#include <memory>

namespace {
// floor(inches * dpi) from the exact binary value of the double, in 128-bit integers.
long long ExactPixels(double inches, int dpi) {
    // Splits inches into a fraction in [0.5, 1) and a power of two, scales the fraction to a
    // 53-bit whole mantissa, multiplies by dpi without rounding, and shifts the power back, which
    // truncates. Example: 8.5 in at 300 DPI gives fraction 0.53125 and exponent 4, and the product
    // shifted right by 49 gives 2550.
    int exponent = 0;
    const double fraction = std::frexp(inches, &exponent);
    const auto mantissa = static_cast<__int128>(std::ldexp(fraction, 53));
    const __int128 product = mantissa * dpi; // inches * dpi == product * 2^(exponent - 53)
    const int shift = 53 - exponent;
    return static_cast<long long>(shift > 0 ? product >> shift : product << -shift);
}
} // namespace

// Each test builds a fresh database and a one-row filter model, then drives the dialog against
// that row.
class PrinterFormTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void storesPaperSizeAtResolution_data();
    void storesPaperSizeAtResolution();
    void pixelsAreTruncatedExactly();
    void okNeedsTextInAllFourBoxes();
    void choosingPaperOverwritesTypedSizes();
    void cancelLeavesFilterAsItWas();

private:
    // Reads the column straight from the database rather than through the model, so a check sees
    // only what the dialog actually saved.
    int Stored(const char* column) const;

    // Replaced in init and released in cleanup, so no test sees another's rows.
    std::unique_ptr<TTestDatabase> Db_;
    // Limited to the single test row by FilterId_.
    std::unique_ptr<QSqlTableModel> Filters_;
    int FilterId_ = 0;
};

// The row must exist before the model selects, or rowCount would be 0 and every test would start
// on nothing.
void PrinterFormTest::init() {
    Db_ = std::make_unique<TTestDatabase>();
    Db_->Exec("insert into Filter(FilterName, MinWidth, MaxWidth, MinHeight, MaxHeight) "
              "values ('Print', 1, 2000, 1, 3000)");
    FilterId_ =
        static_cast<int>(Db_->QueryInt("select FilterId from Filter where FilterName='Print'"));
    Filters_ = std::make_unique<QSqlTableModel>(nullptr, OpenSearchConnection());
    Filters_->setTable("Filter");
    Filters_->setFilter(QString("FilterId = %1").arg(FilterId_));
    QVERIFY(Filters_->select());
    QCOMPARE(Filters_->rowCount(), 1);
}

// The model goes before its connection is closed, and the database goes last.
void PrinterFormTest::cleanup() {
    Filters_.reset();
    CloseSearchConnection();
    Db_.reset();
}

int PrinterFormTest::Stored(const char* column) const {
    return static_cast<int>(
        Db_->QueryInt(std::string("select ") + column +
                      " from Filter where FilterId = " + std::to_string(FilterId_)));
}

// Expected sizes are floor(inches × DPI) per axis: Tabloid is 11 × 300 = 3300 by 17 × 300 = 5100,
// and Letter is 8.5 × 600 = 5100 by 11 × 300 = 3300.
void PrinterFormTest::storesPaperSizeAtResolution_data() {
    QTest::addColumn<QString>("paper");
    QTest::addColumn<int>("dpiHorizontal");
    QTest::addColumn<int>("dpiVertical");
    QTest::addColumn<int>("minWidth");
    QTest::addColumn<int>("minHeight");
    QTest::newRow("Tabloid") << "Tabloid" << 300 << 300 << 3300 << 5100;
    // 8.27, 11.69 and 16.54 are doubles just below the decimal values.
    QTest::newRow("A4") << "A4" << 300 << 300 << 2480 << 3506;
    QTest::newRow("A3") << "A3" << 300 << 300 << 3506 << 4961;
    QTest::newRow("Letter 600x300") << "Letter" << 600 << 300 << 5100 << 3300;
    // Legal at 1 DPI wide truncates 8.5 to 8, and 14 × 9999 = 139986 tall.
    QTest::newRow("Legal 1x9999") << "Legal" << 1 << 9999 << 8 << 139986;
}

// The dialog opens on Tabloid; after OK, the minimums hold the pixel sizes and both maximums are
// written as 0.
void PrinterFormTest::storesPaperSizeAtResolution() {
    QFETCH(QString, paper);
    QFETCH(int, dpiHorizontal);
    QFETCH(int, dpiVertical);
    Tfrmfitprinter form(Filters_.get(), 0);
    QCOMPARE(form.cbPaperSize->currentText(), QString("Tabloid"));
    form.cbPaperSize->setCurrentText(paper);
    form.cbPaperSizeChange();
    form.edtDPIHorizontal->setValue(dpiHorizontal);
    form.edtDPIVertical->setValue(dpiVertical);
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QTEST(Stored("MinWidth"), "minWidth");
    QTEST(Stored("MinHeight"), "minHeight");
    QCOMPARE(Stored("MaxWidth"), 0);
    QCOMPARE(Stored("MaxHeight"), 0);
}

// Covers 1.00 to 999.99 inches in hundredths at each resolution; the first disagreement fails with
// the size and DPI.
void PrinterFormTest::pixelsAreTruncatedExactly() {
    // Every size the boxes can hold, at resolutions whose products land on or next to
    // whole numbers; a product rounded before truncation would be one pixel too large.
    for (int dpi : {1, 72, 96, 100, 300, 600, 1200, 2400, 9999})
        for (int hundredths = 100; hundredths <= 99999; ++hundredths) {
            const double inches = hundredths / 100.0;
            if (PrintPixels(inches, dpi) != ExactPixels(inches, dpi))
                QFAIL(qPrintable(QString("%1 in at %2 DPI").arg(inches).arg(dpi)));
        }
}

// Only one box is empty at a time, because each is refilled before the next is cleared; OK is
// disabled throughout, so the row keeps its MaxWidth of 2000.
void PrinterFormTest::okNeedsTextInAllFourBoxes() {
    Tfrmfitprinter form(Filters_.get(), 0);
    QVERIFY(form.btnOK->isEnabled());
    const QList<QAbstractSpinBox*> boxes = {form.edtHorizontal, form.edtVertical,
                                            form.edtDPIHorizontal, form.edtDPIVertical};
    for (QAbstractSpinBox* box : boxes) {
        box->clear();
        QVERIFY2(!form.btnOK->isEnabled(), qPrintable(box->objectName()));
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QTest::keyClicks(box, "5");
        QVERIFY2(form.btnOK->isEnabled(), qPrintable(box->objectName()));
    }
    QCOMPARE(Stored("MaxWidth"), 2000);
}

void PrinterFormTest::choosingPaperOverwritesTypedSizes() {
    Tfrmfitprinter form(Filters_.get(), 0);
    form.edtHorizontal->setValue(3.5);
    form.edtVertical->setValue(4.25);
    // Choosing the paper already shown still writes its sizes.
    QTest::keyClick(form.cbPaperSize, Qt::Key_Up); // "Letter"
    QCOMPARE(form.edtHorizontal->value(), 8.5);
    QCOMPARE(form.edtVertical->value(), 11.0);
    // Resets the typed width so that re-activating the same index shows a fresh write of 8.5.
    form.edtHorizontal->setValue(3.5);
    emit form.cbPaperSize->activated(form.cbPaperSize->currentIndex());
    QCOMPARE(form.edtHorizontal->value(), 8.5);
    // A paper chosen without the mouse or keys (as by accessibility tools) writes its sizes too.
    form.cbPaperSize->setCurrentText("A4");
    QCOMPARE(form.edtHorizontal->value(), 8.27);
    QCOMPARE(form.edtVertical->value(), 11.69);
}

// Neither the changed DPI nor the cancel reaches the row, which keeps init's values of 1 and 3000.
void PrinterFormTest::cancelLeavesFilterAsItWas() {
    Tfrmfitprinter form(Filters_.get(), 0);
    form.edtDPIHorizontal->setValue(1200);
    QTest::mouseClick(form.btnCancel, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QCOMPARE(Stored("MinWidth"), 1);
    QCOMPARE(Stored("MaxHeight"), 3000);
}

// The class is declared in this .cpp, so its moc output is included below it.
QTEST_MAIN(PrinterFormTest)
#include "PrinterFormTest.moc"
