/*
 * Finds the catalog's pictures whose files share the same content and lets the user delete all but
 * one of each group. Find has Worker_ run ReadGroups on a helper thread, and the result is queued
 * back to this object's thread, where Show fills the tree and keeps the groups in Shown_.
 * DeleteChecked maps checked rows back to Shown_ by their group and child positions, calls
 * BeforeDelete_, and deletes on the helper. It then queues AfterDelete_ and a fresh Find.
 * Deleting_ marks a delete under way so the destructor can finish it.
 */
#include "ui/DuplicatesForm.h"

#include "database/PictureStore.h"
#include "database/SearchStore.h"
#include "ui/AppMessageBox.h"
#include "ui/DialogParts.h"
#include "ui/PictureDelete.h"
#include "ui/PictureListModel.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMetaObject>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Reads the groups and the sizes of their files (helper thread).
TDuplicateGroups ReadGroups() {
    // Bytes gets one list per group and SearchNames one entry per SearchId; Show relies on both
    // when it indexes them with the same group and picture positions.
    TDuplicateGroups found;
    found.Groups = GetDuplicateGroups();
    for (const auto& group : found.Groups) {
        std::vector<long long> sizes;
        for (const TPictureInfoPtr& picture : group) {
            const QFileInfo file(QString::fromStdString(picture->SrcPicPath()));
            // A path that is not a regular file is marked -1; SizeText shows it as "missing", and
            // Show counts it as 0 bytes towards the space freed.
            sizes.push_back(file.isFile() ? file.size() : -1);
            // Each search is looked up once, however many pictures share it.
            if (!found.SearchNames.count(picture->SearchId)) {
                const TSearchInfoPtr search = GetSearchById(picture->SearchId).ValueOr(nullptr);
                // A search that cannot be read falls back to its number as text, so every SearchId
                // in the groups has a name and Show's map lookup finds it.
                found.SearchNames[picture->SearchId] =
                    search ? QString::fromStdString(search->SearchName)
                           : QString::number(picture->SearchId);
            }
        }
        found.Bytes.push_back(std::move(sizes));
    }
    return found;
}

QString SizeText(long long bytes) {
    // A negative size is the missing-file mark set by ReadGroups.
    return bytes < 0 ? QObject::tr("missing") : QLocale().formattedDataSize(bytes);
}
} // namespace

TDuplicatesForm::TDuplicatesForm(std::function<void()> beforeDelete,
                                 std::function<void()> afterDelete, QWidget* parent)
    : QDialog(parent), BeforeDelete_(std::move(beforeDelete)),
      AfterDelete_(std::move(afterDelete)) {
    setObjectName("frmDuplicates");
    setWindowTitle(tr("Find Duplicates"));
    resize(760, 460);
    lblSummary = new QLabel;
    tvGroups = new QTreeWidget;
    tvGroups->setColumnCount(ColumnCount);
    tvGroups->setHeaderLabels({tr("File"), tr("Size"), tr("Search"), tr("Downloaded")});
    tvGroups->header()->setSectionResizeMode(ColFile, QHeaderView::Stretch);
    btnDelete = new QPushButton(tr("Delete Checked"));
    btnDelete->setEnabled(false);
    btnClose = new QPushButton(tr("Close"));
    NameControls({{lblSummary, "lblSummary"},
                  {tvGroups, "tvGroups"},
                  {btnDelete, "btnDelete"},
                  {btnClose, "btnClose"}});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblSummary);
    layout->addWidget(tvGroups, 1);
    layout->addWidget(new QLabel(tr("Checked pictures are deleted as \"Delete\" does; the last "
                                    "picture of a group is always kept.")));
    layout->addLayout(ButtonRow({btnDelete, btnClose}));
    connect(btnDelete, &QPushButton::clicked, this, &TDuplicatesForm::DeleteClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    Find();
}

TDuplicatesForm::~TDuplicatesForm() {
    // Without a delete under way there is no helper work to wait for.
    if (!Deleting_)
        return;
    // The helper must finish its deletes before AfterDelete_ lets the window read the catalog
    // again.
    Worker_.WaitForDone();
    if (AfterDelete_)
        AfterDelete_();
}

void TDuplicatesForm::Find() {
    Looking_ = true;
    btnDelete->setEnabled(false);
    lblSummary->setText(tr("Looking for pictures of the same content..."));
    Worker_.StartOver();
    // The result is captured by copy and posted as a queued call, so Show runs on this object's
    // thread. If the dialog has already been destroyed, Qt drops the call.
    Worker_.Run([](uint64_t) { return ReadGroups(); },
                [this](const TDuplicateGroups& found) {
                    QMetaObject::invokeMethod(
                        this, [this, found] { Show(found); }, Qt::QueuedConnection);
                });
}

