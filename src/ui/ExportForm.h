#pragma once
// The "Export" dialog: where a search's pictures (or the selected ones) go, in which forms
// (CSV, JSON Lines, the HTML credits page) and whether the picture files go along, copied
// or linked. It only asks; ExportRun does the work.
#include "database/ExportFolder.h"

#include <QDialog>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TExportForm : public QDialog {
    Q_OBJECT
public:
    // selected: the pictures chosen in the window (may be empty); onlySelected: start with
    // "only the selected pictures" chosen.
    TExportForm(const QString& searchName, std::vector<int> selected, bool onlySelected,
                QWidget* parent = nullptr);

    // What the user chose; CatalogFile, StorageDir and SearchId are the caller's to fill.
    TExportRequest Request() const;

    QLineEdit* edtFolder = nullptr;
    QPushButton* btnBrowse = nullptr;
    QCheckBox* cbCsv = nullptr;
    QCheckBox* cbJsonl = nullptr;
    QCheckBox* cbHtml = nullptr;
    QRadioButton* rbWholeSearch = nullptr;
    QRadioButton* rbSelected = nullptr;
    QComboBox* cmbFiles = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void Browse();
    void UpdateButton();

    std::vector<int> Selected_;
};
