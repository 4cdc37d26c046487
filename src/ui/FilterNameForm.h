#pragma once
// "Filter": adds a filter under a new name or renames the current one, working directly on
// the filter table model. The table itself refuses a second filter of the same name (in any
// letter case); every refusal is reported as "Filter already exist.".
#include <QDialog>

class QLineEdit;
class QPushButton;
class QSqlTableModel;

class TfrmFilterName : public QDialog {
    Q_OBJECT
public:
    enum TMode { Add, Rename };

    // filters: the filter table model; row: the current filter's row (used when renaming).
    // In rename mode the edit starts with the current FilterName, in add mode empty.
    TfrmFilterName(TMode mode, QSqlTableModel* filters, int row, QWidget* parent = nullptr);

    // Focuses the name edit and selects its text.
    void FormActivate();
    // Enables the button exactly when the trimmed name is not empty.
    void edtFilterNameChange();
    // Adds or renames; closes on success, keeps the dialog open on a refusal.
    void btnFilterClick();

    QLineEdit* edtFilterName = nullptr;
    QPushButton* btnFilter = nullptr;
    QPushButton* btnCancel = nullptr;

signals:
    // After every attempt, successful or not (the panel checks its detail page then).
    void attempted();
    // After a filter was added (the panel repaints its grid then).
    void added();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool AddFilter(const QString& name);
    bool RenameFilter(const QString& name);
    // Posts pending changes; on failure cancels them, traces the error and shows the box.
    bool PostOrRefuse(bool changed);

    TMode Mode_;
    QSqlTableModel* Filters_;
    int Row_;
};
