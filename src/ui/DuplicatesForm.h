#pragma once
// "Find Duplicates": the pictures of the whole catalog that keep a file of the same content,
// one group per content with each file's size, search and download date. In each group
// every picture but the oldest is checked; "Delete Checked" deletes the checked pictures as
// "Delete" does (row, held address, source file, thumbnail), and never the last picture of
// a group. The catalog is read, and the checked pictures deleted, on a helper thread, so a
// catalog of many duplicates never holds up the window; the dialog says what it is doing.
#include "core/PictureInfo.h"
#include "ui/NewestRequestWorker.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <map>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

struct TDuplicateGroups {
    std::vector<std::vector<TPictureInfoPtr>> Groups;
    std::vector<std::vector<long long>> Bytes; // each file's size, -1 when it is missing
    std::map<int, QString> SearchNames;        // by SearchId
};

class TDuplicatesForm : public QDialog {
    Q_OBJECT
public:
    // beforeDelete runs before the files of the checked pictures go (the window stops its
    // helpers that read them); afterDelete when they are gone (the window shows its page
    // again).
    TDuplicatesForm(std::function<void()> beforeDelete, std::function<void()> afterDelete,
                    QWidget* parent = nullptr);

    // Ends a delete under way first and lets the window show its page again.
    ~TDuplicatesForm() override;

    // Reads the groups again (also at the start).
    void Find();
    // True while the helper reads the catalog or deletes.
    bool Looking() const { return Looking_; }
    // Deletes the checked pictures (the user confirmed), then reads the groups again.
    void DeleteChecked();

    QLabel* lblSummary = nullptr;
    QTreeWidget* tvGroups = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnClose = nullptr;

    enum TColumn { ColFile, ColSize, ColSearch, ColDownloaded, ColumnCount };

signals:
    void Found();

private:
    void Show(const TDuplicateGroups& found);
    void DeleteClick();

    std::function<void()> BeforeDelete_;
    std::function<void()> AfterDelete_;
    TDuplicateGroups Shown_;
    bool Looking_ = false;
    bool Deleting_ = false;
    TNewestRequestWorker Worker_{1};
};
