/*
 * Gives Qt's views the picture list as a flat table. data draws text, icons, tips and row colors
 * straight from each item's record, and the free helpers format the same values for the status
 * panels and tips. Items_ is the only store. Insert, Remove and Clear wrap each change in the
 * model's begin/end notifications, so views and their selection shift with it. Refresh and
 * SetThumbnail only ask for one row to be drawn again.
 */
#include "ui/PictureListModel.h"

#include "core/DebugTrace.h"
#include "core/Globals.h"
#include "ui/Icons.h"

#include <QBrush>
#include <QColor>
#include <algorithm>
#include <exception>

namespace {
// Zero and negative values show as an empty cell, not as a number.
QString PositiveText(int value) {
    return value > 0 ? QString::number(value) : QString();
}

// The text of one cell for the display role; an unknown column gives an empty QVariant. ColState
// shows the Elsewhere text, which is empty for a picture whose files are reachable.
QVariant DisplayText(const TPictureItem& item, int column) {
    const TPictureInfo& record = item.Record();
    switch (column) {
    case TPictureListModel::ColName:
        return item.Caption;
    case TPictureListModel::ColWidth:
        return PositiveText(record.SrcPicWidth);
    case TPictureListModel::ColHeight:
        return PositiveText(record.SrcPicHeight);
    case TPictureListModel::ColSize:
        return PositiveText(record.SrcPicSize);
    case TPictureListModel::ColDepth:
        return PositiveText(record.SrcPicBPP);
    case TPictureListModel::ColDownloadDate:
        return DateText(record.SrcPicDownloadDate);
    case TPictureListModel::ColCreationDate:
        return DateText(record.SrcPicCreationDate);
    case TPictureListModel::ColReferrer:
        return QString::fromStdString(record.SrcPicReferUrl);
    case TPictureListModel::ColDuplicateOf:
        return DuplicateText(record);
    case TPictureListModel::ColState:
        return item.Elsewhere;
    }
    return {};
}
} // namespace

// Any date that is zero or negative counts as unset and shows as empty text.
QString DateText(TDateTime value) {
    return value > 0 ? QString::fromStdString(DateTimeToText(value)) : QString();
}

QString DisplayName(const TPictureInfo& record) {
    // If GetPicName throws a std::exception, the stored PicName is returned instead, so the item
    // still gets a caption.
    try {
        return QString::fromStdString(record.GetPicName());
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
        return QString::fromStdString(record.PicName);
    }
}

int TypeImageIndex(const std::string& type) {
    if (type == "GIF")
        return 0;
    if (type == "JPG")
        return 1;
    if (type == "PNG")
        return 2;
    return -1;
}

// The checks run in priority order: a picture still downloading shows that state even when it
// already has download dates.
int StateImageIndex(const TPictureInfo& record) {
    if (record.IsSrcPicDownloading)
        return 6;
    if (record.SrcPicDownloadDate > 0)
        return 5;
    if (record.ThumbDownloadDate > 0)
        return 4;
    return -1;
}

QString DuplicateText(const TPictureInfo& record) {
    return record.DuplicateOf > 0 ? QString("picture %1").arg(record.DuplicateOf) : QString();
}

// The views replace "\r" with "\n" before showing the tip. Each URL goes into the list as two
// entries, so its label and the indented address stand on separate lines.
QString BuildPictureTip(const TPictureInfo& record) {
    QStringList lines;
    lines << "Filename: " + DisplayName(record);
    const std::string size = record.SizeText("");
    if (!size.empty())
        lines << "Size: " + QString::fromStdString(size);
    const std::string info = record.InfoText("");
    if (!info.empty())
        lines << "Properties: " + QString::fromStdString(info);
    if (record.SrcPicDownloadDate != 0)
        lines << "Download date: " +
                     QString::fromStdString(DateTimeToText(record.SrcPicDownloadDate));
    if (record.SrcPicCreationDate != 0)
        lines << "Crate date: " + QString::fromStdString(DateTimeToText(record.SrcPicCreationDate));
    if (!record.SrcPicReferUrl.empty())
        lines << "Referrer URL: "
              << "    " + QString::fromStdString(record.SrcPicReferUrl);
    if (!record.SrcPicUrl.empty())
        lines << "Picture URL: "
              << "    " + QString::fromStdString(record.SrcPicUrl);
    // Its file was the same as another picture's of the search, which keeps it.
    if (record.DuplicateOf > 0)
        lines << "Duplicate of: " + DuplicateText(record) + " (the search keeps one file)";
    if (record.FilesElsewhere())
        lines << "Files: on " + QString::fromStdString(record.Machine.Get()) + ", in " +
                     QString::fromStdString(record.StorageRoot()) + " (not reachable from here)";
    return lines.join('\r');
}

