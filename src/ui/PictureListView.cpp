/*
 * Shows one model in two views stacked in one widget: an icon grid drawn by TThumbCellDelegate,
 * and a detail table. Both views share a single selection model, so selection queries go through
 * ThumbView_ and hold whichever view is shown. Double clicks, context menus, Enter and selection
 * changes from either view are passed on as this widget's own signals. SetCellSize sets the
 * delegate's cell and then the grid spacing computed from it, so the two always match.
 */
#include "ui/PictureListView.h"

#include "ui/Icons.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QTableView>

namespace {
constexpr int SmallIcon = 16;
constexpr int CaptionGap = 2;

void SetupView(QAbstractItemView* view) {
    // Gives both views the same behavior: whole rows, multiple selection with Shift and Ctrl, no
    // editing, a context menu handled here, and mouse tracking.
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setMouseTracking(true);
}
} // namespace

void TThumbCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // Relies on the delegate being installed only on views of a TPictureListModel.
    const auto* model = static_cast<const TPictureListModel*>(index.model());
    if (index.row() >= model->Count())
        return;
    const TPictureItem& item = model->Item(index.row());
    // The cell has the size of Cell_, centered across the grid slot and aligned to its top. For
    // example, a slot 172 wide with a cell 160 wide leaves 6 pixels on each side.
    const QRect cell(option.rect.left() + (option.rect.width() - Cell_.width()) / 2,
                     option.rect.top(), Cell_.width(), Cell_.height());
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->fillRect(cell, selected ? option.palette.highlight() : QBrush(QColor(0, 255, 255)));
    // Without a pixmap, only the background and the caption are drawn; the type and state badges
    // wait for the thumbnail.
    if (!item.Pixmap.isNull()) {
        const int x = cell.left() + (Cell_.width() - item.Pixmap.width()) / 2;
        const int y = cell.top() + (Cell_.height() - item.Pixmap.height()) / 2;
        painter->drawPixmap(x, y, item.Pixmap);
        const QIcon type = PicDataSmallIcon(TypeImageIndex(item.Record().GetSrcPicType()));
        const QIcon state = PicDataSmallIcon(StateImageIndex(item.Record()));
        if (!type.isNull())
            type.paint(painter, QRect(cell.topLeft(), QSize(SmallIcon, SmallIcon)));
        if (!state.isNull())
            state.paint(painter,
                        QRect(cell.right() + 1 - SmallIcon, cell.top(), SmallIcon, SmallIcon));
    }
    // The caption under the cell, as the list draws it for large icons.
    const QRect textRect(option.rect.left(), cell.bottom() + 1 + CaptionGap, option.rect.width(),
                         option.rect.bottom() - cell.bottom() - CaptionGap);
    // The caption is elided to the slot's width, so a long name ends in an ellipsis instead of
    // running into its neighbors.
    painter->setPen(selected ? option.palette.color(QPalette::Text) : QColor(Qt::black));
    const QString caption =
        option.fontMetrics.elidedText(item.Caption, Qt::ElideRight, option.rect.width());
    painter->drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, caption);
    painter->restore();
}

QSize TThumbCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The grid slot is the cell plus 12 pixels of width, and below the cell the caption gap, one
    // line of text and 4 pixels. For example, a 160x120 cell with a font 16 pixels high gives a
    // 172x142 slot.
    return QSize(Cell_.width() + 12, Cell_.height() + CaptionGap + option.fontMetrics.height() + 4);
}

TPictureListView::TPictureListView(QWidget* parent)
    : QStackedWidget(parent), Model_(new TPictureListModel(this)),
      Delegate_(new TThumbCellDelegate(this)), ThumbView_(new QListView(this)),
      DetailView_(new QTableView(this)) {
    setObjectName("lvPicData");
    // One selection model for both views, so switching views keeps the selection.
    auto* selection = new QItemSelectionModel(Model_, this);

    ThumbView_->setObjectName("lvPicDataThumb");
    ThumbView_->setModel(Model_);
    ThumbView_->setSelectionModel(selection);
    // Icon mode with a static, wrapping, left-to-right flow of uniform items: each item takes one
    // grid slot, and the grid flows again when the view is resized.
    ThumbView_->setViewMode(QListView::IconMode);
    ThumbView_->setMovement(QListView::Static);
    ThumbView_->setResizeMode(QListView::Adjust);
    ThumbView_->setFlow(QListView::LeftToRight);
    ThumbView_->setWrapping(true);
    ThumbView_->setUniformItemSizes(true);
    ThumbView_->setItemDelegate(Delegate_);
    // The grid shows only the name column; the delegate draws everything else from the item
    // itself.
    ThumbView_->setModelColumn(TPictureListModel::ColName);
    SetupView(ThumbView_);

    DetailView_->setObjectName("lvPicDataDetail");
    DetailView_->setModel(Model_);
    DetailView_->setSelectionModel(selection);
    DetailView_->setShowGrid(true);
    DetailView_->setWordWrap(false);
    DetailView_->verticalHeader()->hide();
    DetailView_->verticalHeader()->setDefaultSectionSize(SmallIcon + 4);
    DetailView_->horizontalHeader()->setSectionsClickable(false);
    DetailView_->horizontalHeader()->setHighlightSections(false);
    // The state column holds only a small icon, so its width is fixed.
    DetailView_->horizontalHeader()->setSectionResizeMode(TPictureListModel::ColState,
                                                          QHeaderView::Fixed);
    DetailView_->setIconSize(QSize(SmallIcon, SmallIcon));
    // Starting widths, in the order of the Column enum.
    const int widths[TPictureListModel::ColumnCount] = {100, 16, 50, 50, 50, 50, 50, 50, 50, 80};
    for (int column = 0; column < TPictureListModel::ColumnCount; ++column)
        DetailView_->setColumnWidth(column, widths[column]);
    SetupView(DetailView_);

    // The list stands on a medium-gray panel.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(ThumbView_),
                                    static_cast<QAbstractItemView*>(DetailView_)}) {
        QPalette gray = view->palette();
        gray.setColor(QPalette::Base, QColor(160, 160, 160));
        // Only the thumbnail grid takes the gray base; the table keeps its own palette.
        if (view == ThumbView_)
            view->setPalette(gray);
        // Key presses are filtered on both the view and its viewport, so Enter is caught whichever
        // of them has focus.
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        connect(view, &QAbstractItemView::doubleClicked, this,
                &TPictureListView::ItemDoubleClicked);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint& pos) { ShowPopup(view, pos); });
        addWidget(view);
    }
    connect(selection, &QItemSelectionModel::selectionChanged, this,
            &TPictureListView::OnSelectionChanged);
    // Sets the grid spacing from the delegate's starting cell.
    SetCellSize(Delegate_->CellSize());
}

