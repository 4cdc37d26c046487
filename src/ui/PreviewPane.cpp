/*
 * Shows one picture in a pane. SetPicture stores the image as a pixmap, Clear empties it along
 * with its tooltip, and paintEvent draws it scaled to fit with its aspect ratio kept, centred. A
 * double-click emits DoubleClicked, and a right-click opens the popup menu when one has been set.
 */
#include "ui/PreviewPane.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>

TPreviewPane::TPreviewPane(QWidget* parent) : QWidget(parent) {
    setObjectName("ImgDemo");
    setMinimumSize(1, 1);
}

void TPreviewPane::SetPicture(const QImage& picture) {
    Pixmap_ = picture.isNull() ? QPixmap() : QPixmap::fromImage(picture);
    update();
}

void TPreviewPane::Clear() {
    Pixmap_ = QPixmap();
    setToolTip(QString());
    update();
}

void TPreviewPane::paintEvent(QPaintEvent*) {
    if (Pixmap_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QSize size = Pixmap_.size();
    // Fits the picture inside the pane: a 200 by 100 picture in a 100 by 100 pane becomes 100 by
    // 50, drawn at y 25.
    size.scale(this->size(), Qt::KeepAspectRatio);
    const QRect target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                       size.height());
    painter.drawPixmap(target, Pixmap_);
}

void TPreviewPane::mouseDoubleClickEvent(QMouseEvent*) {
    emit DoubleClicked();
}

void TPreviewPane::contextMenuEvent(QContextMenuEvent* event) {
    if (Popup_)
        Popup_->popup(event->globalPos());
}
