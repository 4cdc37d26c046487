/*
 * Draws the held image into the rectangle that FitRect computes from the picture's own size, or
 * from the image's size when no own size was given, so a smaller copy is stretched to that size.
 * SetPicture and Clear only store their values and ask for a repaint; paintEvent draws nothing
 * while no image is held.
 */
#include "ui/PictureArea.h"

#include <QPainter>
#include <algorithm>

TPictureArea::TPictureArea(QWidget* parent) : QWidget(parent) {
    // Not opaque: Qt prepares the background before each paint, because the picture may cover only
    // part of the area.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TPictureArea::SetPicture(const QImage& picture, QSize ownSize) {
    Picture_ = picture;
    OwnSize_ = ownSize;
    update();
}

void TPictureArea::Clear() {
    Picture_ = QImage();
    OwnSize_ = QSize();
    update();
}

QRect TPictureArea::FitRect(QSize picture, QSize area) {
    if (picture.isEmpty() || area.isEmpty())
        return {};
    QSize shown = picture;
    // Example: picture 400x200 in area 100x100 gives 40000 >= 20000, so the width binds and the
    // result is 100x50 at (0,25). A picture 1000x1 would round to height 0, which expandedTo
    // raises to 1.
    if (picture.width() > area.width() || picture.height() > area.height()) {
        // The smaller scale of the two sides, computed in whole numbers.
        const bool widthBinds =
            qint64(picture.width()) * area.height() >= qint64(picture.height()) * area.width();
        shown = widthBinds ? QSize(area.width(),
                                   int(qint64(picture.height()) * area.width() / picture.width()))
                           : QSize(int(qint64(picture.width()) * area.height() / picture.height()),
                                   area.height());
        shown = shown.expandedTo(QSize(1, 1));
    }
    return QRect(QPoint((area.width() - shown.width()) / 2, (area.height() - shown.height()) / 2),
                 shown);
}

void TPictureArea::paintEvent(QPaintEvent*) {
    if (Picture_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(PictureRect(), Picture_);
}