QAbstractItemView* TPictureListView::ActiveView() const {
    return IsDetail() ? static_cast<QAbstractItemView*>(DetailView_)
                      : static_cast<QAbstractItemView*>(ThumbView_);
}

void TPictureListView::SetDetail(bool detail) {
    // Focus moves to the view now shown only if the list had it before, so switching views never
    // takes focus from another widget.
    const bool hadFocus = HasFocus();
    setCurrentWidget(detail ? static_cast<QWidget*>(DetailView_) : ThumbView_);
    if (hadFocus)
        ActiveView()->setFocus();
}

bool TPictureListView::IsDetail() const {
    return currentWidget() == DetailView_;
}

void TPictureListView::SetCellSize(QSize size) {
    Delegate_->SetCellSize(size);
    QStyleOptionViewItem option;
    option.initFrom(ThumbView_);
    // sizeHint gets an option set up from the view, so the caption height is measured with the
    // view's font.
    ThumbView_->setGridSize(Delegate_->sizeHint(option, {}));
    Arrange();
}

void TPictureListView::Arrange() {
    // Lays the items out again at once, so they take the new grid size.
    ThumbView_->doItemsLayout();
}

std::vector<int> TPictureListView::SelectedRows() const {
    std::vector<int> rows;
    // With row selection, selectedIndexes holds one index for each selected cell, so a row appears
    // once per column. The rows are therefore sorted and their duplicates removed.
    for (const QModelIndex& index : ThumbView_->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int TPictureListView::FirstSelected() const {
    const std::vector<int> rows = SelectedRows();
    // The lowest selected row, not the current one; -1 when nothing is selected.
    return rows.empty() ? -1 : rows.front();
}

bool TPictureListView::IsSelected(int row) const {
    return ThumbView_->selectionModel()->isSelected(Model_->index(row, 0));
}

void TPictureListView::SetSelected(int row, bool selected) {
    const QModelIndex index = Model_->index(row, 0);
    ThumbView_->selectionModel()->select(
        index, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                   QItemSelectionModel::Rows);
}

void TPictureListView::SelectRows(const std::vector<int>& rows, int current) {
    QItemSelectionModel* selection = ThumbView_->selectionModel();
    // The current index is moved without touching the selection, before anything is selected, so
    // OnSelectionChanged reports this row when it is among the chosen rows.
    if (current >= 0)
        selection->setCurrentIndex(Model_->index(current, 0), QItemSelectionModel::NoUpdate);
    QItemSelection chosen;
    // All rows are gathered into one QItemSelection, so the list reports a single selection
    // change.
    for (int row : rows)
        chosen.select(Model_->index(row, 0), Model_->index(row, 0));
    selection->select(chosen, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TPictureListView::SelectAll() {
    ThumbView_->selectAll();
}

bool TPictureListView::HasFocus() const {
    return ThumbView_->hasFocus() || DetailView_->hasFocus();
}

void TPictureListView::SetPopup(QMenu* menu) {
    Popup_ = menu;
}

void TPictureListView::ShowPopup(QAbstractItemView* view, const QPoint& pos) {
    // With no menu set, a right-click does nothing.
    if (Popup_)
        Popup_->popup(view->viewport()->mapToGlobal(pos));
}

void TPictureListView::OnSelectionChanged(const QItemSelection& selected, const QItemSelection&) {
    // Among the newly selected cells, the current row wins if it is there, else the first one
    // listed. A change that only deselects emits nothing.
    const int current = ThumbView_->selectionModel()->currentIndex().row();
    int chosen = -1;
    for (const QModelIndex& index : selected.indexes())
        if (chosen < 0 || index.row() == current)
            chosen = index.row();
    if (chosen >= 0)
        emit ItemSelected(chosen);
}

bool TPictureListView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return and Enter are consumed here and never reach the view's own key handling.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit EnterPressed();
            return true;
        }
    }
    return QStackedWidget::eventFilter(watched, event);
}
