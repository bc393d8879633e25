#pragma once
// The picture view: keeps its own copy of the picture it was last given and
// paints it nearest neighbour from its top-left corner at the drawn size.

#include <QImage>
#include <QSize>
#include <QWidget>

#include "common/picture.h"

// The drawn size of a w x h picture in a view of viewW x viewH: the largest size
// with the picture's ratio (a 64-bit float), sides cut toward zero.
QSize drawnSize(int w, int h, int viewW, int viewH);

// Picture pixels as an opaque 32-bit QImage (for display only).
QImage toQImage(const Picture& picture);

class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    // Takes a copy: later changes of `picture` show only when it is given again.
    void setPicture(const Picture& picture);
    const QImage& image() const { return image_; }
    QSize drawnPictureSize() const;

signals:
    void mouseMoved(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QImage image_;
};
