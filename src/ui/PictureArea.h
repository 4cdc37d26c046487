#pragma once
// ImgSrcPic: the viewer's picture area. The picture is centred at its own size, or scaled
// down with its aspect ratio kept when it is larger than the area; it is never enlarged.
#include <QImage>
#include <QRect>
#include <QWidget>

class TPictureArea : public QWidget {
    Q_OBJECT
public:
    explicit TPictureArea(QWidget* parent = nullptr);

    void SetPicture(const QImage& picture);
    void Clear();
    const QImage& Picture() const { return Picture_; }
    // Where the picture is drawn in the area now.
    QRect PictureRect() const { return FitRect(Picture_.size(), size()); }

    // The rectangle of a picture of that size in an area of that size: centred, scaled down
    // to fit when larger (aspect ratio kept, at least one pixel a side), never enlarged.
    static QRect FitRect(QSize picture, QSize area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage Picture_;
};
