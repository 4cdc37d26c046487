/*
 * Serves the search list from a table model over shared TSearchInfo records and shows it in a
 * read-only table view. The model computes each cell when asked: column 0 maps the search's run
 * state to an icon at draw time, columns 1 and 2 give keyword and name, and the tooltip comes from
 * SearchInfoTip, which reads the picture counts and asks FolderSizes for the folder size. Merge
 * brings the rows in line with a fresh list from the store while keeping the record objects in
 * place. The pane turns selection changes into RowSelected and, when a folder walk ends, shows the
 * tip under the pointer again without starting another walk.
 */
#include "ui/SearchListPane.h"

#include "core/Globals.h"
#include "database/Database.h"
#include "database/FilterStore.h"
#include "database/PictureStore.h"
#include "ui/Icons.h"
#include "web/EngineReports.h"
#include "web/SearchControl.h"

#include <QCoreApplication>
#include <QCursor>
#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>
#include <unordered_map>

namespace {
// Column 0 holds the state image, 1 the keyword, 2 the name; ColumnCount is 3.
enum { ColState, ColKeyword, ColName, ColumnCount };

QString DownloadTypeText(int type) {
    switch (type) {
    case DownloadThumb:
        return "Thumbnail";
    case DownloadSrc:
        return "Source Picture";
    case DownloadThumbAndSrc:
        return "Thumbnail and Source Picture";
    }
    // A type outside the three gives an empty text in the tip.
    return {};
}

QString MatureTypeText(int type) {
    switch (type) {
    case MatureStrict:
        return "Strict Filtering";
    case MatureModerate:
        return "Moderate Filtering";
    case MatureNone:
        return "No Filtering";
    }
    return {};
}

int SearchStateImage(TSearchRunState state) {
    switch (state) {
    case TSearchRunState::Running:
        return 0;
    case TSearchRunState::Stopping:
    case TSearchRunState::Waiting:
        return 2;
    case TSearchRunState::Stopped:
        break;
    }
    // Stopped, and any value not listed, gives image 1.
    return 1;
}

// "running on <machine>" put into form (a %1 in it) for a search another program runs;
// empty otherwise.
QString RunningOnText(const TSearchInfo& search, const QString& form) {
    if (search.RunningOn.empty())
        return {};
    // Example: with the form "  (%1)" the name column reads the name followed by "  (running on"
    // and the machine in parentheses.
    return form.arg("running on " + QString::fromStdString(search.RunningOn));
}

QString Count(int searchId, TPictureCount which) {
    // A count that could not be read shows as 0.
    return QString::number(CountPictures(searchId, which).ValueOr(0));
}
} // namespace

int TSearchListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(Records_.size());
}

int TSearchListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TSearchListModel::data(const QModelIndex& index, int role) const {
    // A row index past the records answers nothing.
    if (!index.isValid() || index.row() >= int(Records_.size()))
        return {};
    const TSearchInfo& search = *Records_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == ColKeyword)
            return QString::fromStdString(search.SearchKeyword);
        if (index.column() == ColName)
            return QString::fromStdString(search.SearchName) + RunningOnText(search, "  (%1)");
        return {};
    case Qt::DecorationRole:
        // lvSearchGetImageIndex: image 0 while the search runs, image 2 while its stopped
        // run is still ending (or a start waits for that), image 1 otherwise.
        // A search another program runs shows as running too.
        if (index.column() == ColState)
            return SearchStateIcon(
                search.RunningOn.empty() ? SearchStateImage(SearchRunState(search.SearchId)) : 0);
        return {};
    case Qt::ToolTipRole:
        // SearchInfoTip separates lines with carriage returns, and the tip needs line feeds;
        // asking for the tip may start a folder walk.
        return TSearchListPane::SearchInfoTip(search, *FolderSizes).replace('\r', '\n');
    }
    return {};
}

QVariant TSearchListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == ColKeyword)
        return QString("Keyword");
    if (section == ColName)
        return QString("Name");
    // Column 0 has an empty title.
    return QString();
}

void TSearchListModel::Reset(TSearchList records) {
    // Views lose their indexes and selection here, whereas Merge keeps existing rows in place.
    beginResetModel();
    Records_ = std::move(records);
    endResetModel();
}

void TSearchListModel::Merge(const TSearchList& fresh, const std::function<bool(int)>& keep) {
    std::unordered_map<int, TSearchInfoPtr> stored;
    for (const TSearchInfoPtr& record : fresh)
        stored[record->SearchId] = record;
    // Walks backwards so removing a row does not shift rows still to be visited. Example: shown
    // ids 3, 5, 8 and fresh 5, 9, 3: 8 goes unless keep(8), 5 and 3 are refreshed and erased from
    // the map, and 9, left in it, is appended, giving 3, 5, 9.
    for (int row = int(Records_.size()) - 1; row >= 0; --row) {
        TSearchInfo& shown = *Records_[row];
        auto found = stored.find(shown.SearchId);
        if (found == stored.end()) {
            if (!keep(shown.SearchId))
                Remove(row);
            continue;
        }
        // Every setting as the catalog has it now: another program may have changed the
        // filter or the download kind too, and a start here reads them from this record.
        shown = *found->second;
        stored.erase(found);
    }
    // What is left in the map are the searches not shown yet; they are appended in the fresh
    // list's order.
    for (const TSearchInfoPtr& record : fresh)
        if (stored.contains(record->SearchId))
            Append(record);
    if (!Records_.empty())
        emit dataChanged(index(0, 0), index(int(Records_.size()) - 1, ColumnCount - 1));
}

