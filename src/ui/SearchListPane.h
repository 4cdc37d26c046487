#pragma once
// lvSearch: the search list. One row per search, in the order the store returns them, each
// holding its live TSearchInfo record (shared with the crawl threads of the search). Column
// 0 shows the run-state image, evaluated whenever the row is drawn; columns 1 and 2 the
// keyword and the name. Rows are read-only; several can be selected.
#include "core/SearchInfo.h"
#include "ui/SearchFolderSizes.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <functional>
#include <vector>

class TSearchListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Reset(TSearchList records);
    // The list as the store gives it now, keeping the records of the searches still there
    // (the window and the crawls hold them): their names, counts and who runs them are
    // brought up to date; new searches are added at the end; searches gone from the store
    // go unless keep says they still run here.
    void Merge(const TSearchList& fresh, const std::function<bool(int)>& keep);
    int Append(TSearchInfoPtr record);
    void Remove(int row);
    // The row's texts changed (after "Edit Search...").
    void Refresh(int row);
    const TSearchInfoPtr& Record(int row) const { return Records_[row]; }
    const TSearchList& Records() const { return Records_; }
    // The folder sizes the rows' tips show, measured off the window thread.
    TSearchFolderSizes* const FolderSizes = new TSearchFolderSizes(this);

private:
    TSearchList Records_;
};

class TSearchListPane : public QTableView {
    Q_OBJECT
public:
    explicit TSearchListPane(QWidget* parent = nullptr);

    TSearchListModel* Model() const { return Model_; }
    int RowCount() const { return Model_->rowCount(); }
    const TSearchInfoPtr& Record(int row) const { return Model_->Record(row); }
    // Selected rows in list order.
    std::vector<int> SelectedRows() const;
    // Removes every selection, then selects the row (which runs the selection steps).
    void SelectOnly(int row);
    // Draws every row again, so the run-state images follow the searches.
    void Repaint();

    // The tip of a row: dates, types, filter, counts and the size of the search's folder
    // (as sizes last measured it; it starts a new measurement), lines separated by a
    // carriage return.
    static QString SearchInfoTip(const TSearchInfo& search, TSearchFolderSizes& sizes);

signals:
    // A row became selected (the one selected last when several did at once).
    void RowSelected(int row);

private:
    void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void FolderMeasured(int searchId);

    TSearchListModel* Model_;
};