void TDuplicatesForm::Show(const TDuplicateGroups& found) {
    Looking_ = false;
    // DeleteChecked maps tree positions back to pictures through this copy, so the tree must keep
    // exactly the order of Shown_.
    Shown_ = found;
    tvGroups->clear();
    long long spare = 0;
    for (size_t g = 0; g < found.Groups.size(); ++g) {
        const auto& group = found.Groups[g];
        auto* top = new QTreeWidgetItem(tvGroups);
        top->setText(ColFile, tr("%n pictures of the same content", "", int(group.size())));
        // The group row shows the size of its first file.
        top->setText(ColSize, SizeText(found.Bytes[g].front()));
        for (size_t i = 0; i < group.size(); ++i) {
            const TPictureInfo& picture = *group[i];
            auto* item = new QTreeWidgetItem(top);
            item->setText(ColFile, QString::fromStdString(picture.SrcPicPath()));
            item->setText(ColSize, SizeText(found.Bytes[g][i]));
            item->setText(ColSearch, found.SearchNames.at(picture.SearchId));
            item->setText(ColDownloaded, DateText(picture.SrcPicDownloadDate));
            // The first picture of each group starts unchecked and the rest checked.
            item->setCheckState(ColFile, i == 0 ? Qt::Unchecked : Qt::Checked);
            item->setData(ColFile, Qt::UserRole, picture.PictureId);
            // Only the pictures after the first count towards the space freed. For sizes 100, 100
            // and -1 the group adds 100 + 0.
            if (i > 0)
                spare += std::max(0LL, found.Bytes[g][i]);
        }
    }
    tvGroups->expandAll();
    lblSummary->setText(
        found.Groups.empty()
            ? tr("No two pictures of the catalog have the same content.")
            : tr("%n group(s) of pictures with the same content; deleting all but one of each "
                 "frees %1.",
                 "", int(found.Groups.size()))
                  .arg(QLocale().formattedDataSize(spare)));
    // With no groups there is nothing to delete, so the button stays off.
    btnDelete->setEnabled(!found.Groups.empty());
    emit Found();
}

void TDuplicatesForm::DeleteChecked() {
    std::vector<TPictureInfoPtr> doomed;
    // Group g and child i of the tree are group g and picture i of Shown_.
    for (int g = 0; g < tvGroups->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* top = tvGroups->topLevelItem(g);
        std::vector<TPictureInfoPtr> checked;
        for (int i = 0; i < top->childCount(); ++i)
            if (top->child(i)->checkState(ColFile) == Qt::Checked)
                checked.push_back(Shown_.Groups[size_t(g)][size_t(i)]);
        // One picture of each content stays, whatever was checked.
        if (checked.size() == size_t(top->childCount()))
            checked.erase(checked.begin());
        // If a group of three has all three checked, the first is dropped from the list and two
        // are deleted.
        doomed.insert(doomed.end(), checked.begin(), checked.end());
    }
    // With nothing to delete, no callback runs and the dialog's state is left unchanged.
    if (doomed.empty())
        return;
    // Runs before the helper starts, so whatever still reads these files is stopped first.
    if (BeforeDelete_)
        BeforeDelete_();
    // Deleting_ tells the destructor to wait for the helper and to call AfterDelete_ itself,
    // because the queued completion below is dropped once the dialog is gone.
    Looking_ = Deleting_ = true;
    btnDelete->setEnabled(false);
    lblSummary->setText(tr("Deleting %n picture(s)...", "", int(doomed.size())));
    Worker_.StartOver();
    Worker_.Run(
        [doomed](uint64_t) {
            for (const TPictureInfoPtr& picture : doomed)
                DeletePictureByUserWithFiles(*picture);
            return true;
        },
        [this](bool) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Cleared before AfterDelete_ runs, so the destructor does not call it a
                    // second time.
                    Deleting_ = false;
                    if (AfterDelete_)
                        AfterDelete_();
                    // The groups are read again, because the remaining pictures have new
                    // positions.
                    Find();
                },
                Qt::QueuedConnection);
        });
}

void TDuplicatesForm::DeleteClick() {
    // Nothing is deleted unless the user confirms.
    if (!AppMessage.Confirm(this, tr("Are you sure to delete selected picture(s)?")))
        return;
    DeleteChecked();
}
