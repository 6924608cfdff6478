// The play field on screen: shows the core's view bitmap, repainting only
// the areas the core marks, and hands pointer events to the core.
#pragma once

#include <QCursor>
#include <QImage>
#include <QRegion>
#include <QWidget>

struct TGame;

class TFieldWidget : public QWidget {
    Q_OBJECT
  public:
    explicit TFieldWidget(TGame& g, QWidget* parent = nullptr);

    // A field area changed in the view: it is copied into the screen image
    // and repainted later, or at once with RepaintNow.
    void MarkArea(int left, int top, int width, int height);
    void RepaintNow();
    void SetPointerShape(int shape);
    // Recreates the screen image after the view bitmap was made (again).
    void SyncImage();

  Q_SIGNALS:
    void FieldResized();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    bool Ready() const;
    // The drag cursors at the ratio they were made for, loaded at the
    // first drag rather than at every one.
    const QCursor& DragCursor(int index);
    TGame& g_;
    QCursor dragCursors_[2];
    qreal dragCursorRatio_ = 0;
    QImage image_; // the view, top-down, 32-bit
    QRegion pending_;
};

// Mouse buttons and shift state as the core counts them.
int CoreButton(Qt::MouseButton button);
int CoreShift(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, bool doubleClick = false);
