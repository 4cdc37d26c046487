#pragma once
// ImgSrcPic: the viewer's picture area. The picture is centred at its own size, or scaled
// down with its aspect ratio kept when it is larger than the area; it is never enlarged.
// The image drawn may be smaller than the picture (decoded for the screen, or a thumbnail
// standing in while the picture is decoded): it is then drawn at the picture's own size.
#include <QImage>
#include <QRect>
#include <QWidget>

class TPictureArea : public QWidget {
    Q_OBJECT
public:
    explicit TPictureArea(QWidget* parent = nullptr);

    // ownSize: the picture's own size when the image is a smaller copy of it.
    void SetPicture(const QImage& picture, QSize ownSize = QSize());
    void Clear();
    const QImage& Picture() const { return Picture_; }
    // Where the picture is drawn in the area now.
    QRect PictureRect() const {
        return FitRect(OwnSize_.isEmpty() ? Picture_.size() : OwnSize_, size());
    }

    // The rectangle of a picture of that size in an area of that size: centred, scaled down
    // to fit when larger (aspect ratio kept, at least one pixel a side), never enlarged.
    static QRect FitRect(QSize picture, QSize area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage Picture_;
    QSize OwnSize_;
};
