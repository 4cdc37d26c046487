#pragma once
// The items of the picture list lvPicData: one per picture of the page, kept in ascending
// order of their captions (locale-aware, case-sensitive) at all times, so a page stands in
// name order whatever the sort key chose for it.
#include "imaging/ThumbData.h"

#include <QAbstractTableModel>
#include <QPixmap>
#include <vector>

// What an item holds: its TThumbData (the picture record and the thumbnail fitted to the
// thumbnail box, empty until loaded and emptied when the box changes), the pixmap drawn
// from that thumbnail (a placeholder while the thumbnail is decoded from the source file
// on a helper thread), and its caption.
struct TPictureItem {
    TThumbData Data;
    QPixmap Pixmap;
    QString Caption;
    // The thumbnail is being made from the source file; Data.Thumbnail is still empty.
    bool ThumbnailLoading = false;
    // "on <machine>" for a picture whose files lie on another machine, out of reach here
    // (TPictureInfo::FilesElsewhere, asked once when the item is made); else empty.
    QString Elsewhere;
    const TPictureInfo& Record() const { return *Data.PicInfo; }
};

// The picture's display name (GetPicName; the stored name when the URL cannot be decoded):
// the item's caption, the first line of its tip, the status panel and the window title.
QString DisplayName(const TPictureInfo& record);
// The tip of an item and of the preview: name, size, properties, dates and addresses, one
// per line, lines separated by "\r".
QString BuildPictureTip(const TPictureInfo& record);
// A date-time as the list and the status panels show it; empty for 0.
QString DateText(TDateTime value);
// "picture N" for a picture whose content another picture of its search keeps; else empty.
QString DuplicateText(const TPictureInfo& record);
// TypeImageIndex: "GIF" 0, "JPG" 1, "PNG" 2, anything else -1.
int TypeImageIndex(const std::string& type);
// StateImageIndex: 6 downloading, 5 source downloaded, 4 thumbnail only, else -1.
int StateImageIndex(const TPictureInfo& record);

class TPictureListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ColName,
        ColState,
        ColWidth,
        ColHeight,
        ColSize,
        ColDepth,
        ColDownloadDate,
        ColCreationDate,
        ColReferrer,
        ColDuplicateOf,
        ColumnCount
    };

    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int Count() const { return int(Items_.size()); }
    TPictureItem& Item(int row) { return Items_[row]; }
    const TPictureItem& Item(int row) const { return Items_[row]; }
    // Inserts the item at its place by caption and answers its row.
    int Insert(TPictureItem item);
    void Remove(int row);
    void Clear();
    // The row of the last item showing the picture, or -1.
    int FindLast(int pictureId) const;
    // The item's record or thumbnail changed: draw it again.
    void Refresh(int row);
    // Sets the item's thumbnail (or empties it) and the pixmap drawn from it.
    void SetThumbnail(int row, TGraphicPtr thumbnail);

private:
    std::vector<TPictureItem> Items_;
};
