#pragma once
// ImgDemo: the preview of the selected or newest picture, scaled proportionally to fill the
// pane and centred. Its hint is the picture's tip.
#include <QPixmap>
#include <QWidget>

class QMenu;

class TPreviewPane : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewPane(QWidget* parent = nullptr);
    // Shows a copy of the picture.
    void SetPicture(const QImage& picture);
    // Empties the pane and its hint.
    void Clear();
    bool IsEmpty() const { return Pixmap_.isNull(); }
    const QPixmap& Picture() const { return Pixmap_; }
    void SetPopup(QMenu* menu) { Popup_ = menu; }

signals:
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPixmap Pixmap_;
    QMenu* Popup_ = nullptr;
};