// A valid parent has no children, so every item sits directly under the root.
int TPictureListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int TPictureListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TPictureListModel::data(const QModelIndex& index, int role) const {
    // Guards against an index whose row lies past the current items.
    if (!index.isValid() || index.row() >= Count())
        return {};
    const TPictureItem& item = Items_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(item, index.column());
    case Qt::DecorationRole:
        // Only the name column (file type) and the state column carry icons.
        if (index.column() == ColName)
            return PicDataSmallIcon(TypeImageIndex(item.Record().GetSrcPicType()));
        if (index.column() == ColState)
            return PicDataSmallIcon(StateImageIndex(item.Record()));
        return {};
    case Qt::ToolTipRole:
        // lvPicDataInfoTip: only while the option ShowHintOnThumb is set.
        if (!IniOptions.ShowHintOnThumb)
            return {};
        return BuildPictureTip(item.Record()).replace('\r', '\n');
    case Qt::BackgroundRole:
        // Detail view: even rows sky blue, odd rows white.
        return QBrush(index.row() % 2 == 0 ? QColor(166, 202, 240) : QColor(Qt::white));
    }
    return {};
}

QVariant TPictureListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The captions follow the order of the Column enum; ColState, the second column, has no
    // caption.
    static const char* const captions[ColumnCount] = {"Name",          "",
                                                      "Width",         "Height",
                                                      "Size",          "Color Depth",
                                                      "Download Date", "Creation Date",
                                                      "Referrer URL",  "Duplicate Of"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return {};
    return QString(captions[section]);
}

int TPictureListModel::Insert(TPictureItem item) {
    // Relies on Items_ already being sorted by caption. upper_bound puts the new item after any
    // with an equal caption, so equal names keep their arrival order. For example, with captions
    // a, c, c, a new c goes to row 3.
    const auto place =
        std::upper_bound(Items_.begin(), Items_.end(), item.Caption,
                         [](const QString& caption, const TPictureItem& other) {
                             return QString::localeAwareCompare(caption, other.Caption) < 0;
                         });
    const int row = int(place - Items_.begin());
    // The row is announced before the vector changes, so attached views and the selection model
    // move their indexes correctly.
    beginInsertRows({}, row, row);
    Items_.insert(place, std::move(item));
    endInsertRows();
    return row;
}

void TPictureListModel::Remove(int row) {
    // The row must be in range; nothing checks it here.
    beginRemoveRows({}, row, row);
    Items_.erase(Items_.begin() + row);
    endRemoveRows();
}

void TPictureListModel::Clear() {
    beginResetModel();
    Items_.clear();
    endResetModel();
}

// Scans from the end, so when several items show the same picture the highest row is returned.
// Items without a record are skipped.
int TPictureListModel::FindLast(int pictureId) const {
    for (int row = Count() - 1; row >= 0; --row)
        if (Items_[row].Data.PicInfo && Items_[row].Data.PicInfo->PictureId == pictureId)
            return row;
    return -1;
}

void TPictureListModel::Refresh(int row) {
    // Covers every column, so both the icon grid and the detail table draw the row again.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void TPictureListModel::SetThumbnail(int row, TGraphicPtr thumbnail) {
    TPictureItem& item = Items_[row];
    item.Data.Thumbnail = std::move(thumbnail);
    // The pixmap is converted once here rather than on every paint. An empty thumbnail leaves a
    // null pixmap, which the delegate does not draw.
    item.Pixmap =
        item.Data.Thumbnail ? QPixmap::fromImage(item.Data.Thumbnail->Image()) : QPixmap();
    Refresh(row);
}
