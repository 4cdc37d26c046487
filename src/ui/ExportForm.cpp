/*
 * Collects the settings for an export: the target folder, the written forms, whether the whole
 * search or only the selected pictures are exported, and what happens to the picture files.
 * Request turns the widgets into a TExportRequest. UpdateButton keeps Export enabled only while a
 * folder is typed and at least one form is checked. Selected_ holds the picture ids passed in, and
 * Request uses them only when rbSelected is chosen.
 */
#include "ui/ExportForm.h"

#include "ui/DialogParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {
// The folder offered first: the user's documents.
QString DefaultFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the platform reports no documents location.
    return documents.isEmpty() ? QDir::homePath() : documents;
}
} // namespace

TExportForm::TExportForm(const QString& searchName, std::vector<int> selected, bool onlySelected,
                         QWidget* parent)
    : QDialog(parent), Selected_(std::move(selected)) {
    setObjectName("frmExport");
    setWindowTitle(tr("Export \"%1\"").arg(searchName));
    edtFolder = new QLineEdit(DefaultFolder());
    btnBrowse = new QPushButton(tr("Browse..."));
    cbCsv = new QCheckBox(tr("CSV table"));
    cbJsonl = new QCheckBox(tr("JSON Lines"));
    cbHtml = new QCheckBox(tr("Credits page (HTML)"));
    for (QCheckBox* box : {cbCsv, cbJsonl, cbHtml})
        box->setChecked(true);
    rbWholeSearch = new QRadioButton(tr("Every picture of the search"));
    rbSelected = new QRadioButton(tr("Only the %n selected picture(s)", "", int(Selected_.size())));
    // With no selection, "only selected" cannot be chosen, and onlySelected is ignored.
    rbSelected->setEnabled(!Selected_.empty());
    (onlySelected && !Selected_.empty() ? rbSelected : rbWholeSearch)->setChecked(true);
    cmbFiles = new QComboBox;
    // Request casts the current index to TExportFiles, so the order of these items must follow
    // that enumeration's values.
    cmbFiles->addItems({tr("Without the picture files"), tr("With copies of the picture files"),
                        tr("With links to the picture files")});
    btnExport = new QPushButton(tr("Export"));
    btnExport->setDefault(true);
    btnCancel = new QPushButton(tr("Cancel"));
    NameControls({{edtFolder, "edtFolder"},
                  {btnBrowse, "btnBrowse"},
                  {cbCsv, "cbCsv"},
                  {cbJsonl, "cbJsonl"},
                  {cbHtml, "cbHtml"},
                  {rbWholeSearch, "rbWholeSearch"},
                  {rbSelected, "rbSelected"},
                  {cmbFiles, "cmbFiles"},
                  {btnExport, "btnExport"},
                  {btnCancel, "btnCancel"}});

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(edtFolder, 1);
    folderRow->addWidget(btnBrowse);
    auto* forms = new QVBoxLayout;
    for (QCheckBox* box : {cbCsv, cbJsonl, cbHtml})
        forms->addWidget(box);
    auto* pictures = new QVBoxLayout;
    pictures->addWidget(rbWholeSearch);
    pictures->addWidget(rbSelected);
    pictures->addWidget(cmbFiles);
    auto* formsBox = new QGroupBox(tr("Write"));
    formsBox->setLayout(forms);
    auto* picturesBox = new QGroupBox(tr("Pictures"));
    picturesBox->setLayout(pictures);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Into the folder:")));
    layout->addLayout(folderRow);
    layout->addWidget(formsBox);
    layout->addWidget(picturesBox);
    layout->addWidget(new QLabel(tr("The files are named after the search; the picture files "
                                    "go into a folder of that name beside them.")));
    layout->addLayout(ButtonRow({btnExport, btnCancel}));

    connect(btnBrowse, &QPushButton::clicked, this, &TExportForm::Browse);
    connect(btnExport, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The handlers only run on changes, so the button keeps its enabled start until the folder or
    // a form changes.
    connect(edtFolder, &QLineEdit::textChanged, this, &TExportForm::UpdateButton);
    for (QCheckBox* box : {cbCsv, cbJsonl, cbHtml})
        connect(box, &QCheckBox::toggled, this, &TExportForm::UpdateButton);
}

TExportRequest TExportForm::Request() const {
    TExportRequest request;
    // A folder typed without its start is taken from the home folder, as a user expects.
    QString folder = edtFolder->text().trimmed();
    // "~" becomes the home folder, and "~/out" becomes the home folder followed by "/out".
    if (folder == "~" || folder.startsWith("~/"))
        folder = QDir::homePath() + folder.mid(1);
    // A relative path is taken from the home folder, so "exports" becomes the home folder's
    // "exports". cleanPath then removes "." and ".." parts and doubled separators.
    request.Folder = QDir::cleanPath(QDir::home().absoluteFilePath(folder)).toStdString();
    // Afterwards Formats holds exactly the checked forms, in the order csv, jsonl, html.
    request.Formats.clear();
    if (cbCsv->isChecked())
        request.Formats.push_back("csv");
    if (cbJsonl->isChecked())
        request.Formats.push_back("jsonl");
    if (cbHtml->isChecked())
        request.Formats.push_back("html");
    // For the whole search, PictureIds is left as the request starts it.
    if (rbSelected->isChecked())
        request.PictureIds = Selected_;
    request.Files = static_cast<TExportFiles>(cmbFiles->currentIndex());
    return request;
}

void TExportForm::Browse() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, tr("Export into"), edtFolder->text());
    // A cancelled folder dialog returns an empty string and leaves the typed folder as it is.
    if (!folder.isEmpty())
        edtFolder->setText(folder);
}

// Export needs a folder and at least one form.
void TExportForm::UpdateButton() {
    btnExport->setEnabled(!edtFolder->text().trimmed().isEmpty() &&
                          (cbCsv->isChecked() || cbJsonl->isChecked() || cbHtml->isChecked()));
}
