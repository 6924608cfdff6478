// Pictures at the screen's own resolution. A resource picture "name.png"
// may have a twin "name@2x.png", drawn by the same generator at twice the
// size: on a screen with more than one device pixel per logical pixel the
// twin is used, scaled down smoothly for ratios between 1 and 2. Pictures
// the front end draws itself are drawn at the ratio directly. Every picture
// handed out carries its ratio (devicePixelRatio), so Qt draws it at its
// logical size; rectangles into a sheet are given in the 1x picture's
// pixels and converted with SheetRect.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <functional>

class QPainter;
class QWidget;

// The ratio w is drawn at: its window's once it has one, else its screen's.
qreal PictureRatio(const QWidget* w);
// The ratio of the device a painter draws on; 1 when it cannot tell.
qreal PaintRatio(const QPainter& p);

// "dir/name@2x.png" for "dir/name.png".
QString TwinPath(const QString& path);

// A resource picture for drawing at ratio: the 1x picture at ratio 1 or
// when no twin of exactly twice its size exists, else the twin (scaled down
// for ratios below 2). Null when the 1x picture cannot be read.
QImage LoadPicture(const QString& path, qreal ratio);
// A picture made at twice the size, brought to ratio: scaled down smoothly
// below 2, kept as it is from 2 up; ratio 1 and below take once.
QImage PictureAtRatio(const QImage& once, const QImage& twice, qreal ratio);

// Whether a picture of pictureRatio drawn on a device of paintRatio is
// scaled by a fraction, where smooth sampling looks better than repeated
// pixels; whole scales keep every pixel sharp.
bool ScaledByFraction(qreal paintRatio, qreal pictureRatio);

// A rectangle given in the 1x picture's pixels, in the pixels of sheet.
QRectF SheetRect(const QImage& sheet, const QRectF& rect);
QRectF SheetRect(const QPixmap& sheet, const QRectF& rect);
// A part of a sheet as a picture of its own, at the sheet's ratio.
QImage SheetPart(const QImage& sheet, const QRect& rect);

// A picture of logical size drawn by paint in logical coordinates, with
// ratio device pixels per logical pixel; transparent where paint leaves it.
QImage DrawnImage(QSize size, qreal ratio, const std::function<void(QPainter&)>& paint);
QPixmap DrawnPixmap(QSize size, qreal ratio, const std::function<void(QPainter&)>& paint);
// A transparent picture of logical size to paint on, at ratio.
QPixmap ClearPixmap(QSize size, qreal ratio);

// An icon drawn by paint into the rectangle it is asked for, at whatever
// size and ratio a button shows it. The disabled look is the style's.
QIcon VectorIcon(std::function<void(QPainter&, const QRectF&)> paint);

// The cursor of a resource picture at ratio, its hot spot in logical
// pixels; fallback when the picture is missing.
QCursor PictureCursor(const QString& path, QPoint hotSpot, qreal ratio, Qt::CursorShape fallback);
