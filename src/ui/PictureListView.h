#pragma once
// lvPicData: the picture list, shown as thumbnails (large icons) or as a detail table. Both
// views share one model and one selection, so switching views keeps the selection. In the
// thumbnail view each cell is ThumbWidth + 16 by ThumbHeight + 16 pixels, filled with the
// highlight colour when selected and aqua otherwise, the thumbnail centred in it, the type
// image at its top-left and the state image at its top-right, the caption below it.
#include "ui/PictureListModel.h"

#include <QItemSelection>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <vector>

class QListView;
class QMenu;
class QTableView;

class TThumbCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void SetCellSize(QSize size) { Cell_ = size; }
    QSize CellSize() const { return Cell_; }

private:
    QSize Cell_{72 + 16, 48 + 16};
};

class TPictureListView : public QStackedWidget {
    Q_OBJECT
public:
    explicit TPictureListView(QWidget* parent = nullptr);

    TPictureListModel* Model() const { return Model_; }
    QListView* ThumbView() const { return ThumbView_; }
    QTableView* DetailView() const { return DetailView_; }
    // The view that is shown now.
    QAbstractItemView* ActiveView() const;

    void SetDetail(bool detail);
    bool IsDetail() const;
    // ilPicDataThumb: the size of a thumbnail cell.
    void SetCellSize(QSize size);
    QSize CellSize() const { return Delegate_->CellSize(); }
    // Arranges the thumbnails again, aligned to the top.
    void Arrange();

    // Selected rows in list order; the first selected row or -1.
    std::vector<int> SelectedRows() const;
    int FirstSelected() const;
    bool IsSelected(int row) const;
    void SetSelected(int row, bool selected);
    // Selects the rows in one change (one ItemSelected) and makes current the row given, or
    // none (-1).
    void SelectRows(const std::vector<int>& rows, int current);
    void SelectAll();
    // Either view has the input focus.
    bool HasFocus() const;
    void SetPopup(QMenu* menu);

signals:
    // An item became selected (the current one when several did at once).
    void ItemSelected(int row);
    void ItemDoubleClicked();
    // Enter was pressed in the list.
    void EnterPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void ShowPopup(QAbstractItemView* view, const QPoint& pos);

    TPictureListModel* Model_;
    TThumbCellDelegate* Delegate_;
    QListView* ThumbView_;
    QTableView* DetailView_;
    QMenu* Popup_ = nullptr;
};
