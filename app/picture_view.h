#pragma once
// The picture view: keeps its own copy of the picture it was last given, made
// at the drawn size (nearest neighbour), and paints it from its top-left
// corner. A 24-megapixel photo thus costs the view at most 256 x 320 pixels,
// not a second full-size copy. The views keep the size they are laid out at.

#include <QImage>
#include <QSize>
#include <QWidget>

#include "common/picture.h"

// The drawn size of a w x h picture in a view of viewW x viewH, by the core's
// viewDrawnSize, which the page takes too.
QSize drawnSize(int w, int h, int viewW, int viewH);

// `picture` scaled nearest neighbour to `size` as an opaque 32-bit QImage (for
// display only): target (x, y) takes source column ((2x + 1) W) div (2w) and
// row ((2y + 1) H) div (2h). Throws std::bad_alloc when the image cannot be made.
QImage toQImage(const Picture& picture, QSize size);

class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    // Takes a copy: later changes of `picture` show only when it is given again.
    void setPicture(const Picture& picture);
    // A picture of `own` size already drawn at its drawn size (`drawn`, the
    // view of its decoding): painted as it is, and counted as `own`.
    void setDrawnPicture(const Picture& drawn, QSize own);
    // What is painted: the picture at its drawn size.
    const QImage& image() const { return image_; }
    // The size of the picture last given (not of what is painted).
    QSize pictureSize() const { return pictureSize_; }
    QSize drawnPictureSize() const;

signals:
    void mouseMoved(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QImage image_;
    QSize pictureSize_;
};