int TSearchListModel::Append(TSearchInfoPtr record) {
    // Returns the new row's index, which equals the row count before the append.
    const int row = int(Records_.size());
    beginInsertRows({}, row, row);
    Records_.push_back(std::move(record));
    endInsertRows();
    return row;
}

void TSearchListModel::Remove(int row) {
    // The row must exist; the index is not checked here.
    beginRemoveRows({}, row, row);
    Records_.erase(Records_.begin() + row);
    endRemoveRows();
}

void TSearchListModel::Refresh(int row) {
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

TSearchListPane::TSearchListPane(QWidget* parent)
    : QTableView(parent), Model_(new TSearchListModel(this)) {
    setObjectName("lvSearch");
    setModel(Model_);
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sorting stays off so the rows keep the store's order and row numbers match Records_.
    setSortingEnabled(false);
    setWordWrap(false);
    setMouseTracking(true);
    verticalHeader()->hide();
    // Each row is the font's height plus 4 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionResizeMode(ColState, QHeaderView::Fixed);
    // The state column keeps a fixed 22 pixels for its 16-pixel icon.
    setColumnWidth(ColState, 22);
    setColumnWidth(ColKeyword, 100);
    setColumnWidth(ColName, 100);
    setIconSize(QSize(16, 16));
    // Connected after setModel, which creates the selection model this needs.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TSearchListPane::OnSelectionChanged);
    connect(Model_->FolderSizes, &TSearchFolderSizes::Measured, this,
            &TSearchListPane::FolderMeasured);
}

// A tip still standing over the measured search's row is shown again with the new size.
void TSearchListPane::FolderMeasured(int searchId) {
    // Nothing to redo when the tip has already closed.
    if (!QToolTip::isVisible())
        return;
    const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
    const QModelIndex index = indexAt(pos);
    // Only the tip over the measured search's row is refreshed; a pointer over another row or over
    // no row leaves it.
    if (!index.isValid() || Record(index.row())->SearchId != searchId)
        return;
    // Held while the event is delivered, so the Size call made by the new tip answers the stored
    // size without starting another walk; sendEvent returns only after delivery.
    const TSearchFolderSizes::TNoNewWalks measuredNow(*Model_->FolderSizes);
    QHelpEvent tip(QEvent::ToolTip, pos, QCursor::pos());
    QCoreApplication::sendEvent(viewport(), &tip);
}

std::vector<int> TSearchListPane::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection model gives rows in no list order, so they are sorted.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TSearchListPane::SelectOnly(int row) {
    selectionModel()->clearSelection();
    const QModelIndex index = Model_->index(row, ColKeyword);
    // Select with Rows marks the whole row and makes it current, which emits selectionChanged and
    // so RowSelected.
    selectionModel()->setCurrentIndex(index,
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TSearchListPane::Repaint() {
    viewport()->update();
}

void TSearchListPane::OnSelectionChanged(const QItemSelection& selected, const QItemSelection&) {
    // Only rows that became selected count; the current one wins when it is among them.
    int chosen = -1;
    // Each newly selected row appears once per column. Example: rows 2 and 4 selected at once with
    // 4 current gives 4; with neither current, the row of the first index seen wins.
    for (const QModelIndex& index : selected.indexes()) {
        if (chosen < 0 || index.row() == currentIndex().row())
            chosen = index.row();
    }
    // A change that only deselects emits nothing.
    if (chosen >= 0)
        emit RowSelected(chosen);
}

QString TSearchListPane::SearchInfoTip(const TSearchInfo& search, TSearchFolderSizes& sizes) {
    QStringList lines;
    // A search run elsewhere leads the tip, followed by a blank line.
    if (!search.RunningOn.empty())
        lines << RunningOnText(search, "This search is %1.") << QString();
    lines << "Create Date:  " + QString::fromStdString(DateTimeToText(search.SearchDate));
    lines << "Download Type:  " + DownloadTypeText(search.DownloadType);
    lines << "Mature Type:  " + MatureTypeText(search.MatureType);
    // A filter is named only when its id is positive and the store still finds it.
    if (search.FilterId > 0) {
        if (const TFilterPtr filter = GetFilterById(search.FilterId).ValueOr(nullptr))
            lines << "Filter:  " + QString::fromStdString(filter->FilterName);
    }
    lines << "Keep Timestamp:  " + QString(search.KeepTime ? "True" : "False");
    lines << QString();
    lines << "Picture Found:  " + Count(search.SearchId, TPictureCount::Found);
    lines << "Thumbnail Download:  " + Count(search.SearchId, TPictureCount::ThumbnailDownloaded);
    lines << "Source Picture Download:  " + Count(search.SearchId, TPictureCount::SourceDownloaded);
    // The folder is the storage directory followed by the search id and a slash, e.g. id 12 gives
    // the directory plus "12/".
    const std::string folder = GetStorageDir() + std::to_string(search.SearchId) + "/";
    const std::optional<long long> bytes =
        sizes.Size(search.SearchId, QString::fromStdString(folder));
    // Integer division by 1024: 1536 bytes show as "1 KB". Until the first walk ends the size
    // reads "measuring...", and the Size call starts a walk unless one runs or a TNoNewWalks is
    // held.
    lines << "Total Size: " + (bytes ? QString::number(*bytes / 1024) + " KB" : "measuring...");
    // What each engine did in the search's last run of this session.
    const std::string engines = EngineReportText(search.SearchId);
    if (!engines.empty()) {
        lines << QString();
        lines << "Engines (last run):";
        // Each line of the engines' report becomes its own tip line.
        lines << QString::fromStdString(engines).split('\n');
    }
    // Joined by carriage returns; data() turns them into line feeds for the tip.
    return lines.join('\r');
}
