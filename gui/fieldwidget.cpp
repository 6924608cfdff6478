/*
 * Shows the game's field view on screen and passes mouse and wheel input to the field code.
 * SyncImage copies the whole view bitmap in g.Field.view into image_, a screen-format image, and
 * MarkArea copies one changed rectangle. Each copy adds its rectangle to pending_ and schedules a
 * repaint, and paintEvent draws only from image_. Input is ignored until the main window is ready
 * and while a progress run is going. Otherwise each handler converts Qt's buttons and modifiers to
 * the field's codes and calls the matching field function under a busy guard.
 */
#include "gui/fieldwidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

#include "app/game.h"
#include "base/busy.h"
#include "gui/hidpi.h"
#include "play/field.h"
#include "play/menu.h"
#include "play/mouse.h"

// Any button other than right or middle, back and forward included, counts as left.
int CoreButton(Qt::MouseButton button)
{
    return button == Qt::RightButton ? MB_RIGHT : button == Qt::MiddleButton ? MB_MIDDLE : MB_LEFT;
}

// Builds the field's shift state as a bit set of held keys, held buttons and the double-click bit.
int CoreShift(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, bool doubleClick)
{
    int s = 0;
    if (modifiers & Qt::ShiftModifier)
        s |= SS_SHIFT;
    if (modifiers & Qt::AltModifier)
        s |= SS_ALT;
    if (modifiers & Qt::ControlModifier)
        s |= SS_CTRL;
    if (buttons & Qt::LeftButton)
        s |= SS_LEFT;
    if (buttons & Qt::RightButton)
        s |= SS_RIGHT;
    if (buttons & Qt::MiddleButton)
        s |= SS_MIDDLE;
    if (doubleClick)
        s |= SS_DOUBLE;
    return s;
}

TFieldWidget::TFieldWidget(TGame& g, QWidget* parent) : QWidget(parent), g_(g)
{
    // Every paint copies its whole region from image_, so Qt need not clear the background first.
    // Mouse tracking also delivers moves made with no button held.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

void TFieldWidget::SyncImage()
{
    const TMyBmp& v = g_.Field.view;
    // image_ is reallocated only when the size changes, and at least 1 x 1, so a zero-sized view
    // still gives a valid image.
    if (image_.width() != v.width || image_.height() != v.height) {
        image_ = QImage(std::max(v.width, 1), std::max(v.height, 1), QImage::Format_RGB32);
        image_.fill(Qt::gray);
    }
    MarkArea(0, 0, v.width, v.height);
}

void TFieldWidget::MarkArea(int left, int top, int width, int height)
{
    const TMyBmp& v = g_.Field.view;
    // The rectangle is clipped to both the view and image_, and an empty result does nothing. For
    // example, left -5 with width 20 on a view 10 wide copies columns 0 to 9.
    const int x0 = std::max(left, 0), y0 = std::max(top, 0);
    const int x1 = std::min({left + width, v.width, image_.width()});
    const int y1 = std::min({top + height, v.height, image_.height()});
    if (x0 >= x1 || y0 >= y1)
        return;
    // The view is bottom-up with blue, green, red bytes; the screen image is
    // top-down 0xAARRGGBB.
    for (int y = y0; y < y1; ++y) {
        const uint8_t* s = BmpRowPtr(v, y) + 3 * x0;
        auto* d = reinterpret_cast<uint32_t*>(image_.scanLine(y)) + x0;
        for (int x = x0; x < x1; ++x, s += 3)
            *d++ = 0xFF000000u | (uint32_t{s[2]} << 16) | (uint32_t{s[1]} << 8) | s[0];
    }
    const QRect r(x0, y0, x1 - x0, y1 - y0);
    // pending_ holds every area marked but not yet painted.
    pending_ += r;
    update(r);
}

void TFieldWidget::RepaintNow()
{
    // Paints the unpainted areas at once instead of waiting for the event loop.
    if (!pending_.isEmpty())
        repaint(pending_);
}

void TFieldWidget::SetPointerShape(int shape)
{
    switch (shape) {
    case CURSOR_SIZE_WE:
        setCursor(Qt::SizeHorCursor);
        break;
    case CURSOR_SIZE_NS:
        setCursor(Qt::SizeVerCursor);
        break;
    case CURSOR_SIZE_NWSE:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case CURSOR_SIZE_NESW:
        setCursor(Qt::SizeBDiagCursor);
        break;
    case CURSOR_DRAG_PIECE:
        setCursor(DragCursor(0));
        break;
    case CURSOR_DRAG_CONTENT:
        setCursor(DragCursor(1));
        break;
    default:
        unsetCursor();
        break;
    }
}

const QCursor& TFieldWidget::DragCursor(int index)
{
    const qreal ratio = PictureRatio(this);
    // The cursors are rebuilt only when the device pixel ratio changes, for example after the
    // window moves to another screen. The closed hand is the fallback.
    if (ratio != dragCursorRatio_) {
        const QString dir = QString::fromStdString(g_.Files.sExeDir + "resources/");
        dragCursors_[0] =
            PictureCursor(dir + "drag-a.png", QPoint(8, 8), ratio, Qt::ClosedHandCursor);
        dragCursors_[1] =
            PictureCursor(dir + "drag-b.png", QPoint(12, 12), ratio, Qt::ClosedHandCursor);
        dragCursorRatio_ = ratio;
    }
    return dragCursors_[index];
}

void TFieldWidget::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    for (const QRect& r : event->region())
        p.drawImage(r, image_, r);
    // The drawn region leaves pending_, so RepaintNow repaints only what is still waiting.
    pending_ -= event->region();
}

bool TFieldWidget::Ready() const
{
    return g_.bMainReady && !g_.bProgress;
}

void TFieldWidget::mousePressEvent(QMouseEvent* event)
{
    if (!Ready())
        return;
    const QPoint p = event->position().toPoint();
    TBusyGuard busy(g_.bBusy);
    FieldMouseDown(g_, CoreButton(event->button()), CoreShift(event->modifiers(), event->buttons()),
                   p.x(), p.y(), false);
}

void TFieldWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click is a second press for the field.
    mousePressEvent(event);
}

void TFieldWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!Ready())
        return;
    const QPoint p = event->position().toPoint();
    TBusyGuard busy(g_.bBusy);
    FieldMouseMove(g_, CoreShift(event->modifiers(), event->buttons()), p.x(), p.y());
}

void TFieldWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!Ready())
        return;
    const QPoint p = event->position().toPoint();
    TBusyGuard busy(g_.bBusy);
    FieldMouseUp(g_, CoreButton(event->button()), CoreShift(event->modifiers(), event->buttons()),
                 p.x(), p.y());
}

void TFieldWidget::wheelEvent(QWheelEvent* event)
{
    // Acts only with a jigsaw loaded, on a vertical step, with the pointer inside the widget. Only
    // the direction is passed on, with up as true.
    if (!Ready() || !g_.Files.bJigLoaded || event->angleDelta().y() == 0)
        return;
    const QPoint p = event->position().toPoint();
    if (!rect().contains(p))
        return;
    TBusyGuard busy(g_.bBusy);
    FieldWheel(g_, event->angleDelta().y() > 0, p.x(), p.y());
}

void TFieldWidget::resizeEvent(QResizeEvent*)
{
    // Only emits the signal; image_ follows the new view size on the next SyncImage.
    Q_EMIT FieldResized();
}
