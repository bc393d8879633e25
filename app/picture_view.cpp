/*
 * Scales a picture once, when it is given, and from then on only paints the stored result. Both
 * setters run drawnSize and toQImage against the widget's current size, so a later resize rescales
 * nothing until a picture is given again. Mouse moves go out as a signal in view coordinates.
 */
#include "app/picture_view.h"

#include <QMouseEvent>
#include <QPainter>

#include <new>

#include "input/fit.h"
#include "input/source_view.h"

QSize drawnSize(int w, int h, int viewW, int viewH)
{
    const FitSize drawn = viewDrawnSize(w, h, {viewW, viewH});
    return {drawn.width, drawn.height};
}

QImage toQImage(const Picture& picture, QSize size)
{
    if (size.isEmpty() || picture.empty()) return {};
    // The fitting's own nearest-neighbour draw, into a picture of at most the view's size.
    Picture shown(size.width(), size.height());
    drawScaled(picture, shown);
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) throw std::bad_alloc();
    for (int y = 0; y < size.height(); ++y) {
        const TColor* src = shown.row(y);
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) dst[x] = qRgb(redOf(src[x]), greenOf(src[x]), blueOf(src[x]));
    }
    return image;
}

PictureView::PictureView(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt reports moves only while a button is held down.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

void PictureView::setPicture(const Picture& picture)
{
    const QSize own(picture.width(), picture.height());
    image_ = toQImage(picture, drawnSize(own.width(), own.height(), width(), height()));
    // Set only after toQImage, which can throw: a failed allocation leaves the old image and its
    // size together.
    pictureSize_ = own;
    update();
}

void PictureView::setDrawnPicture(const Picture& drawn, QSize own)
{
    // Sized by `own`, so a `drawn` already at that size is copied pixel for pixel.
    image_ = toQImage(drawn, drawnSize(own.width(), own.height(), width(), height()));
    pictureSize_ = own;
    update();
}

QSize PictureView::drawnPictureSize() const
{
    return drawnSize(pictureSize_.width(), pictureSize_.height(), width(), height());
}

void PictureView::paintEvent(QPaintEvent*)
{
    const QSize size = drawnPictureSize();
    if (size.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QPoint(0, 0), image_);
}

void PictureView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    emit mouseMoved(p.x(), p.y());
}
